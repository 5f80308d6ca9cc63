#pragma once

// The mouse wheel over a combo box, or a spin box or date field that does not
// have the keyboard focus, scrolls the form around it instead of changing the
// value: scrolling down a long form never turns "Petrol" into "CNG", nor a
// currency picker reached with Tab "GBP" into "USD" (a combo box changes by
// its list or the keyboard only; a spin box clicked into steps with the
// wheel). Such controls
// take the focus by a click or Tab only (Qt::StrongFocus, set as each is
// polished), since Qt hands a Qt::WheelFocus control the focus before any
// filter sees the wheel. Installed once for the whole process, before the
// first window is built; no view asks for it.

class QWidget;

namespace dulvo {

namespace WheelGuard {

// Installs the guard on the application; later calls do nothing.
void install();
// Whether a wheel over `widget` would be taken from it now.
bool guards(const QWidget *widget);

} // namespace WheelGuard

} // namespace dulvo
