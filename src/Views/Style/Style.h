#pragma once

// The shared style of every view: text sizes, muted colours, rules and plain
// labels, derived from the application font and palette so they follow the
// desktop's settings and dark themes. A view takes its fonts and colours from
// here rather than picking its own; the colours typed are those of
// ScreenColours.h.

#include "Models/Enums.h"
#include "Views/Style/ScreenColours.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPalette>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace dulvo::viewstyle {

enum class TextStyle { caption2, caption, subheadline, callout, body, headline, title3, title2, largeNumber };

// The application font resized for a text style; `weight` as given.
QFont font(TextStyle style, QFont::Weight weight = QFont::Normal, const QFont &base = QFont());

// `text` cut with an ellipsis to `width`, as QFontMetrics::elidedText does,
// at a cost bounded by the width whatever the text's length: only as much of
// the text as the width could ever show is laid out.
QString elided(const QFontMetrics &metrics, const QString &text, Qt::TextElideMode mode, int width);
QString elided(const QFontMetricsF &metrics, const QString &text, Qt::TextElideMode mode, qreal width);
// The part of `text` that `lines` lines of `width` can show at most, for a
// layout of several lines.
QString shownPart(const QString &text, int width, int lines = 1);

// The same font with digits of equal width.
QFont monospacedDigits(QFont font);

// Window text at full strength, and reduced: secondary for captions,
// tertiary for hints.
QColor primary(const QPalette &palette);
QColor secondary(const QPalette &palette);
QColor tertiary(const QPalette &palette);
// The accent (selection) colour of the palette.
QColor accent(const QPalette &palette);
// The given colour at a fraction of its opacity.
QColor withOpacity(QColor color, qreal opacity);
// Black at `alpha` (0 to 255): the shades laid over pictures and scrolled text.
QColor shade(int alpha);
// The colour as a style sheet value: "rgba(r, g, b, a)", its alpha 0 to 1,
// written so that the sheet reads back the colour's alpha step.
QString sheetColour(const QColor &colour);
// A banner's fill behind a row: the colour at 8 % (alpha 20 of 255).
QColor bannerFill(const QColor &colour);

// The look of the button that adds the first record on an empty tab's page
// (Add Record, Add To-Do, Add garage): the style's own button filled with the
// accent of `from` (the page's palette), its text in the selection's text colour.
void makeProminent(QPushButton *button, const QPalette &from);
// The look of the one button of an empty list's page (Add Vehicle): the
// accent fill, no border, rounded, roomy and semibold; it is no default button.
void makeEmptyStateAction(QPushButton *button);
// The look of a frame holding one group of a form: the base colour with a
// light border and rounded corners. The frame is named "groupedSection".
void makeGroupedSection(QFrame *frame);
// A renewal's status: valid green, expiring soon orange, expired red.
QColor statusColor(ComplianceStatus status);

// Text that says why something cannot be done (a refused field, a blocked
// Save): red, readable on the window.
QColor problemText(const QPalette &palette);

// --- Contrast (WCAG 2) ---------------------------------------------------------

// The least contrast of body text, and of large text and button fills.
constexpr double textContrast = 4.5;
constexpr double largeContrast = 3.0;

// `colour` painted over the opaque `background` (its alpha blended in).
QColor composited(const QColor &colour, const QColor &background);
// The relative luminance of an opaque colour, 0 (black) to 1 (white).
double relativeLuminance(const QColor &colour);
// The contrast ratio (1 to 21) of `foreground` painted over `background`.
double contrastRatio(const QColor &foreground, const QColor &background);
// `foreground` (made opaque over `background`) moved towards black or white,
// whichever `background` is further from, just far enough to reach `ratio`.
QColor withContrast(const QColor &foreground, const QColor &background, double ratio);

// `base` with its selection and hint colours made readable: the selection
// (Highlight) darkened or lightened until selected text reaches textContrast
// on it, and, on a light theme, until it reads as text on the window and the
// base as well; placeholder text readable on the base and the window.
QPalette accessiblePalette(const QPalette &base);
// Sets accessiblePalette(QApplication::palette()) as the application's palette.
void installAccessiblePalette();
// Makes the application's style one that keeps the standard icons it has
// made (those of file dialogs, message boxes, item views): the style itself
// reads and decodes their pictures again for each one asked for, a few
// milliseconds for every dialog that opens.
void keepStandardIcons();

// The colours of a list row, plain or selected: its fill and its main,
// secondary and accent texts, each readable on the fill.
struct RowColors {
    QColor fill;
    QColor primary;
    QColor secondary;
    QColor accent;
};
RowColors rowColors(const QPalette &palette, bool selected);

// The look of a sheet's or window's main action: the accent fill with the
// selected-text colour, the same everywhere. Also makes it the default button.
void makePrimary(QPushButton *button);

// The look of a button that reads as a link: flat, its text left-aligned in
// the accent colour, a pointing hand, never the default button. With
// `dimmedWhenDisabled` its text fades while it is disabled.
void makeLink(QPushButton *button, bool dimmedWhenDisabled = false);

// A label's text colour.
void setTextColor(QWidget *widget, const QColor &color);

// A one-pixel horizontal rule.
QWidget *divider(QWidget *parent = nullptr);

// A label that shows `text` as plain text, never as markup: for record and
// user text. The second form also sets the font and, when `colour` is valid,
// the text colour.
QLabel *plainLabel(const QString &text, QWidget *parent = nullptr);
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent);

} // namespace dulvo::viewstyle
