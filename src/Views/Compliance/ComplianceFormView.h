#pragma once

// The sheet in which the user adds a compliance record to a vehicle or edits
// one: the kind of renewal, provider and reference, validity and reminder lead
// time, cost with its payment plan, notes and a document. It works on its own
// draft; nothing changes until the confirm button saves the record as one unit
// of work, after which the record's reminders are rescheduled. A failed save
// is reported ("save compliance record") and the sheet stays open with what
// was typed, so a retry applies once. Cancel writes nothing.

#include "Services/Compliance/ComplianceRecordDraft.h"

#include "Views/Components/Fields/NumberFields.h"
#include "Views/Components/Sheets/Sheet.h"

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace dulvo {

class AmountField;
class AttachmentPicker;
class FormFooter;
class AutoAdvanceDateField;
class ComplianceRecord;
class ErrorReporter;
class ModelContext;
class NotificationCenter;
class Vehicle;

// A label showing a value with − and + buttons beside it.
class ComplianceStepper : public QWidget {
    Q_OBJECT
public:
    ComplianceStepper(qint64 minimum, qint64 maximum, qint64 step, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;
    QToolButton *downButton() const { return m_down; }
    QToolButton *upButton() const { return m_up; }

signals:
    void stepped(int direction);

private:
    QLabel *m_text;
    QToolButton *m_down;
    QToolButton *m_up;
};

class ComplianceFormView : public Sheet {
    Q_OBJECT
public:
    // `record` null: a new record for `vehicle`, in `defaultCurrency`.
    ComplianceFormView(ModelContext &ctx, NotificationCenter &center, ErrorReporter &errors,
                       Vehicle &vehicle, ComplianceRecord *record, const QString &defaultCurrency,
                       QWidget *parent = nullptr);

    bool isNewRecord() const { return m_editing == nullptr; }
    ComplianceRecord *editing() const { return m_editing; }
    const ComplianceRecordDraft &draft() const { return m_draft; }

    // The form's actions as its controls run them.
    void setType(ComplianceType type);
    void setPaymentSchedule(PaymentSchedule schedule);
    void setCost(const Decimal &cost);
    void setCurrency(const QString &code);
    void setStartDate(const QDateTime &date);
    void setExpiryDate(const QDateTime &date);
    void stepReminderDays(int direction);
    void stepInstallmentDay(int direction);
    void stepPaymentReminderDays(int direction);
    // Saves and closes; on failure reports and stays open.
    bool save();

    // The controls, for tests.
    QComboBox *typePicker() const { return m_type; }
    QLineEdit *providerField() const { return m_provider; }
    QLineEdit *referenceField() const { return m_reference; }
    AutoAdvanceDateField *startField() const { return m_start; }
    AutoAdvanceDateField *expiryField() const { return m_expiry; }
    ComplianceStepper *reminderStepper() const { return m_reminder; }
    AmountField *costField() const { return m_cost; }
    QComboBox *currencyPicker() const { return m_currency; }
    QComboBox *schedulePicker() const { return m_schedule; }
    ComplianceStepper *installmentDayStepper() const { return m_installmentDay; }
    ComplianceStepper *paymentReminderStepper() const { return m_paymentReminder; }
    QLabel *perInstalmentLabel() const { return m_perInstalment; }
    QPlainTextEdit *notesField() const { return m_notes; }
    AttachmentPicker *documentPicker() const { return m_document; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The title of the cost row: "Cost" or "Annual total".
    QString costRowTitle() const;
    // Whether the row holding `field` is shown.
    bool isRowShown(QWidget *field) const;

private:
    void build();
    void refresh();

    ModelContext &m_ctx;
    NotificationCenter &m_center;
    ErrorReporter &m_errors;
    Vehicle &m_vehicle;
    ComplianceRecord *m_editing;
    ComplianceRecordDraft m_draft;

    QFormLayout *m_costForm = nullptr;
    QComboBox *m_type = nullptr;
    QLineEdit *m_provider = nullptr;
    QLineEdit *m_reference = nullptr;
    AutoAdvanceDateField *m_start = nullptr;
    AutoAdvanceDateField *m_expiry = nullptr;
    ComplianceStepper *m_reminder = nullptr;
    QWidget *m_costRow = nullptr;
    AmountField *m_cost = nullptr;
    FormFooter *m_footer = nullptr;
    QLabel *m_headline = nullptr;
    QComboBox *m_currency = nullptr;
    QComboBox *m_schedule = nullptr;
    ComplianceStepper *m_installmentDay = nullptr;
    ComplianceStepper *m_paymentReminder = nullptr;
    QLabel *m_perInstalment = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    AttachmentPicker *m_document = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
};

} // namespace dulvo
