#pragma once

#include <QString>

class QWidget;

namespace dulvo {

// Tells the user, once, that their preferences file could not be read and
// where it was put; the app goes on with default preferences.
void showPreferencesMovedAside(QWidget *parent, const QString &movedTo);

// The notice's text.
QString preferencesMovedAsideText(const QString &movedTo);

} // namespace dulvo
