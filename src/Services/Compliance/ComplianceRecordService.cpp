/*
 * Writes a draft into the store as a new or changed record, and deletes records, adjusting the
 * reminders once the store has accepted the change. apply() does the field writing alone; save()
 * runs it inside a unit of work and then hands the record to the notifier. Because the notifier is
 * called after the unit, an error thrown by the unit leaves the reminders untouched.
 */
#include "Services/Compliance/ComplianceRecordService.h"

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/UnitOfWork.h"
#include "Services/Compliance/ComplianceNotifier.h"

namespace dulvo {

ComplianceRecord *ComplianceRecordService::apply(ModelContext &ctx, Vehicle &vehicle,
                                                 ComplianceRecord *editing,
                                                 const ComplianceRecordDraft &d)
{
    // One reading of the clock, so an edited record and its vehicle carry the same update time.
    const QDateTime now = Clock::now();
    ComplianceRecord *record = editing;
    if (!record) {
        // The document and payment values are not among the creation arguments, so they are set
        // separately below. A field added to the draft has to be written in both branches.
        record = ctx.create<ComplianceRecord>(d.type, d.provider, d.policyNumber, d.cost, d.currency,
                                              d.startDate, d.expiryDate, d.reminderDays, d.notes);
        record->setDocumentData(d.documentData);
        record->setPaymentSchedule(d.paymentSchedule);
        record->setInstallmentDayOfMonth(d.installmentDayOfMonth);
        record->setPaymentReminderDays(d.paymentReminderDays);
        vehicle.appendComplianceRecord(record);
    } else {
        record->setType(d.type);
        record->setProvider(d.provider);
        record->setPolicyNumber(d.policyNumber);
        record->setCost(d.cost);
        record->setCurrency(d.currency);
        record->setStartDate(d.startDate);
        record->setExpiryDate(d.expiryDate);
        record->setReminderDays(d.reminderDays);
        record->setNotes(d.notes);
        record->setDocumentData(d.documentData);
        record->setPaymentSchedule(d.paymentSchedule);
        record->setInstallmentDayOfMonth(d.installmentDayOfMonth);
        record->setPaymentReminderDays(d.paymentReminderDays);
        record->setUpdatedDate(now);
    }
    vehicle.setUpdatedDate(now);
    return record;
}

ComplianceRecord *ComplianceRecordService::save(ModelContext &ctx, NotificationCenter &center,
                                                Vehicle &vehicle, ComplianceRecord *editing,
                                                const ComplianceRecordDraft &draft)
{
    ComplianceRecord *record = UnitOfWork::run(ctx, [&] { return apply(ctx, vehicle, editing, draft); });
    ComplianceNotifier::schedule(center, *record, vehicle);
    return record;
}

void ComplianceRecordService::deleteRecord(ModelContext &ctx, NotificationCenter &center,
                                           ComplianceRecord &record)
{
    // Copied before the deletion, since the record must not be read once it is gone; cancelling
    // then works from the identifier alone.
    const QUuid id = record.id();
    UnitOfWork::run(ctx, [&] { ctx.deleteRecord(&record); });
    ComplianceNotifier::cancel(center, QList<QUuid>{id});
}

} // namespace dulvo
