#pragma once

// Text fields bound to numbers through the user's locale (Clock::locale()):
// whole numbers with the locale's grouping, and money amounts with exactly
// two fraction digits. The value follows every edit that parses; when editing
// ends the text is rewritten from the value, so what is shown is what is kept.

#include "Models/Decimal.h"
#include "Services/Common/TextRules.h"

#include <QLineEdit>
#include <QLocale>

#include <optional>

namespace dulvo {


class IntegerField : public QLineEdit {
    Q_OBJECT
public:
    explicit IntegerField(QWidget *parent = nullptr);

    qint64 value() const { return m_value; }
    // Shows the value; does not emit valueEdited.
    void setValue(qint64 value);

signals:
    void valueEdited(qint64 value);

private:
    qint64 m_value = 0;
};

class AmountField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int places = 2;

    explicit AmountField(QWidget *parent = nullptr);

    Decimal value() const { return m_value; }
    void setValue(const Decimal &value);

signals:
    // Rounded half-even to two places, as shown once editing ends.
    void valueEdited(const Decimal &value);

private:
    Decimal m_value;
};

} // namespace dulvo
