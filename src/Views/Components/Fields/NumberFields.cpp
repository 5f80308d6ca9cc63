/*
 * Turns typed text into a checked number and a number back into text, in the user's locale. Typed
 * or pasted text goes through read(), which parses it, checks the bounds and hands the Decimal to
 * the subclass's take(); a refusal at any step sets a reason and leaves the stored value alone.
 * The other way, showValue() writes formatted() with m_showing raised, so that it is not read back
 * as typing. Changing the sign rule, the bounds or the required flag reads the current text again,
 * which can emit valueEdited though nobody typed.
 */
#include "Views/Components/Fields/NumberFields.h"

#include "Platform/Clock.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/TextRules.h"

#include <QKeyEvent>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace dulvo {

NumberField::NumberField(int maxFractionDigits, QWidget *parent) : CheckedLineEdit(parent)
{
    m_rules.maxFractionDigits = maxFractionDigits;
    m_rules.allowNegative = false;
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Every change of the text counts (typing, pasting, undo), except the
    // field showing its own value.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_showing)
            read(text);
    });
    // Empty text stays empty (it reads as zero).
    connect(this, &QLineEdit::editingFinished, this, [this] {
        // Without the m_noFigure test, leaving a field that shows the dash would replace it with
        // the last stored value.
        if (isAcceptable() && !isBlank(text()) && !m_noFigure)
            showValue();
    });
}

void NumberField::setAllowsNegative(bool allows)
{
    m_rules.allowNegative = allows;
    reread();
}

void NumberField::setMaximum(double maximum, const QString &reason)
{
    m_minimum.reset();
    m_maximum = maximum;
    m_aboveMaximum = reason;
    reread();
}

void NumberField::setBounds(const bounds::Range &range)
{
    m_minimum = range.low;
    m_maximum = range.high;
    m_aboveMaximum.clear();
    // A sign is read, and the range says what is taken.
    m_rules.allowNegative = true;
    reread();
}

void NumberField::setRequired(bool required)
{
    m_required = required;
    reread();
}

QString NumberField::emptyText() { return tr("Enter a value"); }

void NumberField::changeRules(const std::function<void()> &change)
{
    // The field's own text for its value is shown again in the new digits
    // when the value has no more ("5.00" becomes "5" in yen); any other text
    // is read again as typed, taken or refused under the new rules, never
    // rewritten.
    const bool showsOwnValue = !m_noFigure && isAcceptable() && text() == formatted();
    // The test above has to come first, since formatted() may use the new digits afterwards. Going
    // from two places to none, a shown "5.50" does not fit, so it is read again, refused with
    // "Whole numbers only" and left as it stands.
    change();
    if (showsOwnValue && valueFitsFractionDigits())
        showValue();
    else
        reread();
}

void NumberField::setCurrency(const QString &code)
{
    changeRules([&] {
        m_rules.currency = code;
        currencyChanged();
    });
}

void NumberField::setMaxFractionDigits(int digits)
{
    m_rules.maxFractionDigits = digits;
}

void NumberField::showValue()
{
    // setText() emits textChanged before it returns, so the flag goes up beforehand and down
    // afterwards; otherwise the constructor's lambda would read the formatted value and emit it as
    // an edit.
    m_showing = true;
    m_noFigure = false;
    setText(formatted());
    m_showing = false;
    setProblem(QString());
}

void NumberField::reread()
{
    // "\u2014" stands for no figure until a value is shown or text typed.
    if (!m_noFigure)
        read(text());
}

void NumberField::showNoFigure()
{
    m_showing = true;
    m_noFigure = true;
    setText(QStringLiteral("\u2014"));
    m_showing = false;
    setProblem(QString());
}

void NumberField::read(const QString &text)
{
    m_noFigure = false;
    if (m_required && isBlank(text)) {
        setProblem(emptyText());
        return;
    }
    const TypedNumber typed = readTypedNumber(text, Clock::locale(), m_rules);
    if (!typed.accepted()) {
        setProblem(problemText(typed, m_rules));
        return;
    }
    // Beyond the field's bounds, as beyond what its type holds.
    const double v = typed.value.toDouble();
    if (m_maximum && v > *m_maximum && !m_aboveMaximum.isEmpty()) {
        setProblem(m_aboveMaximum);
        return;
    }
    // take() stands last because || stops at the first true test: with bounds of -40 to 215, "300"
    // is refused before take() could store or emit it.
    if ((m_minimum && v < *m_minimum) || (m_maximum && v > *m_maximum) || !take(typed.value)) {
        setProblem(outOfRangeText());
        return;
    }
    setProblem(QString());
}

