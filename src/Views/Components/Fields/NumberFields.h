#pragma once

// Text fields bound to numbers through the user's locale (Clock::locale()).
// A field keeps exactly what was typed: text that reads as a number under the
// field's rules (TypedNumberRules: fraction digits, sign, the field's own
// currency's sign or code beside it) becomes the value; any other text stays as typed
// and is refused with a reason (CheckedLineEdit), and the value stays what it
// was. Empty text reads as zero, except in a field that needs a value (a
// mileage), which refuses it ("Enter a value"). When editing ends, accepted
// text is rewritten from the value in the field's own format ("45" becomes
// "45.00"); refused text is left alone.

#include "Models/Decimal.h"
#include "Models/FieldBounds.h"
#include "Services/Common/TextRules.h"
#include "Views/Components/Fields/CheckedLineEdit.h"

#include <QLocale>

#include <functional>
#include <limits>
#include <optional>

class QAbstractButton;

namespace dulvo {

// What the fields share: reading the text under the rules and the reason
// shown for refused text.
class NumberField : public CheckedLineEdit {
    Q_OBJECT
public:
    // Whether a value below zero is accepted (not by default: mileages,
    // amounts and quantities are never negative).
    void setAllowsNegative(bool allows);
    // The field's own currency (an ISO code such as "GBP"): a sign or code
    // of it may be typed before or after the number ("$5" and "5$" in
    // dollars, "C$5" in Canadian ones, "5 €"); another currency's is refused
    // by name ("Enter an amount in EUR, not USD"). An amount field takes and
    // shows the currency's fraction digits.
    void setCurrency(const QString &code);
    QString currency() const { return m_rules.currency; }
    // The largest value taken (Models/FieldBounds.h); above it the
    // text is refused, naming the bound ("At most 9,999,999"), or with
    // `reason` when given ("More than the 3 pz in stock"). The text is read
    // again under it.
    void setMaximum(double maximum, const QString &reason = QString());
    // The values taken, both ends included (Models/FieldBounds.h); outside
    // them the text is refused, naming both ("From -40 to 215"), a value
    // below zero too.
    void setBounds(const bounds::Range &range);
    // Whether the field needs a value: empty text is then refused with
    // emptyText() instead of read as zero.
    void setRequired(bool required);
    bool isRequired() const { return m_required; }

    // Shows "\u2014" in place of a figure worked out from a field that
    // refuses its text; the next value shown or text typed replaces it.
    void showNoFigure();
    bool showsNoFigure() const { return m_noFigure; }

    // The reason an empty required field gives, the same in every form
    // (the footer puts the field's name before it: "Mileage: Enter a value").
    static QString emptyText();

    // The one-line reason for text refused under `rules`.
    static QString problemText(const TypedNumber &typed, const TypedNumberRules &rules);
    // `value` as the messages write it: the locale's digits, grouped.
    static QString boundText(double value);

protected:
    NumberField(int maxFractionDigits, QWidget *parent);

    // Takes an accepted number; false when it does not fit the field's type.
    virtual bool take(const Decimal &value) = 0;
    virtual QString formatted() const = 0;
    // Why an accepted number does not fit (take() said no).
    virtual QString outOfRangeText() const;
    // Shows the value's text without reading it back as an edit.
    void showValue();
    void setMaxFractionDigits(int digits);
    // Runs `change` (new fraction digits, a currency) and then reads the
    // text typed again under the new rules, as typed: a refused text stays
    // refused unless it now fits, an accepted one stays unless it no longer
    // does; the field's own text for its value is shown in the new digits.
    void changeRules(const std::function<void()> &change);
    // The currency changed (setCurrency), before the text is read again
    // under it.
    virtual void currencyChanged() {}
    // The value has no more fraction digits than the field now takes.
    virtual bool valueFitsFractionDigits() const { return false; }

private:
    void read(const QString &text);
    // Reads the text again under changed rules.
    void reread();

    TypedNumberRules m_rules;
    std::optional<double> m_minimum;
    std::optional<double> m_maximum;
    QString m_aboveMaximum; // why a value above m_maximum is refused, when not the bound
    bool m_required = false;
    bool m_showing = false;
    bool m_noFigure = false;
};

class IntegerField : public NumberField {
    Q_OBJECT
public:
    explicit IntegerField(QWidget *parent = nullptr);

    qint64 value() const { return m_value; }
    // Shows the value; does not emit valueEdited.
    void setValue(qint64 value);
    // Typed values outside `low`..`high` are refused ("From 1900 to 2028");
    // a value set by the program is shown as it is.
    void setRange(qint64 low, qint64 high);
    // Whether the value is shown with the locale's group separators (as a
    // count is), or without (as a year is).
    void setGroupSeparatorShown(bool shown);

    // A field with a stepper (a year): Up and Down, and the two arrows drawn
    // at its end, step the number shown by one, kept within the range, and
    // the new number goes in as if typed (read and taken, or refused, by the
    // field's rules; one step of undo). Text that is no number steps from
    // the value last taken.
    void setStepperShown(bool shown);
    void stepBy(qint64 steps);
    QAbstractButton *stepUpButton() const { return m_stepUp; }
    QAbstractButton *stepDownButton() const { return m_stepDown; }

signals:
    void valueEdited(qint64 value);

protected:
    bool take(const Decimal &value) override;
    QString formatted() const override;
    QString outOfRangeText() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The number the text shows (the value last taken when it shows none).
    qint64 shownNumber() const;
    void refreshStepper();

    qint64 m_value = 0;
    qint64 m_low = std::numeric_limits<qint64>::min();
    qint64 m_high = std::numeric_limits<qint64>::max();
    bool m_grouped = true;
    QWidget *m_stepper = nullptr;
    QAbstractButton *m_stepUp = nullptr;
    QAbstractButton *m_stepDown = nullptr;
};

// A money amount with at most its currency's fraction digits, shown with
// them (two for pounds, three for Bahraini dinars, none for yen; two before
// a currency is set), within the bound of every stored amount unless the
// form sets another.
class AmountField : public NumberField {
    Q_OBJECT
public:
    explicit AmountField(QWidget *parent = nullptr);

    int places() const { return m_places; }

    Decimal value() const { return m_value; }
    void setValue(const Decimal &value);

signals:
    // Exactly as typed.
    void valueEdited(const Decimal &value);

protected:
    bool take(const Decimal &value) override;
    QString formatted() const override;
    void currencyChanged() override;
    bool valueFitsFractionDigits() const override;

private:
    Decimal m_value;
    int m_places = 2;
};

// A number that may be left out, kept as the text typed (a live value as an
// adapter reports it): empty text is no value; other text is read as every
// number field reads it (any fraction digits, a sign allowed) and refused
// with its reason when it is no number. The text is never rewritten.
class NumberTextField : public NumberField {
    Q_OBJECT
public:
    explicit NumberTextField(QWidget *parent = nullptr);

protected:
    bool take(const Decimal &value) override;
    QString formatted() const override { return text(); }
};

} // namespace dulvo
