/*
 * Turns typed text into numbers and numbers back into text by a locale's marks, and builds two
 * line edits on top of that. Parsing first brings the text to a plain form with ASCII digits, '-'
 * and '.', then converts it; no value means the text was refused, while empty text counts as zero.
 * The fields hold the last value that parsed: typing updates it and emits valueEdited, and
 * finishing the edit rewrites the text from it.
 */
#include "Views/Vehicles/NumberFields.h"

#include "Platform/Clock.h"

namespace dulvo {

namespace {

// The text with the locale's grouping marks and spaces taken out, its
// decimal point made '.', its minus sign made '-'; nothing when a character
// is left that is neither a digit nor one of those.
std::optional<QString> canonicalNumberText(const QString &text, const QLocale &locale,
                                           bool allowPoint)
{
    const QString group = locale.groupSeparator();
    const QString point = locale.decimalPoint();
    const QString minus = locale.negativeSign();
    QString s = text.trimmed();
    // Grouping marks go before the decimal point becomes '.', because a locale may group with '.':
    // with German marks "1.234,56" becomes "1234,56" and then "1234.56". In the other order the
    // new point would be removed as well.
    if (!group.isEmpty())
        s.remove(group);
    s.remove(QChar(u' '));
    s.remove(QChar(0x00A0));
    s.remove(QChar(0x202F));
    if (!minus.isEmpty() && minus != QStringLiteral("-"))
        s.replace(minus, QStringLiteral("-"));
    s.replace(QChar(0x2212), QChar(u'-'));
    if (allowPoint && point != QStringLiteral("."))
        s.replace(point, QStringLiteral("."));
    if (s.isEmpty())
        return QString();
    int points = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // QChar::isDigit also accepts digits of other scripts, so the range check limits them to
        // ASCII.
        if (c.isDigit() && c.unicode() < 128)
            continue;
        if (c == u'-' && i == 0)
            continue;
        if (c == u'.' && allowPoint && ++points == 1)
            continue;
        return std::nullopt;
    }
    return s;
}

} // namespace

std::optional<qint64> parseLocaleInteger(const QString &text, const QLocale &locale)
{
    const auto s = canonicalNumberText(text, locale, false);
    if (!s)
        return std::nullopt;
    if (s->isEmpty())
        return qint64(0);
    bool ok = false;
    const qint64 v = s->toLongLong(&ok); // range-checked
    // A lone "-" or a number beyond 64 bits fails the conversion and is refused, not clamped.
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<Decimal> parseLocaleDecimal(const QString &text, const QLocale &locale)
{
    const auto s = canonicalNumberText(text, locale, true);
    if (!s)
        return std::nullopt;
    if (s->isEmpty())
        return Decimal();
    QString t = *s;
    // Completes half-typed numbers before parsing: ".5" becomes "0.5", "-.5" becomes "-0.5", "5."
    // becomes "5".
    if (t.startsWith(u'.') || t.startsWith(QStringLiteral("-.")))
        t.insert(t.indexOf(u'.'), u'0');
    if (t.endsWith(u'.'))
        t.chop(1);
    return Decimal::parse(t);
}

QString formatLocaleDecimal(const Decimal &value, int places, const QLocale &locale)
{
    const QString plain = QString::fromStdString(value.toFixedString(places));
    const bool negative = plain.startsWith(u'-');
    const QString body = negative ? plain.mid(1) : plain;
    const qsizetype dot = body.indexOf(u'.');
    const QString whole = dot < 0 ? body : body.left(dot);
    const QString fraction = dot < 0 ? QString() : body.mid(dot + 1);
    // Group the whole part from the right, three digits at a time (the
    // grouping of the locales the application offers).
    QString grouped;
    const QString group = locale.numberOptions() & QLocale::OmitGroupSeparator
                              ? QString()
                              : locale.groupSeparator();
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A mark goes in where the digits left are a multiple of three: "1234567" gets one before
        // index 1 (six left) and index 4 (three left), giving "1,234,567" with a comma.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += group;
        grouped += whole[i];
    }
    QString out = negative ? locale.negativeSign() + grouped : grouped;
    if (!fraction.isEmpty())
        out += locale.decimalPoint() + fraction;
    return out;
}

IntegerField::IntegerField(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setText(Clock::locale().toString(m_value));
    // textEdited fires for the user's typing but not for setText, so setValue and the rewrite
    // below do not emit valueEdited. Text that does not parse leaves m_value as it was.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (const auto v = parseLocaleInteger(text, Clock::locale())) {
            m_value = *v;
            emit valueEdited(m_value);
        }
    });
    // The text is formatted once editing ends, not while typing, and refused text gives way to the
    // last good value.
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
            // What is typed is rounded to the places shown, so value and text agree after the
            // edit.
            m_value = v->rounded(places);
            emit valueEdited(m_value);
        }
    });
    connect(this, &QLineEdit::editingFinished, this,
            [this] { setText(formatLocaleDecimal(m_value, places, Clock::locale())); });
}

void AmountField::setValue(const Decimal &value)
{
    // Kept as given, without rounding; `places` limits the text alone.
    m_value = value;
    setText(formatLocaleDecimal(value, places, Clock::locale()));
}

} // namespace dulvo
