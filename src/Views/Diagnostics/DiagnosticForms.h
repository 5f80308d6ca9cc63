/*
 * Declares three modal pieces built on Sheet, two of which edit and one of which shows. Each form
 * is handed its model context, error reporter and vehicle at construction, builds its field
 * widgets, and turns their current contents into a draft value through draft(), which save() is
 * there to commit. Accessors hand out the live widgets themselves, so a caller that changes one
 * changes what the next draft() reads. The detail sheet takes just sessions, with no context or
 * reporter to write through.
 */
#pragma once

// The sheets of the diagnostics tab: the reading form, the OBD snapshot form
// and the read-only OBD snapshot detail. The forms hold a draft; Save commits
// it as one unit of work, and a failed save is reported and keeps the sheet
// open with what was typed.

#include "Models/Enums.h"
#include "Services/Diagnostics/DiagnosticReadingDraft.h"
#include "Services/Diagnostics/ObdSnapshotDraft.h"

#include "Views/Components/MeasureFields.h"
#include "Views/Components/NumberFields.h"
#include "Views/Components/Sheet.h"

#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace dulvo {

class FormFooter;
class IntegerField;
class QuantityField;

class AutoAdvanceDateField;
class ComboField;
class DiagnosticReading;
class ErrorReporter;
class ModelContext;
class OBDSession;
class Vehicle;

class DiagnosticReadingForm : public Sheet {
    Q_OBJECT
public:
    DiagnosticReadingForm(ModelContext &ctx, ErrorReporter &errors, Vehicle *vehicle, DiagnosticComponent component,
                          DiagnosticReading *reading, QWidget *parent = nullptr);

    // The draft as the fields hold it now.
    DiagnosticReadingDraft draft() const;
    QPushButton *saveButton() const { return m_save; }
    QuantityField *valueField() const { return m_value; }
    IntegerField *mileageField() const { return m_mileage; }
    QComboBox *unitPicker() const { return m_unit; }
    QButtonGroup *conditionPicker() const { return m_conditions; }
    QButtonGroup *statusPicker() const { return m_statuses; }
    ComboField *bulbField() const { return m_bulb; }
    QuantityField *ambientField() const { return m_ambient; }
    bool showsRow(const QString &title) const;
    void save();

private:
    void refreshSave();

    // Held by reference, not owned, so the context and the reporter must both outlive the sheet.
    ModelContext &m_ctx;
    ErrorReporter &m_errors;
    Vehicle *m_vehicle;
    DiagnosticReading *m_reading;
    DiagnosticReadingDraft m_initial;
    // The widget pointers start as null, so the accessors above return null for a field that has
    // not been built.
    AutoAdvanceDateField *m_date = nullptr;
    IntegerField *m_mileage = nullptr;
    QuantityField *m_value = nullptr;
    QComboBox *m_unit = nullptr;
    QButtonGroup *m_conditions = nullptr;
    QButtonGroup *m_statuses = nullptr;
    ComboField *m_bulb = nullptr;
    QuantityField *m_ambient = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QPushButton *m_save = nullptr;
    FormFooter *m_footer = nullptr;
    QStringList m_rows;
};

class ObdSnapshotForm : public Sheet {
    Q_OBJECT
public:
    ObdSnapshotForm(ModelContext &ctx, ErrorReporter &errors, Vehicle *vehicle, QWidget *parent = nullptr);

    ObdSnapshotDraft draft() const;
    QPushButton *saveButton() const { return m_save; }
    QLineEdit *field(const QString &label) const;
    QPlainTextEdit *rawLogEditor() const { return m_rawLog; }
    QLabel *logSummary() const { return m_logSummary; }
    void save();

signals:
    // The pasted log was decoded (off the keystroke path).
    void logDecoded();

private:
    void scheduleDecode();
    // The generation travels with the summary, so a decode result can be compared with
    // m_generation and told apart from one for older text.
    void showDecoded(quint64 generation, const QString &summary);

    ModelContext &m_ctx;
    ErrorReporter &m_errors;
    Vehicle *m_vehicle;
    AutoAdvanceDateField *m_date = nullptr;
    IntegerField *m_mileage = nullptr;
    QComboBox *m_adapter = nullptr;
    QComboBox *m_connection = nullptr;
    // Label and editor pairs. A vector keeps them in the order they were added and, unlike a map,
    // does not reject a repeated label.
    std::vector<std::pair<QString, QLineEdit *>> m_fields;
    QPlainTextEdit *m_rawLog = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QLabel *m_logSummary = nullptr;
    QPushButton *m_save = nullptr;
    FormFooter *m_footer = nullptr;
    QTimer *m_decodeTimer = nullptr;
    quint64 m_generation = 0;
};

class ObdSessionDetail : public Sheet {
    Q_OBJECT
public:
    // The related sessions arrive as a vector of the sheet's own, but its elements are still plain
    // pointers to sessions held elsewhere.
    ObdSessionDetail(OBDSession *session, std::vector<OBDSession *> related, QWidget *parent = nullptr);
};

} // namespace dulvo
