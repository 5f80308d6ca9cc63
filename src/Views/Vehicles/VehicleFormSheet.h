#pragma once

// The sheet in which the user adds a vehicle or edits one: a header with the
// vehicle's name, then its photo, identity, status and purchase as a grouped
// form. Make, model and colour suggest values from the car catalogue. The
// values live in a VehicleFormViewModel; "Save" ("Done" when editing) writes
// them and saves the store as one unit of work. On success the sheet closes;
// on failure "save vehicle" goes to the ErrorReporter and the sheet stays
// open with everything typed, so a retry applies the change once.

#include "Views/Components/Fields/TextField.h"
#include "Views/Components/Sheets/Sheet.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace dulvo {

class AmountField;
class ElidedLabel;
class SheetFrame;
class AppSettings;
class AttachmentPicker;
class AutoAdvanceDateField;
class ComboField;
class ErrorReporter;
class IntegerField;
class FormFooter;
class ModelContext;
class Vehicle;
class VehicleFormViewModel;

class VehicleFormSheet : public Sheet {
    Q_OBJECT
public:
    // `vehicle` null: a new vehicle.
    VehicleFormSheet(ModelContext &context, AppSettings &settings, ErrorReporter &errors,
                     Vehicle *vehicle, QWidget *parent = nullptr);
    ~VehicleFormSheet() override;

    VehicleFormViewModel &model() const { return *m_vm; }

    // Trimmed make and model, or "Edit Vehicle" / "New Vehicle" while both are blank.
    QString headerTitle() const;

    // Writes the values and saves the store. True when saved (the sheet then
    // closes); false when the save failed and was reported.
    bool save();

    // The controls, for the window's own code and for tests.
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    ComboField *makeField() const { return m_make; }
    ComboField *modelField() const { return m_model; }
    ComboField *colourField() const { return m_colour; }
    QLineEdit *trimField() const { return m_trim; }
    QLineEdit *vinField() const { return m_vin; }
    QLineEdit *plateField() const { return m_plate; }
    IntegerField *yearField() const { return m_year; }
    IntegerField *mileageField() const { return m_mileage; }
    IntegerField *purchaseMileageField() const { return m_purchaseMileage; }
    IntegerField *displacementField() const { return m_displacement; }
    AmountField *priceField() const { return m_price; }
    QComboBox *currencyField() const { return m_currency; }
    QComboBox *transmissionField() const { return m_transmission; }
    QComboBox *unitField() const { return m_unit; }
    QComboBox *fuelTypeField() const { return m_fuelType; }
    AttachmentPicker *photoField() const { return m_photo; }
    AutoAdvanceDateField *purchaseDateField() const { return m_purchaseDate; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm(); // a section at a time, then the footer and connectFields()
    void buildHeader(QVBoxLayout *column, QWidget *page);
    void buildPhotoSection(QVBoxLayout *column);
    void buildIdentitySection(QVBoxLayout *column);
    void buildStatusSection(QVBoxLayout *column);
    void buildPurchaseSection(QVBoxLayout *column);
    void buildFooter(SheetFrame &frame);
    void connectFields();
    void loadFromModel();
    void updateYearRange();
    void refreshState();

    ModelContext &m_context;
    ErrorReporter &m_errors;
    VehicleFormViewModel *m_vm = nullptr;

    ElidedLabel *m_header = nullptr;
    AttachmentPicker *m_photo = nullptr;
    ComboField *m_make = nullptr;
    ComboField *m_model = nullptr;
    TextField *m_trim = nullptr;
    IntegerField *m_year = nullptr;
    TextField *m_engineCode = nullptr;
    IntegerField *m_displacement = nullptr;
    TextField *m_vin = nullptr;
    TextField *m_plate = nullptr;
    QComboBox *m_transmission = nullptr;
    ComboField *m_colour = nullptr;
    IntegerField *m_mileage = nullptr;
    QComboBox *m_unit = nullptr;
    QComboBox *m_fuelType = nullptr;
    AutoAdvanceDateField *m_purchaseDate = nullptr;
    IntegerField *m_purchaseMileage = nullptr;
    AmountField *m_price = nullptr;
    QComboBox *m_currency = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    FormFooter *m_footer = nullptr;
};

} // namespace dulvo
