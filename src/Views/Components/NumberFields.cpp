/*
 * Line edits for whole numbers and amounts that parse on each user edit and format again when
 * editing ends. Text that does not parse changes nothing and emits nothing, so the last good value
 * is what reappears.
 */
#include "Views/Components/NumberFields.h"

#include "Platform/Clock.h"
#include "Services/Common/TextRules.h"

namespace dulvo {

IntegerField::IntegerField(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setText(Clock::locale().toString(m_value));
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (const auto v = parseLocaleInteger(text, Clock::locale())) {
            m_value = *v;
            emit valueEdited(m_value);
        }
    });
    connect(this, &QLineEdit::editingFinished, this,
            [this] { setText(Clock::locale().toString(m_value)); });
}

void IntegerField::setValue(qint64 value)
{
    m_value = value;
    setText(Clock::locale().toString(value));
}

AmountField::AmountField(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setText(formatLocaleDecimal(m_value, places, Clock::locale()));
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (const auto v = parseLocaleDecimal(text, Clock::locale())) {
            // The value is rounded while the typed text is left alone, so the cursor is not
            // disturbed: typing 1.239 emits 1.24 at once, and the field shows it only when editing
            // ends.
            m_value = v->rounded(places);
            emit valueEdited(m_value);
        }
    });
    connect(this, &QLineEdit::editingFinished, this,
            [this] { setText(formatLocaleDecimal(m_value, places, Clock::locale())); });
}

void AmountField::setValue(const Decimal &value)
{
    m_value = value;
    setText(formatLocaleDecimal(value, places, Clock::locale()));
}

} // namespace dulvo
