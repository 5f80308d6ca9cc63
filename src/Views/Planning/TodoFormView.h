#pragma once

// The sheet in which the user adds a planned job to a vehicle's to-do list or
// edits one: title, category and priority, an optional due date and due
// mileage, the estimated cost and who is to do the work, job names picked
// from the job catalog or the vehicle's own history, and notes. It works on
// its own draft; nothing is written until the confirm button saves the plan
// in one unit of work. A failed save is reported ("save planned
// maintenance") with the sheet kept open, so a retry applies once.

#include "Services/Planning/PlannedMaintenanceDraft.h"

#include "Views/Components/Sheets/Sheet.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace dulvo {

class AutoAdvanceDateField;
class FormFooter;

class DefaultsStore;
class ErrorReporter;
class JobPickerView;
class ModelContext;
class PlannedMaintenance;
class Vehicle;

class TodoFormView : public Sheet {
    Q_OBJECT
public:
    TodoFormView(ModelContext &ctx, ErrorReporter &errors, DefaultsStore &defaults, Vehicle *vehicle,
                 PlannedMaintenance *item, QWidget *parent = nullptr);

    const PlannedMaintenanceDraft &draft() const { return m_draft; }
    QString titleText() const; // "New To-Do" / "Edit To-Do"
    bool save();

    void setDueDateOn(bool on);
    void setDueMileageOn(bool on);
    void setPerformedBy(PerformedBy by);
    void appendJobs(const QStringList &names);
    void removeJob(const QString &name);
    JobPickerView *openJobPicker();

    QLineEdit *titleField() const { return m_title; }
    QComboBox *categoryPicker() const { return m_category; }
    AutoAdvanceDateField *dueDateField() const { return m_dueDate; }
    QCheckBox *dueMileageToggle() const { return m_hasDueMileage; }
    QLineEdit *dueMileageField() const { return m_dueMileage; }
    QComboBox *performerPicker() const { return m_performer; }
    QLineEdit *workshopField() const { return m_workshop; }
    QPushButton *confirmButton() const { return m_confirm; }

private:
    void build();
    void refresh();
    void rebuildJobs();

    ModelContext &m_ctx;
    ErrorReporter &m_errors;
    Vehicle *m_vehicle;
    PlannedMaintenance *m_editing;
    PlannedMaintenanceDraft m_draft;

    QLineEdit *m_title = nullptr;
    QComboBox *m_category = nullptr;
    QCheckBox *m_hasDueDate = nullptr;
    AutoAdvanceDateField *m_dueDate = nullptr;
    QCheckBox *m_hasDueMileage = nullptr;
    QLineEdit *m_dueMileage = nullptr;
    QComboBox *m_performer = nullptr;
    QLineEdit *m_workshop = nullptr;
    QFormLayout *m_dueForm = nullptr;
    QFormLayout *m_costForm = nullptr;
    QVBoxLayout *m_jobRows = nullptr;
    QLabel *m_noJobs = nullptr;
    QPushButton *m_confirm = nullptr;
    FormFooter *m_footer = nullptr;
};

} // namespace dulvo
