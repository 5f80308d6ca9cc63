#pragma once

// What the compliance record form holds while it is open: every value of the
// record being added or changed, with the form's rules (defaults, the one
// validation, placeholders, the per-instalment preview). Plain data; nothing
// in the store changes until ComplianceRecordService saves it. Texts are kept
// as typed; nothing is trimmed.

#include "Models/Decimal.h"
#include "Models/Enums.h"
#include "Services/Common/DraftProblem.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace dulvo {

class ComplianceRecord;

struct ComplianceRecordDraft {
    ComplianceType type = ComplianceType::mot;
    QString provider;
    QString policyNumber;
    Decimal cost;
    QString currency = QStringLiteral("GBP");
    QDateTime startDate;
    QDateTime expiryDate;
    qint64 reminderDays = 30;
    QString notes;
    std::optional<QByteArray> documentData;
    PaymentSchedule paymentSchedule = PaymentSchedule::single;
    qint64 installmentDayOfMonth = 1;
    qint64 paymentReminderDays = 3;

    // Ranges and steps of the three steppers.
    static constexpr qint64 reminderDaysMax = 180, reminderDaysStep = 5;
    static constexpr qint64 installmentDayMin = 1, installmentDayMax = 28;
    static constexpr qint64 paymentReminderDaysMax = 14;

    // A new record: an MOT from now until a year from now, 30 days' notice,
    // paid once, in `currency`.
    static ComplianceRecordDraft forNewRecord(const QString &currency);
    // The stored record's values; absent payment values read as one-off, day 1
    // and 3 days.
    static ComplianceRecordDraft forRecord(const ComplianceRecord &record);

    // The expiry is not earlier than the start (equal dates are fine), and
    // the texts are within their bounds (Models/FieldBounds.h).
    bool isValid() const { return !problem(); }
    // The first rule the values break, naming its field; none when valid.
    std::optional<DraftProblem> problem() const;

    // "New MOT", "Edit Insurance".
    QString title(bool isNew) const;
    // "Cost" for a one-off payment, "Annual total" otherwise.
    QString costTitle() const;
    bool showsInstalments() const { return paymentSchedule != PaymentSchedule::single; }
    // Placeholders of the Provider and Reference fields for the current type.
    QString providerPrompt() const;
    QString referencePrompt() const;
    // "£100.00 × 12"; "—" for a one-off payment or a cost not above zero.
    QString paymentPreviewLabel() const;

    // "30 days before", "1 day before".
    static QString daysBeforeText(qint64 days);
    // "15 of each month".
    static QString chargedOnText(qint64 day);
    // One stepper click from `value`, kept within [minimum, maximum].
    static qint64 stepped(qint64 value, int direction, qint64 step, qint64 minimum, qint64 maximum);

    // Field by field (an editor sheet tells its changes by it).
    friend bool operator==(const ComplianceRecordDraft &, const ComplianceRecordDraft &) = default;
};

} // namespace dulvo
