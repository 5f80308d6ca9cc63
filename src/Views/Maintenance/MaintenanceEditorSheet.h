#pragma once

// The sheet in which the user adds a maintenance record to a vehicle or
// changes one: a completed job ("Completed and paid") or a garage appointment.
// It works on its own draft of the record; nothing in the store changes until
// the confirm button saves the record, its parts and the stock in one unit of
// work. A failed save is reported ("save maintenance record") and the sheet
// stays open with everything entered, so a retry applies once. Cancel writes
// nothing (and asks first when anything was entered).

#include "Services/Maintenance/MaintenanceRecordDraft.h"

#include "Views/Components/Fields/MeasureFields.h"
#include "Views/Components/Fields/SegmentedTimeEdit.h"
#include "Views/Components/Sheets/Sheet.h"

#include <QPointer>

class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

namespace dulvo {

class AmountField;
class AppSettings;
class BackgroundStoreRead;
class AttachmentPicker;
class AutoAdvanceDateField;
class ComboField;
class ErrorReporter;
class GarageDetailView;
class GaragePicker;
class GarageQuickContact;
class IntegerField;
class FormFooter;
class QuantityField;
class SegmentedTimeEdit;
class JobPickerView;
class MaintenanceEvent;
class ModelContext;
class SegmentedPicker;
class StagedPartsView;
class Vehicle;

class MaintenanceEditorSheet : public Sheet {
    Q_OBJECT
public:
    // `event` null: a new record for `vehicle`.
    MaintenanceEditorSheet(ModelContext &ctx, AppSettings &settings, ErrorReporter &errors,
                           Vehicle *vehicle, MaintenanceEvent *event, QWidget *parent = nullptr);
    ~MaintenanceEditorSheet() override;

    Vehicle *vehicle() const { return m_vehicle; }
    MaintenanceEvent *editing() const { return m_editing; }
    bool isNewRecord() const { return !m_editing; }
    const MaintenanceRecordDraft &draft() const { return m_draft; }

    // "New Maintenance", "Edit Maintenance", "New Garage Appointment",
    // "Edit Appointment".
    QString titleText() const;
    bool isValid() const { return m_draft.isValid(); }

    // From every record of every vehicle, as last made on a worker from the
    // saved store (when the sheet opened, and after each change of the
    // store); empty until first made.
    QStringList workshopSuggestions() const;
    QStringList jobHistory() const { return m_jobHistory; }

    // The sheet's actions, as its controls run them.
    void setStatus(MaintenanceEventStatus status);
    void appendJobs(const QStringList &jobs);
    void removeJob(const QString &job);
    void addPartsSubtotalToCost();
    JobPickerView *openJobPicker();
    GarageDetailView *openNewGarageSheet();
    // What saving the new-garage sheet does: the garage joins the book and
    // is linked, its name filling the workshop field.
    void addNewGarage(const Garage &garage);
    // Saves and closes; on failure reports and stays open. False when the
    // form is not valid or the save failed.
    bool save();

    // The controls, for tests and accessibility.
    SegmentedPicker *statusPicker() const { return m_status; }
    AutoAdvanceDateField *dateField() const { return m_date; }
    SegmentedTimeEdit *timeField() const { return m_time; }
    // Under the time: what is saved when the clocks skip the time typed.
    QLabel *timeNoteLabel() const { return m_timeNote; }
    IntegerField *mileageField() const { return m_mileage; }
    QLabel *mileageUnitLabel() const { return m_mileageUnit; }
    QLabel *noJobsLabel() const { return m_noJobs; }
    QList<QLabel *> jobLabels() const;
    QWidget *categoriesRow() const { return m_categoriesRow; }
    QList<QLabel *> categoryIcons() const;
    QTextEdit *descriptionField() const { return m_description; }
    StagedPartsView *partsView() const { return m_parts; }
    AmountField *costField() const { return m_cost; }
    QComboBox *currencyPicker() const { return m_currency; }
    QPushButton *subtotalButton() const { return m_subtotalButton; }
    QuantityField *laborHoursField() const { return m_laborHours; }
    SegmentedPicker *performerPicker() const { return m_performer; }
    GaragePicker *garagePicker() const { return m_garagePicker; }
    ComboField *workshopField() const { return m_workshop; }
    GarageQuickContact *quickContact() const { return m_quickContact; }
    QTextEdit *notesField() const { return m_notes; }
    AttachmentPicker *receiptPicker() const { return m_receipt; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    // True when the form row holding `field` is shown.
    bool isRowShown(QWidget *field) const;
    // The label of the workshop row: "Workshop" or "Place".
    QString workshopRowLabel() const;

private:
    void build();
    void buildForm(QVBoxLayout *column); // a section at a time, then connectFields()
    void buildWhenSection(QVBoxLayout *column);
    void buildJobsSection(QVBoxLayout *column);
    void buildDescriptionSection(QVBoxLayout *column);
    void buildCostSection(QVBoxLayout *column);
    void buildNotesSection(QVBoxLayout *column);
    void buildReceiptSection(QVBoxLayout *column);
    void connectFields();
    void rebuildJobs();
    void refresh();
    void refreshFromStore();
    void refreshGarage();

    ModelContext &m_ctx;
    AppSettings &m_settings;
    ErrorReporter &m_errors;
    Vehicle *m_vehicle;
    MaintenanceEvent *m_editing;
    MaintenanceRecordDraft m_draft;
    BackgroundStoreRead *m_suggestionsRead = nullptr;
    QStringList m_jobHistory;

    QFormLayout *m_whenForm = nullptr;
    QFormLayout *m_jobsForm = nullptr;
    QFormLayout *m_costForm = nullptr;
    SegmentedPicker *m_status = nullptr;
    AutoAdvanceDateField *m_date = nullptr;
    SegmentedTimeEdit *m_time = nullptr;
    QLabel *m_timeNote = nullptr;
    FormFooter *m_footer = nullptr;
    QLabel *m_headline = nullptr;
    IntegerField *m_mileage = nullptr;
    QLabel *m_mileageUnit = nullptr;
    QWidget *m_mileageRow = nullptr;
    QWidget *m_jobsBox = nullptr;
    QVBoxLayout *m_jobRows = nullptr;
    QLabel *m_noJobs = nullptr;
    QWidget *m_categoriesRow = nullptr;
    QHBoxLayout *m_categoryIcons = nullptr;
    QTextEdit *m_description = nullptr;
    StagedPartsView *m_parts = nullptr;
    QWidget *m_costRow = nullptr;
    AmountField *m_cost = nullptr;
    QComboBox *m_currency = nullptr;
    QPushButton *m_subtotalButton = nullptr;
    QuantityField *m_laborHours = nullptr;
    SegmentedPicker *m_performer = nullptr;
    GaragePicker *m_garagePicker = nullptr;
    ComboField *m_workshop = nullptr;
    GarageQuickContact *m_quickContact = nullptr;
    QTextEdit *m_notes = nullptr;
    AttachmentPicker *m_receipt = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
};

} // namespace dulvo
