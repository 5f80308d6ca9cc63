#pragma once

// The sheet that adds or edits a diagnostic reading (tyre pressure, air
// conditioning pressure, lamp check, battery voltage). It holds a draft;
// Save commits it as one unit of work, and a failed save is reported and
// keeps the sheet open with what was typed.

#include "Models/Enums.h"
#include "Services/Diagnostics/DiagnosticReadingDraft.h"

#include "Views/Components/Fields/MeasureFields.h"
#include "Views/Components/Fields/NumberFields.h"
#include "Views/Components/Sheets/Sheet.h"

class QButtonGroup;
class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace dulvo {

class AutoAdvanceDateField;
class ComboField;
class DiagnosticReading;
class ErrorReporter;
class FormFooter;
class ModelContext;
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
    // Lays out the fields and shows the draft the sheet opened with.
    void build();
    void refreshSave();

    ModelContext &m_ctx;
    ErrorReporter &m_errors;
    Vehicle *m_vehicle;
    DiagnosticReading *m_reading;
    DiagnosticReadingDraft m_initial;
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

} // namespace dulvo
