#pragma once

#include "Services/Session/StartupNotices.h"

class QWidget;

namespace dulvo {

// Shows each notice once, as a warning over `parent`, one after another.
void showStartupNotices(QWidget *parent, const QList<StartupNotice> &notices);

} // namespace dulvo
