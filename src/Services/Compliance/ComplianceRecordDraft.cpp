/*
 * Fills the compliance form's values from defaults or from a stored record, and derives from them
 * the texts and the verdict the form shows. A draft starts in one of the two factories and is then
 * changed in place; the title, prompts, cost heading and preview read its current fields, so they
 * follow a change of type or schedule. The factories copy values out of the record, and nothing
 * here writes one back. The stepping and day texts are static and work on the numbers passed in.
 */
#include "Services/Compliance/ComplianceRecordDraft.h"

#include "Services/Common/ValueBounds.h"
#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/TextRules.h"

#include <algorithm>

namespace dulvo {

ComplianceRecordDraft ComplianceRecordDraft::forNewRecord(const QString &currency)
{
    ComplianceRecordDraft d;
    d.currency = currency;
    d.startDate = Clock::now();
    // Should the date a year on be invalid, the start date serves as expiry; problem() still
    // accepts that, because equal dates pass.
    const QDateTime inAYear = d.startDate.addYears(1);
    d.expiryDate = inAYear.isValid() ? inAYear : d.startDate;
    return d;
}

ComplianceRecordDraft ComplianceRecordDraft::forRecord(const ComplianceRecord &record)
{
    ComplianceRecordDraft d;
    d.type = record.type();
    d.provider = record.provider();
    d.policyNumber = record.policyNumber();
    d.cost = record.cost();
    d.currency = record.currency();
    d.startDate = record.startDate();
    d.expiryDate = record.expiryDate();
    d.reminderDays = record.reminderDays();
    d.notes = record.notes();
    d.documentData = record.documentData();
    // The payment values are optional in the record but plain in the draft. Saving an edited draft
    // therefore writes these defaults into a record that had none.
    d.paymentSchedule = record.paymentSchedule().value_or(PaymentSchedule::single);
    d.installmentDayOfMonth = record.installmentDayOfMonth().value_or(1);
    d.paymentReminderDays = record.paymentReminderDays().value_or(3);
    return d;
}

QString ComplianceRecordDraft::title(bool isNew) const
{
    return (isNew ? QStringLiteral("New ") : QStringLiteral("Edit ")) + label(type);
}

QString ComplianceRecordDraft::costTitle() const
{
    return paymentSchedule == PaymentSchedule::single ? QStringLiteral("Cost") : QStringLiteral("Annual total");
}

QString ComplianceRecordDraft::providerPrompt() const
{
    switch (type) {
    case ComplianceType::mot:
        return QStringLiteral("Local garage, DVSA");
    case ComplianceType::roadTax:
        return QStringLiteral("DVLA");
    case ComplianceType::insurance:
        return QStringLiteral("Admiral, Aviva, Direct Line\u2026");
    case ComplianceType::breakdown:
        return QStringLiteral("AA, RAC, Green Flag\u2026");
    case ComplianceType::warranty:
        return QStringLiteral("Manufacturer / dealer");
    case ComplianceType::other:
        return QString();
    }
    // Reached only by a value outside the listed cases; without a default, a compiler can point
    // out a type added later but not handled here.
    return QString();
}

QString ComplianceRecordDraft::referencePrompt() const
{
    switch (type) {
    case ComplianceType::mot:
        return QStringLiteral("MOT test number");
    case ComplianceType::roadTax:
        return QStringLiteral("Reference number");
    case ComplianceType::insurance:
    case ComplianceType::breakdown:
    case ComplianceType::warranty:
        return QStringLiteral("Policy number");
    case ComplianceType::other:
        return QStringLiteral("Reference");
    }
    return QString();
}

QString ComplianceRecordDraft::paymentPreviewLabel() const
{
    const QString none = QStringLiteral("\u2014");
    int divisor = 0;
    if (paymentSchedule == PaymentSchedule::monthly)
        divisor = 12;
    else if (paymentSchedule == PaymentSchedule::quarterly)
        divisor = 4;
    // The negated comparison turns away zero and negative costs alike. A cost of 1200 paid
    // quarterly passes and gives 1200 / 4, shown as 300 × 4.
    if (divisor == 0 || !(cost > Decimal(0)))
        return none;
    return asCurrency(cost / Decimal(divisor), currency) + QStringLiteral(" \u00D7 ")
           + formatInteger(divisor);
}

QString ComplianceRecordDraft::daysBeforeText(qint64 days)
{
    return formatInteger(days) + (days == 1 ? QStringLiteral(" day before") : QStringLiteral(" days before"));
}

QString ComplianceRecordDraft::chargedOnText(qint64 day)
{
    return formatInteger(day) + QStringLiteral(" of each month");
}

qint64 ComplianceRecordDraft::stepped(qint64 value, int direction, qint64 step, qint64 minimum,
                                      qint64 maximum)
{
    // Compares with the limit less one step before moving, so the sum cannot pass the maximum:
    // from 178 with step 5 and maximum 180, 178 > 175 gives 180. A direction of zero counts as
    // down.
    const qint64 moved = direction > 0 ? (value > maximum - step ? maximum : value + step)
                                       : (value < minimum + step ? minimum : value - step);
    // Brings in a value that began outside the range: 200 stepped down by 5 is 195, then 180.
    // std::clamp needs a minimum not above the maximum.
    return std::clamp(moved, minimum, maximum);
}

std::optional<DraftProblem> ComplianceRecordDraft::problem() const
{
    // The dates come first, so a draft that breaks several rules reports them before any text or
    // the cost is checked.
    if (expiryDate < startDate)
        return DraftProblem{QStringLiteral("Expiry date: Before the start date"), {}};
    bounds::Check check;
    check.text("Provider", provider).text("Reference", policyNumber).number("Cost", cost, bounds::kAmount)
        .text("Currency", currency)
        .text("Notes", notes, bounds::kLongText);
    if (!check.ok())
        return DraftProblem{check.problem(), {}};
    return std::nullopt;
}

} // namespace dulvo
