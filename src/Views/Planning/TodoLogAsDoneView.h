#pragma once

// The sheet that turns a planned job into a completed maintenance record:
// the job's title and category for confirmation, and a short log entry
// prefilled from the plan (date, mileage, description, cost, performer and
// workshop). "Log" writes the record, marks the plan done and links it in one
// unit of work; a failed save is reported ("log planned maintenance as done")
// with the sheet kept open and nothing written, so a retry logs once. Cancel
// writes nothing. `sheetFinished` is emitted after the sheet closes itself.

#include "Services/Planning/TodoLogAsDoneDraft.h"

#include "Views/Components/Sheets/Sheet.h"

class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;

namespace dulvo {

class FormFooter;

class ErrorReporter;
class ModelContext;
class PlannedMaintenance;
class Vehicle;

class TodoLogAsDoneView : public Sheet {
    Q_OBJECT
public:
    TodoLogAsDoneView(ModelContext &ctx, ErrorReporter &errors, Vehicle &vehicle, PlannedMaintenance &plan,
                      QWidget *parent = nullptr);

    const TodoLogAsDoneDraft &draft() const { return m_draft; }
    bool logAsDone();
    void cancel();
    void setPerformedBy(PerformedBy by);
    void setMileage(qint64 mileage);

    QLineEdit *mileageField() const { return m_mileage; }
    QLineEdit *workshopField() const { return m_workshop; }
    QPushButton *confirmButton() const { return m_confirm; }

signals:
    void sheetFinished();

private:
    void build();
    void refresh();

    ModelContext &m_ctx;
    ErrorReporter &m_errors;
    Vehicle &m_vehicle;
    PlannedMaintenance &m_plan;
    TodoLogAsDoneDraft m_draft;

    QFormLayout *m_entryForm = nullptr;
    QLineEdit *m_mileage = nullptr;
    QComboBox *m_performer = nullptr;
    QLineEdit *m_workshop = nullptr;
    QPushButton *m_confirm = nullptr;
    FormFooter *m_footer = nullptr;
};

} // namespace dulvo
