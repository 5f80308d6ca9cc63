/*
 * Ties number fields to a double and to an exact Decimal. A value set by the program is stored
 * whole and then shown through formatted(), which rounds only the text; a typed value arrives
 * through take(), which stores it and emits valueEdited. Each class keeps its own digit limits
 * beside the limit held by NumberField, and the two must change together.
 */
#include "Views/Components/Fields/MeasureFields.h"

#include "Platform/Clock.h"
#include "Services/Common/AmountFormatter.h"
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

// The value is first shown in this body because virtual calls made by the base constructor would
// not reach this class's formatted().
QuantityField::QuantityField(int maxDecimals, QWidget *parent) : NumberField(maxDecimals, parent), m_maxDecimals(maxDecimals)
{
    styleNumberField(this);
    setMaximum(bounds::kMaxQuantity);
    showValue();
}

void QuantityField::setValue(double value)
{
    m_value = value;
    showValue();
}

void QuantityField::setMaxDecimals(int maxDecimals)
{
    // Both copies of the limit change inside one changeRules call, so the text is not read against
    // a mixture of old and new.
    changeRules([&] {
        m_maxDecimals = maxDecimals;
        setMaxFractionDigits(maxDecimals);
    });
}

bool QuantityField::valueFitsFractionDigits() const
{
    // With two digits 2.5 fits and 2.555 does not; a double that has no Decimal form never fits.
    const std::optional<Decimal> d = Decimal::fromDouble(m_value);
    return d && std::is_eq(d->rounded(m_maxDecimals) <=> *d);
}

bool QuantityField::take(const Decimal &value)
{
    // A number beyond the range of a double is refused, leaving the stored value as it was and
    // emitting nothing.
    const double v = value.toDouble();
    if (!std::isfinite(v))
        return false;
    m_value = v;
    emit valueEdited(v);
    return true;
}

QString QuantityField::formatted() const { return format(m_value, m_maxDecimals); }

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
    // For "1234.75" the dot is at 4 and the size is 7, so 7 - 4 - 1 gives 2 places.
    const qsizetype dot = plain.indexOf(u'.');
    const int places = dot < 0 ? 0 : int(plain.size() - dot - 1);
    return formatLocaleDecimal(rounded, places, Clock::locale());
}

DecimalField::DecimalField(int minPlaces, int maxPlaces, QWidget *parent)
    : NumberField(maxPlaces, parent), m_ownMinPlaces(minPlaces), m_ownMaxPlaces(maxPlaces), m_minPlaces(minPlaces),
      m_maxPlaces(maxPlaces)
{
    styleNumberField(this);
    setMaximum(double(bounds::kMaxAmount));
    showValue();
}

void DecimalField::setValue(const Decimal &value)
{
    m_value = value;
    showValue();
}

bool DecimalField::take(const Decimal &value)
{
    m_value = value;
    emit valueEdited(value);
    return true;
}

QString DecimalField::formatted() const { return format(m_value, m_minPlaces, m_maxPlaces); }

bool DecimalField::valueFitsFractionDigits() const { return std::is_eq(m_value.rounded(m_maxPlaces) <=> m_value); }

void DecimalField::currencyChanged()
{
    // The spread between the limits is kept while the minimum moves. A field made with (2, 4)
    // takes 0 to 2 places for a currency without fraction digits, and returns to 2 to 4 when the
    // currency is emptied.
    const int digits = currency().isEmpty() ? m_ownMinPlaces : currencyFractionDigits(currency());
    m_minPlaces = digits;
    m_maxPlaces = digits + (m_ownMaxPlaces - m_ownMinPlaces);
    setMaxFractionDigits(m_maxPlaces);
}

QString DecimalField::format(const Decimal &value, int minPlaces, int maxPlaces)
{
    // Rounded as every amount shown is: half away from zero.
    const Decimal rounded = value.rounded(maxPlaces, Decimal::RoundingMode::halfUp);
    const QString plain = rounded.toString();
    const qsizetype dot = plain.indexOf(u'.');
    const int needed = dot < 0 ? 0 : int(plain.size() - dot - 1);
    // With limits (2, 6), 1.5 needs one place but is padded to two, while 1.2345 keeps its four.
    return formatLocaleDecimal(rounded, std::max(minPlaces, needed), Clock::locale());
}

} // namespace dulvo