QString NumberField::boundText(double value)
{
    const std::optional<Decimal> d = Decimal::fromDouble(value);
    if (!d)
        return QString();
    const QString plain = d->toString();
    // A bound is written with just the places it has: "0.5" has its dot at 1 and a length of 3,
    // giving 3 - 1 - 1 = 1 place, and "215" has no dot, giving 0.
    const qsizetype dot = plain.indexOf(u'.');
    return formatLocaleDecimal(*d, dot < 0 ? 0 : int(plain.size() - dot - 1), Clock::locale());
}

QString NumberField::outOfRangeText() const
{
    if (m_minimum && m_maximum)
        return tr("From %1 to %2").arg(boundText(*m_minimum), boundText(*m_maximum));
    if (m_maximum)
        return tr("At most %1").arg(boundText(*m_maximum));
    return problemText(TypedNumber{TypedNumberProblem::outOfRange, {}, {}}, m_rules);
}

QString NumberField::problemText(const TypedNumber &typed, const TypedNumberRules &rules)
{
    switch (typed.problem) {
    case TypedNumberProblem::none:
        return QString();
    case TypedNumberProblem::notANumber: {
        const QLocale locale = Clock::locale();
        const QString example = formatLocaleDecimal(Decimal(1234), 0, locale)
                                + (rules.maxFractionDigits == 0 ? QString() : locale.decimalPoint() + QStringLiteral("50"));
        return rules.maxFractionDigits == 0 ? tr("Not a whole number (such as %1)").arg(example)
                                            : tr("Not a number (such as %1)").arg(example);
    }
    case TypedNumberProblem::misplacedGroupSeparator: {
        if (rules.maxFractionDigits == 0)
            return tr("Not a whole number (such as %1)").arg(formatLocaleDecimal(Decimal(1234), 0, Clock::locale()));
        const QString point = Clock::locale().decimalPoint();
        if (point == QStringLiteral("."))
            return tr("Use a point for decimals");
        if (point == QStringLiteral(","))
            return tr("Use a comma for decimals");
        return tr("Use \u201c%1\u201d for decimals").arg(point);
    }
    case TypedNumberProblem::tooManyFractionDigits:
        return rules.maxFractionDigits == 0 ? tr("Whole numbers only")
             : rules.maxFractionDigits == 1 ? tr("At most 1 decimal place")
                                            : tr("At most %1 decimal places").arg(rules.maxFractionDigits);
    case TypedNumberProblem::negative:
        return tr("Cannot be negative");
    case TypedNumberProblem::outOfRange:
        return tr("Too large");
    case TypedNumberProblem::otherCurrency:
        return tr("Enter an amount in %1, not %2").arg(rules.currency, typed.currency);
    }
    return QString();
}

// The first text is shown here and not in NumberField's constructor, where formatted() is still
// pure virtual.
IntegerField::IntegerField(QWidget *parent) : NumberField(0, parent)
{
    showValue();
}

void IntegerField::setValue(qint64 value)
{
    m_value = value;
    showValue();
}

// `low` must not be above `high`, since stepBy() passes both to std::clamp. The text is not read
// again: the range applies from the next reading or step.
void IntegerField::setRange(qint64 low, qint64 high)
{
    m_low = low;
    m_high = high;
    refreshStepper();
}

void IntegerField::setGroupSeparatorShown(bool shown)
{
    m_grouped = shown;
    showValue();
}

bool IntegerField::take(const Decimal &value)
{
    bool ok = false;
    const qint64 v = value.toString().toLongLong(&ok);
    if (!ok || v < m_low || v > m_high)
        return false;
    m_value = v;
    emit valueEdited(v);
    return true;
}

QString IntegerField::outOfRangeText() const
{
    if (m_low == std::numeric_limits<qint64>::min() && m_high == std::numeric_limits<qint64>::max())
        return NumberField::outOfRangeText();
    QLocale locale = Clock::locale();
    if (!m_grouped)
        locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return tr("From %1 to %2").arg(locale.toString(m_low), locale.toString(m_high));
}

QString IntegerField::formatted() const
{
    QLocale locale = Clock::locale();
    if (!m_grouped)
        locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(m_value);
}

