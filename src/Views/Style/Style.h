#pragma once

// The shared style of every view: text sizes, muted colours, rules and plain
// labels, derived from the application font and palette so they follow the
// desktop's settings and dark themes. A view takes its fonts and colours from
// here rather than picking its own.

#include "Models/Enums.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

class QLabel;

namespace dulvo::viewstyle {

enum class TextStyle { caption2, caption, subheadline, callout, body, headline, title3, title2, largeNumber };

// The application font resized for a text style; `weight` as given.
QFont font(TextStyle style, QFont::Weight weight = QFont::Normal, const QFont &base = QFont());

// The same font with digits of equal width.
QFont monospacedDigits(QFont font);

// Window text at full strength, and reduced: secondary for captions,
// tertiary for hints.
QColor primary(const QPalette &palette);
QColor secondary(const QPalette &palette);
QColor tertiary(const QPalette &palette);
// The accent (selection) colour of the palette.
QColor accent(const QPalette &palette);
// The signal colours: the warm orange of warnings and the garages book,
// red for faults and deletion, green for what is fine or done, yellow to
// watch, blue for editing and information, mint for calm extras.
QColor orange();
QColor red();
QColor green();
QColor yellow();
QColor blue();
QColor mint();
// The given colour at a fraction of its opacity.
QColor withOpacity(QColor color, qreal opacity);
// A renewal's status: valid green, expiring soon orange, expired red.
QColor statusColor(ComplianceStatus status);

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
