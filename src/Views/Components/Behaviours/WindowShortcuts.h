#pragma once

class QWidget;

namespace dulvo {

// Escape, Ctrl+W and the platform's other Close keys close `window`, as
// secondary windows of desktop apps do.
void installCloseShortcuts(QWidget *window);

} // namespace dulvo