void IntegerField::setStepperShown(bool shown)
{
    if (shown && !m_stepper) {
        m_stepper = new QWidget(this);
        auto *column = new QVBoxLayout(m_stepper);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        const auto arrow = [this, column](Qt::ArrowType type, const QString &name, qint64 steps) {
            auto *button = new QToolButton(m_stepper);
            button->setArrowType(type);
            button->setAutoRaise(true);
            button->setAutoRepeat(true);
            button->setFocusPolicy(Qt::NoFocus); // the keys step from the field itself
            button->setCursor(Qt::ArrowCursor);
            button->setAccessibleName(name);
            button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
            column->addWidget(button, 1);
            connect(button, &QToolButton::clicked, this, [this, steps] { stepBy(steps); });
            return button;
        };
        m_stepUp = arrow(Qt::UpArrow, tr("Increase"), 1);
        m_stepDown = arrow(Qt::DownArrow, tr("Decrease"), -1);
        // Connected after the reading set up in NumberField's constructor, so it runs second and
        // finds m_value up to date. Both buttons must exist by now, because refreshStepper() uses
        // them once m_stepper is set.
        connect(this, &QLineEdit::textChanged, m_stepper, [this] { refreshStepper(); });
    }
    if (!m_stepper)
        return;
    m_stepper->setVisible(shown);
    const QMargins margins = textMargins();
    // The right text margin keeps the text clear of the arrows and also stores their width, which
    // resizeEvent() reads back.
    const int room = shown ? fontMetrics().height() + 2 : 0;
    setTextMargins(margins.left(), margins.top(), room, margins.bottom());
    refreshStepper();
    // Changing the margins does not resize the field, so the arrows are placed by a direct call.
    // It must follow setVisible() and setTextMargins(), as resizeEvent() looks at both.
    QResizeEvent placed(size(), size());
    resizeEvent(&placed);
}

// Refused text counts too, as long as it is a whole number: "3000" gives 3000 even when the range
// ends at 2028. The dash falls back to m_value.
qint64 IntegerField::shownNumber() const
{
    bool ok = false;
    const qint64 shown = Clock::locale().toLongLong(text().trimmed(), &ok);
    return ok ? shown : m_value;
}

void IntegerField::stepBy(qint64 steps)
{
    const qint64 from = shownNumber();
    // Saturating, then into the range.
    qint64 to = 0;
    if (__builtin_add_overflow(from, steps, &to))
        to = steps > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    // From a refused "3000" in a range of 1900 to 2028, Down gives 2999, which is clamped to 2028.
    to = std::clamp(to, m_low, m_high);
    QLocale locale = Clock::locale();
    if (!m_grouped)
        locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    const QString typed = locale.toString(to);
    if (typed == text())
        return;
    // Replacing the selection keeps the undo history, which setText() would clear. m_showing is
    // down, so read() handles the new text and valueEdited is emitted if it is taken.
    selectAll();
    insert(typed);
}

void IntegerField::refreshStepper()
{
    if (!m_stepper)
        return;
    const qint64 shown = shownNumber();
    m_stepUp->setEnabled(!isReadOnly() && shown < m_high);
    m_stepDown->setEnabled(!isReadOnly() && shown > m_low);
}

void IntegerField::keyPressEvent(QKeyEvent *event)
{
    // Arrow keys can carry the keypad modifier, so it is ignored here; with Shift, Ctrl or Alt
    // held the key goes to the base class.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (m_stepper && !m_stepper->isHidden() && plain && !isReadOnly()
        && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        stepBy(event->key() == Qt::Key_Up ? 1 : -1);
        event->accept();
        return;
    }
    NumberField::keyPressEvent(event);
}

void IntegerField::resizeEvent(QResizeEvent *event)
{
    NumberField::resizeEvent(event);
    if (!m_stepper || m_stepper->isHidden())
        return;
    const int width = textMargins().right();
    m_stepper->setGeometry(QStyle::visualRect(layoutDirection(), rect(),
                                              QRect(this->width() - width, 0, width, height())));
}

AmountField::AmountField(QWidget *parent) : NumberField(2, parent)
{
    // Setting the maximum reads the empty text at once and so calls take(); it is done here, where
    // AmountField's override is in place.
    setMaximum(double(bounds::kMaxAmount));
    showValue();
}

void AmountField::setValue(const Decimal &value)
{
    m_value = value;
    showValue();
}

bool AmountField::take(const Decimal &value)
{
    m_value = value;
    emit valueEdited(value);
    return true;
}

QString AmountField::formatted() const { return formatLocaleDecimal(m_value, m_places, Clock::locale()); }

// 5.00 rounded to 0 places equals itself and fits; 5.50 does not, whichever way it rounds.
bool AmountField::valueFitsFractionDigits() const { return std::is_eq(m_value.rounded(m_places) <=> m_value); }

void AmountField::currencyChanged()
{
    // m_places sets the digits shown and, through the next call, the digits accepted; the two must
    // agree or the field would refuse its own text.
    m_places = currency().isEmpty() ? 2 : currencyFractionDigits(currency());
    setMaxFractionDigits(m_places);
}

NumberTextField::NumberTextField(QWidget *parent) : NumberField(-1, parent)
{
    setAllowsNegative(true);
}

// Stores nothing and emits nothing, since the text itself is what the field keeps.
bool NumberTextField::take(const Decimal &value)
{
    return finiteOrNone(value.toDouble()).has_value();
}

} // namespace dulvo
