#pragma once

// The look of the compliance screens: text sizes after the application font,
// the status colours and plain-text labels.

#include "Models/Enums.h"

#include <QColor>
#include <QFont>
#include <QPalette>

class QLabel;
class QWidget;

namespace dulvo::compliancestyle {

enum class TextStyle { caption2, caption, headline, title3, title2 };

QFont font(TextStyle style, QFont::Weight weight, const QFont &base);

QColor statusColour(ComplianceStatus status);
QColor secondary(const QPalette &palette);
QColor accent(const QPalette &palette);

// A label that never reads its text as markup.
QLabel *plainLabel(const QString &text, QWidget *parent);
void setTextColour(QWidget *widget, const QColor &colour);

} // namespace dulvo::compliancestyle
