#pragma once

// The sheet in which the user logs a fill-up or changes one. It works on its
// own draft; nothing in the store changes until Save (new) or Done (edit)
// writes the entry, the raised odometer and the stamps in one unit of work.
// A failed save is reported ("save fuel entry") and the sheet stays open
// with everything typed, so a retry applies once. Cancel writes nothing.

#include "Services/Fuel/FuelEntryDraft.h"

#include "Views/Components/Fields/MeasureFields.h"
#include "Views/Components/Fields/NumberFields.h"
#include "Views/Components/Sheets/Sheet.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace dulvo {

class AmountField;
class AppSettings;
class BackgroundStoreRead;
class AttachmentPicker;
class AutoAdvanceDateField;
class ComboField;
class DecimalField;
class FormFooter;
class IntegerField;
class ErrorReporter;
class FuelEntry;
class ModelContext;
class Vehicle;

class FuelEntrySheet : public Sheet {
    Q_OBJECT
public:
    // `entry` null: a new fill-up for `vehicle`, in the default currency of
    // `settings`. The station and fuel grade suggestions are made on a worker
    // and offered once ready; the sheet opens at once.
    FuelEntrySheet(ModelContext &ctx, AppSettings &settings, ErrorReporter &errors, Vehicle *vehicle,
                   FuelEntry *entry, QWidget *parent = nullptr);

    bool isNewEntry() const { return !m_editing; }
    FuelEntry *editing() const { return m_editing; }
    const FuelEntryDraft &draft() const { return m_draft; }
    // "New Fuel Entry" / "Edit Fuel Entry".
    QString titleText() const;
    // Save/Done is enabled: every number field reads as a number and the
    // draft can be saved.
    bool isValid() const;

    // Saves and closes; on failure reports and stays open.
    bool save();

    AutoAdvanceDateField *dateField() const { return m_date; }
    IntegerField *mileageField() const { return m_mileage; }
    DecimalField *litersField() const { return m_liters; }
    AmountField *costField() const { return m_cost; }
    QComboBox *currencyPicker() const { return m_currency; }
    QLabel *pricePerLiterLabel() const { return m_pricePerLiter; }
    ComboField *fuelGradeField() const { return m_fuelGrade; }
    QCheckBox *fullTankToggle() const { return m_fullTank; }
    ComboField *stationField() const { return m_station; }
    AttachmentPicker *receiptPicker() const { return m_receipt; }
    QPushButton *confirmButton() const { return m_confirm; }
    FormFooter *footer() const { return m_footer; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void build();
    void refresh();
    void readSuggestions();

    ModelContext &m_ctx;
    ErrorReporter &m_errors;
    Vehicle *m_vehicle;
    FuelEntry *m_editing;
    FuelEntryDraft m_draft;
    BackgroundStoreRead *m_suggestionsRead = nullptr;

    AutoAdvanceDateField *m_date = nullptr;
    IntegerField *m_mileage = nullptr;
    DecimalField *m_liters = nullptr;
    AmountField *m_cost = nullptr;
    FormFooter *m_footer = nullptr;
    QComboBox *m_currency = nullptr;
    QLabel *m_pricePerLiter = nullptr;
    ComboField *m_fuelGrade = nullptr;
    QCheckBox *m_fullTank = nullptr;
    ComboField *m_station = nullptr;
    AttachmentPicker *m_receipt = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
};

} // namespace dulvo
