#pragma once

// Text fields bound to quantities and prices through the user's locale
// (Clock::locale()). The value follows every edit that parses (a value that
// is not finite never does); when editing ends the text is rewritten from
// the value. The text shows the value within the field's fraction digits,
// while the value itself keeps every digit it was given, so a price worked
// out elsewhere is not cut by being shown.

#include "Models/Decimal.h"

#include <QLineEdit>

namespace dulvo {

// A double with 0 to `maxDecimals` fraction digits shown.
class QuantityField : public QLineEdit {
    Q_OBJECT
public:
    explicit QuantityField(int maxDecimals = 2, QWidget *parent = nullptr);

    double value() const { return m_value; }
    // Shows the value; does not emit valueEdited.
    void setValue(double value);
    void setMaxDecimals(int maxDecimals);

    // The value as the field shows it, e.g. "2.5", "1,234.75", "3".
    static QString format(double value, int maxDecimals);

signals:
    void valueEdited(double value);

private:
    double m_value = 0;
    int m_maxDecimals;
};

// An exact decimal shown with `minPlaces` to `maxPlaces` fraction digits.
class DecimalField : public QLineEdit {
    Q_OBJECT
public:
    DecimalField(int minPlaces, int maxPlaces, QWidget *parent = nullptr);

    Decimal value() const { return m_value; }
    void setValue(const Decimal &value);

    static QString format(const Decimal &value, int minPlaces, int maxPlaces);

signals:
    // The value as typed, not rounded.
    void valueEdited(const Decimal &value);

private:
    Decimal m_value;
    int m_minPlaces;
    int m_maxPlaces;
};

} // namespace dulvo
