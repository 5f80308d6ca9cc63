#pragma once

// Our own images (app icon, splash background), compiled into the GUI library.

#include <QIcon>
#include <QString>

namespace dulvo {

// Makes sure the images are registered; every reader calls it first.
void ensureShellResources();

inline QString appIconPath() { return QStringLiteral(":/images/AppIcon.svg"); }
inline QString splashBackgroundPath() { return QStringLiteral(":/images/SplashBackground.svg"); }

// The application icon at the usual sizes.
QIcon appIcon();

} // namespace dulvo
