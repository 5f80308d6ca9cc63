#pragma once

// Text sizes and muted colours shared by the maintenance log and the garages
// book, derived from the application font and palette so they follow the
// desktop's settings and dark themes.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

class QLabel;

namespace dulvo::logstyle {

enum class TextStyle { caption2, caption, subheadline, callout, body, headline, title3, title2 };

// The application font resized for a text style; `weight` as given.
QFont font(TextStyle style, QFont::Weight weight = QFont::Normal, const QFont &base = QFont());

// Window text at reduced strength: secondary for captions, tertiary for hints.
QColor secondary(const QPalette &palette);
QColor tertiary(const QPalette &palette);
// The accent (selection) colour of the palette.
QColor accent(const QPalette &palette);
// The warm orange of the garages book.
QColor orange();

// A label's text colour.
void setTextColor(QWidget *widget, const QColor &color);

// A one-pixel horizontal rule.
QWidget *divider(QWidget *parent = nullptr);

// A label that shows `text` as plain text, never as markup: for record and
// user text. The second form also sets the font and, when `colour` is valid,
// the text colour.
QLabel *plainLabel(const QString &text, QWidget *parent = nullptr);
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent);

} // namespace dulvo::logstyle
