#pragma once

// Icons by design symbol name ("drop.fill", "gearshape.2.fill", ...). Each name
// maps to a glyph of the Material Icons font, drawn with QPainter at whatever
// size is asked for; a name without a glyph, or a missing font, falls back to
// the desktop icon theme. Views ask here and never name a glyph themselves.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace dulvo {

namespace IconProvider {

// The font's codepoint for a symbol name; 0 when the name has none.
char32_t glyphCodepoint(const QString &symbol);
// The freedesktop icon name tried when no glyph can be drawn; empty if none.
QString themeIconName(const QString &symbol);

// Loads the icon font on first use (needs a QGuiApplication).
bool fontAvailable();
// Starts loading the icon font on a worker, so that its first use does not
// wait for the file to be read. Call on the GUI thread.
void preloadFont();
QString fontFamily();
QFont font(int pixelSize);

// An invalid colour follows the palette's window text colour at paint time,
// so the icon suits light and dark themes alike.
QIcon icon(const QString &symbol, const QColor &color = QColor());
QPixmap pixmap(const QString &symbol, int pixelSize, const QColor &color = QColor(),
              qreal devicePixelRatio = 1.0);

// Where the font is read from; tests point this at a missing file.
QString defaultFontPath();
void setFontPath(const QString &path);

} // namespace IconProvider

} // namespace dulvo
