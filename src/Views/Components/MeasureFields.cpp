/*
 * Two line edits that share one cycle: each user edit that parses updates the stored value and
 * emits valueEdited, and the end of editing rewrites the text from that value. Both use
 * textEdited, which Qt emits for typing but not for setText(), so setValue() and the rewriting
 * cannot feed back into the parser. Rounding happens only in format(), never on the stored value.
 */
#include "Views/Components/MeasureFields.h"

#include "Platform/Clock.h"
#include "Services/Common/TextRules.h"

#include <cmath>

namespace dulvo {

namespace {

void styleNumberField(QLineEdit *field)
{
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setFrame(false);
}

} // namespace

QuantityField::QuantityField(int maxDecimals, QWidget *parent) : QLineEdit(parent), m_maxDecimals(maxDecimals)
{
    styleNumberField(this);
    setText(format(m_value, m_maxDecimals));
    connect(this, &QLineEdit::textEdited, this, [this](const QString &typed) {
        // Text that does not parse leaves the last good value in place, and that value comes back
        // when editing ends.
        if (const auto v = parseLocaleDouble(typed, Clock::locale())) {
            m_value = *v;
            emit valueEdited(m_value);
        }
    });
    connect(this, &QLineEdit::editingFinished, this, [this] { setText(format(m_value, m_maxDecimals)); });
}

void QuantityField::setValue(double value)
{
    m_value = value;
    setText(format(value, m_maxDecimals));
}

void QuantityField::setMaxDecimals(int maxDecimals)
{
    m_maxDecimals = maxDecimals;
    setText(format(m_value, m_maxDecimals));
}

QString QuantityField::format(double value, int maxDecimals)
{
    if (!std::isfinite(value))
        return QString();
    const std::optional<Decimal> d = Decimal::fromDouble(value);
    if (!d)
        return QString();
    const Decimal rounded = d->rounded(maxDecimals);
    // As many fraction digits as the rounded value needs.
    const QString plain = rounded.toString();
    // Counts the digits after the point: "2.5" has size 3 and its dot at 1, giving 3 - 1 - 1 = 1
    // place; "3" has no dot and gives 0.
    const qsizetype dot = plain.indexOf(u'.');
    const int places = dot < 0 ? 0 : int(plain.size() - dot - 1);
    return formatLocaleDecimal(rounded, places, Clock::locale());
}

DecimalField::DecimalField(int minPlaces, int maxPlaces, QWidget *parent)
    : QLineEdit(parent), m_minPlaces(minPlaces), m_maxPlaces(maxPlaces)
{
    styleNumberField(this);
    setText(format(m_value, m_minPlaces, m_maxPlaces));
    connect(this, &QLineEdit::textEdited, this, [this](const QString &typed) {
        if (const auto v = parseLocaleDecimal(typed, Clock::locale())) {
            m_value = *v;
            emit valueEdited(m_value);
        }
    });
    connect(this, &QLineEdit::editingFinished, this,
            [this] { setText(format(m_value, m_minPlaces, m_maxPlaces)); });
}

void DecimalField::setValue(const Decimal &value)
{
    m_value = value;
    setText(format(value, m_minPlaces, m_maxPlaces));
}

QString DecimalField::format(const Decimal &value, int minPlaces, int maxPlaces)
{
    const Decimal rounded = value.rounded(maxPlaces);
    const QString plain = rounded.toString();
    const qsizetype dot = plain.indexOf(u'.');
    const int needed = dot < 0 ? 0 : int(plain.size() - dot - 1);
    // The minimum pads short values and longer ones keep their digits: with 2 to 3 places, 2.5
    // needs 1 and is shown with 2, while 1.234 needs 3 and keeps them.
    return formatLocaleDecimal(rounded, std::max(minPlaces, needed), Clock::locale());
}

} // namespace dulvo
