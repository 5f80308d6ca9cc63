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

class IconProvider {
public:
    // The font's codepoint for a symbol name; 0 when the name has none.
    static char32_t glyphCodepoint(const QString &symbol);
    // The freedesktop icon name tried when no glyph can be drawn; empty if none.
    static QString themeIconName(const QString &symbol);

    // Loads the icon font on first use (needs a QGuiApplication).
    static bool fontAvailable();
    static QString fontFamily();
    static QFont font(int pixelSize);

    // An invalid colour follows the palette's window text colour at paint time,
    // so the icon suits light and dark themes alike.
    static QIcon icon(const QString &symbol, const QColor &color = QColor());
    static QPixmap pixmap(const QString &symbol, int pixelSize, const QColor &color = QColor(),
                          qreal devicePixelRatio = 1.0);

    // Where the font is read from; tests point this at a missing file.
    static QString defaultFontPath();
    static void setFontPath(const QString &path);
};

} // namespace dulvo
