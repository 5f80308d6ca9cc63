#pragma once

// Every editable text field of the application selects its whole text when it
// takes the keyboard focus or is clicked while not being edited, so typing
// replaces the old value. The focus returning from a popup (the field's
// suggestion list, a context menu) selects nothing: typing goes on.
// Installed once for the whole process; no view asks for it. Password fields,
// read-only fields and the fields inside spin boxes and date editors (which
// work by sections) are left alone.

class QLineEdit;

namespace dulvo {

namespace SelectAllOnFocus {

// Installs the behaviour on the application; later calls do nothing.
void install();
bool isInstalled();
// Whether a field takes part: editable, not a password field, not part of
// a spin box or date editor.
bool applies(const QLineEdit *field);

} // namespace SelectAllOnFocus

} // namespace dulvo
