#pragma once

// Text fields bound to quantities and prices through the user's locale
// (Clock::locale()), under the rules of NumberField: typed text with more
// fraction digits than the field shows, or that is no number, is refused and
// kept as typed. The text shows a value set by the program within the
// field's fraction digits, while the value itself keeps every digit it was
// given, so a price worked out elsewhere is not cut by being shown.

#include "Models/Decimal.h"
#include "Views/Components/Fields/NumberFields.h"

namespace dulvo {

// A double with 0 to `maxDecimals` fraction digits shown, within the bound
// of a stored quantity unless the form sets another.
class QuantityField : public NumberField {
    Q_OBJECT
public:
    explicit QuantityField(int maxDecimals = 2, QWidget *parent = nullptr);

    double value() const { return m_value; }
    // Shows the value; does not emit valueEdited.
    void setValue(double value);
    // The fraction digits taken from now on; the text is read again as
    // typed (NumberField::changeRules), never rewritten.
    void setMaxDecimals(int maxDecimals);

    // The value as the field shows it, e.g. "2.5", "1,234.75", "3".
    static QString format(double value, int maxDecimals);

signals:
    void valueEdited(double value);

protected:
    bool take(const Decimal &value) override;
    QString formatted() const override;
    bool valueFitsFractionDigits() const override;

private:
    double m_value = 0;
    int m_maxDecimals;
};

// An exact decimal shown with `minPlaces` to `maxPlaces` fraction digits,
// within the bound of a stored amount unless the form sets another. Given a
// currency, the places follow its digits: at least the currency's, and as
// many more as `maxPlaces` allows beyond `minPlaces` (a unit price of (2, 6)
// in Bahraini dinars takes 3 to 7, in yen 0 to 4; a pack price of (2, 2)
// exactly the currency's).
class DecimalField : public NumberField {
    Q_OBJECT
public:
    DecimalField(int minPlaces, int maxPlaces, QWidget *parent = nullptr);

    Decimal value() const { return m_value; }
    void setValue(const Decimal &value);

    static QString format(const Decimal &value, int minPlaces, int maxPlaces);

signals:
    // The value as typed, not rounded.
    void valueEdited(const Decimal &value);

protected:
    bool take(const Decimal &value) override;
    QString formatted() const override;
    void currencyChanged() override;
    bool valueFitsFractionDigits() const override;

private:
    Decimal m_value;
    const int m_ownMinPlaces; // as made, for a currency of two digits
    const int m_ownMaxPlaces;
    int m_minPlaces;
    int m_maxPlaces;
};

} // namespace dulvo
