/*
 * Lets the user enter a new vehicle or edit an existing one, and stores it when the sheet is
 * confirmed. The controls are built section by section, filled from the view model, and then write
 * the user's edits back to it; its changed signal leads to refreshState(), which updates the
 * header and tells the footer whether the draft is valid. Confirming runs save(), which hands the
 * draft to VehicleService and closes the sheet only on success. The order matters: the footer and
 * the connections use widgets that the section builders create, and loading comes after both.
 */
#include "Views/Vehicles/VehicleFormSheet.h"

#include "Services/Common/ValueBounds.h"
#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/IconProvider.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Vehicles/CarDatabase.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Vehicles/VehicleService.h"
#include "Views/Components/Lists/ElidedLabel.h"
#include "Views/Components/Sheets/FormFooter.h"
#include "Views/Components/Fields/AttachmentPicker.h"
#include "Views/Components/Fields/AutoAdvanceDateField.h"
#include "Views/Components/Fields/ComboField.h"
#include "Views/Components/Sheets/FormSheet.h"
#include "Views/Components/Sheets/GroupedForm.h"
#include "Views/Components/Fields/NumberFields.h"
#include "Views/Components/Fields/TextField.h"
#include "Views/Vehicles/VehicleFormViewModel.h"
#include "Views/Vehicles/VehicleText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace dulvo {

namespace {

// The field is made without a parent; adding it to a form row gives it one, and with it an owner.
TextField *plainField(const QString &placeholder)
{
    auto *field = new TextField;
    field->setPlaceholderText(placeholder);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setFrame(false);
    return field;
}

// The circle badge of the header: the car symbol on a faint accent disc.
QPixmap headerBadge(const QPalette &palette, qreal dpr)
{
    // The badge is painted in device pixels: 46 logical pixels at a ratio of 2 make a pixmap 92
    // wide.
    const int side = qRound(46 * dpr);
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QColor disc = palette.color(QPalette::Highlight);
    disc.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(QRectF(0, 0, side, side));
    const QPixmap glyph = IconProvider::pixmap(QStringLiteral("car.fill"), 24,
                                               palette.color(QPalette::Highlight), dpr);
    // Converts the glyph's size to the badge's pixels, whatever ratio the glyph came with. A glyph
    // of 48 pixels at ratio 2 is 24 logical pixels, so 48 on a badge of ratio 2, and is centred at
    // (92 - 48) / 2 = 22.
    const QSizeF g = QSizeF(glyph.size()) / glyph.devicePixelRatio() * dpr;
    p.drawPixmap(QRectF((side - g.width()) / 2, (side - g.height()) / 2, g.width(), g.height()),
                 glyph, QRectF(glyph.rect()));
    p.end();
    // The ratio is set once painting has ended; before that it would change the painter's
    // coordinates, which are meant as device pixels here.
    pm.setDevicePixelRatio(dpr);
    return pm;
}

// Asks the clock on each call, so a sheet that stays around into a new year gets the new year.
int currentYear() { return Clock::today().year(); }

// Each item carries its enum value as an int. The handlers in connectFields() and selectEnum() go
// by that value, so the order of the items can change without changing what is stored.
template <class E> void fillEnumCombo(QComboBox *combo)
{
    for (E value : allCases<E>())
        combo->addItem(vehicletext::label(value), int(value));
}

// Looks the value up by item data, not by position. For a value that is not in the list findData()
// gives -1, which leaves the combo without a selection.
template <class E> void selectEnum(QComboBox *combo, E value)
{
    combo->setCurrentIndex(combo->findData(int(value)));
}

} // namespace

VehicleFormSheet::VehicleFormSheet(ModelContext &context, AppSettings &settings,
                                   ErrorReporter &errors, Vehicle *vehicle, QWidget *parent)
    : Sheet(parent), m_context(context), m_errors(errors)
{
    // Created first, because the title and the draft passed to setUpEditorSheet() come from it. A
    // vehicle of nullptr means a new one; editing() then tests false in the titles and the button
    // text.
    m_vm = new VehicleFormViewModel(vehicle, settings, this);
    setModal(true);
    setUpEditorSheet(this, m_vm->editing() ? QStringLiteral("Edit Vehicle") : QStringLiteral("New Vehicle"),
                     QSize(560, 720), m_vm->draft(), [this] {
                         // The form must exist before it can be filled. The changed signal is
                         // connected only after filling, so that loading does not refresh the
                         // header and footer field by field; the single refreshState() at the end
                         // sets them.
                         buildForm();
                         loadFromModel();
                         connect(m_vm, &VehicleFormViewModel::changed, this, &VehicleFormSheet::refreshState);
                         refreshState();
                     },
                     SizeGrip::none);
}

VehicleFormSheet::~VehicleFormSheet() = default;

// The sections appear in the order of these calls. buildFooter() follows them because it registers
// their fields by pointer, and connectFields() is last because it needs the controls of all
// sections.
void VehicleFormSheet::buildForm()
{
    SheetFrame frame(this, QString(), QMargins(20, 16, 20, 16));
    // With no sideways scrolling, the content has to fit the sheet's width.
    frame.scroll()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QVBoxLayout *column = frame.column();
    column->setSpacing(6);
    buildHeader(column, frame.page());
    buildPhotoSection(column);
    buildIdentitySection(column);
    buildStatusSection(column);
    buildPurchaseSection(column);
    buildFooter(frame);
    connectFields();
}

// The badge, the vehicle's name and the motto.
void VehicleFormSheet::buildHeader(QVBoxLayout *column, QWidget *page)
{
    auto *headerRow = new QHBoxLayout;
    headerRow->setSpacing(14);
    headerRow->setContentsMargins(4, 4, 4, 4);
    auto *badge = new QLabel(page);
    badge->setPixmap(headerBadge(palette(), devicePixelRatioF()));
    badge->setFixedSize(46, 46);
    m_header = new ElidedLabel(page); // a long make or model is cut with "…", never widening the sheet
    QFont headline = m_header->font();
    headline.setWeight(QFont::DemiBold);
    // The size is relative to the label's own font, so it follows the user's setting: 10 points
    // become 11.
    headline.setPointSizeF(headline.pointSizeF() * 1.1);
    m_header->setFont(headline);
    QLabel *motto = secondaryLabel(QStringLiteral("Every mile. Every repair. One record."));
    auto *headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(2);
    headerTexts->addWidget(m_header);
    headerTexts->addWidget(motto);
    headerRow->addWidget(badge);
    // The texts take all the width the badge leaves, which is the room the elided name has before
    // it is cut.
    headerRow->addLayout(headerTexts, 1);
    column->addLayout(headerRow);
    column->addSpacing(6);
}

void VehicleFormSheet::buildPhotoSection(QVBoxLayout *column)
{
    QFormLayout *photoForm = addGroupedSection(column, QStringLiteral("Photo")).form;
    m_photo = new AttachmentPicker(QStringLiteral("Add vehicle photo"), false, 80);
    // The picker gets the same reporter that save() uses, so its errors and those of saving reach
    // the user in one way.
    m_photo->setErrorReporter(&m_errors);
    photoForm->addRow(m_photo);
}

void VehicleFormSheet::buildIdentitySection(QVBoxLayout *column)
{
    CarDatabase &db = VehicleFormViewModel::carDatabase();
    QFormLayout *identity = addGroupedSection(column, QStringLiteral("Identity")).form;
    m_make = new ComboField(QString(), db.makeNames(), QStringLiteral("Ford, BMW, Toyota…"));
    // Starts without suggestions, as they depend on the make. loadFromModel() fills them for the
    // stored make, and the make's handler in connectFields() replaces them when it changes.
    m_model = new ComboField(QString(), QStringList(), QStringLiteral("Focus, 3 Series…"));
    m_trim = plainField(QStringLiteral("LT, Sport, GTI…"));
    m_year = new IntegerField;
    // A year is not a quantity: without this, 2015 could be shown as 2,015.
    m_year->setGroupSeparatorShown(false);
    m_year->setRequired(true);
    m_year->setStepperShown(true);
    m_year->setFrame(false);
    m_engineCode = plainField(QStringLiteral("F14D4"));
    m_displacement = new IntegerField;
    // The limit comes from the shared value bounds rather than a number of its own. The field is
    // not marked as required, unlike the year and the two mileages.
    m_displacement->setMaximum(double(bounds::kMaxDisplacementCC));
    m_displacement->setFrame(false);
    auto *displacementRow = new QHBoxLayout;
    displacementRow->setSpacing(6);
    displacementRow->addWidget(m_displacement, 1);
    displacementRow->addWidget(secondaryLabel(QStringLiteral("cc")));
    m_vin = plainField(QStringLiteral("optional"));
    m_vin->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_plate = plainField(QStringLiteral("optional"));
    m_transmission = new QComboBox;
    // The handler for this combo turns the item data straight back into a Transmission, so items
    // must come from fillEnumCombo() with the same enum.
    fillEnumCombo<Transmission>(m_transmission);
    m_colour = new ComboField(QString(), db.colours(), QStringLiteral("Metallic Silver"));
    identity->addRow(QStringLiteral("Make"), m_make);
    identity->addRow(QStringLiteral("Model"), m_model);
    identity->addRow(QStringLiteral("Trim"), m_trim);
    identity->addRow(QStringLiteral("Year"), m_year);
    identity->addRow(QStringLiteral("Engine code"), m_engineCode);
    identity->addRow(QStringLiteral("Displacement"), displacementRow);
    identity->addRow(QStringLiteral("VIN"), m_vin);
    identity->addRow(QStringLiteral("Plate"), m_plate);
    identity->addRow(QStringLiteral("Transmission"), m_transmission);
    identity->addRow(QStringLiteral("Colour"), m_colour);
}

void VehicleFormSheet::buildStatusSection(QVBoxLayout *column)
{
    QFormLayout *status = addGroupedSection(column, QStringLiteral("Status")).form;
    m_mileage = new IntegerField;
    // The mileage at purchase uses the same upper limit; change both together.
    m_mileage->setMaximum(double(bounds::kMaxMileage));
    m_mileage->setRequired(true);
    m_mileage->setFrame(false);
    m_unit = new QComboBox;
    fillEnumCombo<MileageUnit>(m_unit);
    m_fuelType = new QComboBox;
    fillEnumCombo<FuelType>(m_fuelType);
    status->addRow(QStringLiteral("Mileage"), m_mileage);
    status->addRow(QStringLiteral("Unit"), m_unit);
    status->addRow(QStringLiteral("Fuel type"), m_fuelType);
}

void VehicleFormSheet::buildPurchaseSection(QVBoxLayout *column)
{
    QFormLayout *purchase =
        addGroupedSection(column, QStringLiteral("Purchase"),
                          QStringLiteral("Purchase details help calculate total ownership cost "
                                         "and depreciation."))
            .form;
    m_purchaseDate = new AutoAdvanceDateField;
    m_purchaseMileage = new IntegerField;
    m_purchaseMileage->setMaximum(double(bounds::kMaxMileage));
    m_purchaseMileage->setRequired(true);
    m_purchaseMileage->setFrame(false);
    m_price = new AmountField;
    m_price->setFrame(false);
    m_currency = new QComboBox;
    // The code is both the text and the data of an item. The handler reads the data, so the text
    // could change without touching what is stored.
    for (const QString &code : AppSettings::currencyCodes())
        m_currency->addItem(code, code);
    // The combo's width follows its items, including a code that is not in the list and comes in
    // with a stored vehicle; the price field takes the rest of the row.
    m_currency->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_currency->setAccessibleName(QStringLiteral("Currency"));
    auto *priceRow = new QHBoxLayout;
    priceRow->setSpacing(6);
    priceRow->addWidget(m_price, 1);
    priceRow->addWidget(m_currency, 0);
    purchase->addRow(QStringLiteral("Date"), m_purchaseDate);
    purchase->addRow(QStringLiteral("Mileage at purchase"), m_purchaseMileage);
    purchase->addRow(QStringLiteral("Price"), priceRow);
}

// Registers the entry fields with the footer under the names of their form rows. Combo fields are
// watched through their line edits. The plain combo boxes are left out, as they offer only fixed
// choices. A field added to the form needs a watch() call here as well, and a renamed row needs
// its new name here.
void VehicleFormSheet::buildFooter(SheetFrame &frame)
{
    m_footer = frame.finish(m_vm->editing() ? QStringLiteral("Done") : QStringLiteral("Save"));
    m_cancelButton = m_footer->cancelButton();
    m_saveButton = m_footer->confirmButton();
    const std::pair<TextField *, QString> texts[] = {
        {m_make->lineEdit(), QStringLiteral("Make")}, {m_model->lineEdit(), QStringLiteral("Model")},
        {m_trim, QStringLiteral("Trim")}, {m_engineCode, QStringLiteral("Engine code")},
        {m_vin, QStringLiteral("VIN")}, {m_plate, QStringLiteral("Plate")},
        {m_colour->lineEdit(), QStringLiteral("Colour")},
    };
    for (const auto &[field, name] : texts)
        m_footer->watch(field, name);
    m_footer->watch(m_year, QStringLiteral("Year"));
    m_footer->watch(m_displacement, QStringLiteral("Displacement"));
    m_footer->watch(m_mileage, QStringLiteral("Mileage"));
    m_footer->watch(m_purchaseDate, QStringLiteral("Date"));
    m_footer->watch(m_purchaseMileage, QStringLiteral("Mileage at purchase"));
    m_footer->watch(m_price, QStringLiteral("Price"));
    // The result of save() can be ignored here: after a failure the sheet simply stays open.
    connect(m_footer, &FormFooter::confirmed, this, [this] { save(); });
}

// Controls write to the view model as the user edits.
void VehicleFormSheet::connectFields()
{
    CarDatabase &db = VehicleFormViewModel::carDatabase();
    VehicleFormViewModel *vm = m_vm;
    // A new make also renews the suggestions for the model. The handler sets no model text itself,
    // so it does not choose a model for the user.
    connect(m_make, &ComboField::textChanged, vm, [vm, this, &db](const QString &text) {
        vm->setMake(text);
        m_model->setSuggestions(db.models(text));
    });
    connect(m_model, &ComboField::textChanged, vm, &VehicleFormViewModel::setModel);
    connect(m_colour, &ComboField::textChanged, vm, &VehicleFormViewModel::setColour);
    connect(m_trim, &QLineEdit::textEdited, vm, &VehicleFormViewModel::setTrim);
    connect(m_engineCode, &QLineEdit::textEdited, vm, &VehicleFormViewModel::setEngineCode);
    connect(m_vin, &QLineEdit::textEdited, vm, &VehicleFormViewModel::setVin);
    connect(m_plate, &QLineEdit::textEdited, vm, &VehicleFormViewModel::setRegistrationPlate);
    connect(m_year, &IntegerField::valueEdited, vm, &VehicleFormViewModel::setYear);
    connect(m_displacement, &IntegerField::valueEdited, vm,
            &VehicleFormViewModel::setEngineDisplacementCC);
    connect(m_mileage, &IntegerField::valueEdited, vm, &VehicleFormViewModel::setMileage);
    connect(m_purchaseMileage, &IntegerField::valueEdited, vm,
            &VehicleFormViewModel::setPurchaseMileage);
    connect(m_price, &AmountField::valueEdited, vm, &VehicleFormViewModel::setPurchasePrice);
    // The index is a list position; the stored value is the item's data, turned back into the
    // enum.
    connect(m_transmission, &QComboBox::activated, vm, [vm, this](int index) {
        vm->setTransmission(Transmission(m_transmission->itemData(index).toInt()));
    });
    connect(m_unit, &QComboBox::activated, vm, [vm, this](int index) {
        vm->setMileageUnit(MileageUnit(m_unit->itemData(index).toInt()));
    });
    connect(m_fuelType, &QComboBox::activated, vm, [vm, this](int index) {
        vm->setFuelType(FuelType(m_fuelType->itemData(index).toInt()));
    });
    connect(m_currency, &QComboBox::activated, vm, [vm, this](int index) {
        vm->setPurchaseCurrency(m_currency->itemData(index).toString());
        // The currency is read back from the view model, so the price field follows what the model
        // holds rather than what was clicked.
        m_price->setCurrency(vm->purchaseCurrency());
    });
    connect(m_purchaseDate, &AutoAdvanceDateField::dateChanged, vm,
            &VehicleFormViewModel::setPurchaseDate);
    // The handler fetches the picker's current data and passes it on whole, so the draft holds the
    // photo as the picker has it.
    connect(m_photo, &AttachmentPicker::dataChanged, vm,
            [vm, this] { vm->setPhotoData(m_photo->data()); });
}

// Copies the view model's values into the controls. Two orders matter: the model's suggestions are
// set for the stored make before its text, and the currency is set before the price. The year is
// left to updateYearRange(), which needs the range in place before the value.
void VehicleFormSheet::loadFromModel()
{
    const VehicleFormViewModel &vm = *m_vm;
    m_make->setText(vm.make());
    m_model->setSuggestions(VehicleFormViewModel::carDatabase().models(vm.make()));
    m_model->setText(vm.model());
    m_trim->setText(vm.trim());
    updateYearRange();
    m_engineCode->setText(vm.engineCode());
    m_displacement->setValue(vm.engineDisplacementCC());
    m_vin->setText(vm.vin());
    m_plate->setText(vm.registrationPlate());
    selectEnum(m_transmission, vm.transmission());
    m_colour->setText(vm.colour());
    m_mileage->setValue(vm.mileage());
    selectEnum(m_unit, vm.mileageUnit());
    selectEnum(m_fuelType, vm.fuelType());
    m_purchaseDate->setDate(vm.purchaseDate());
    m_purchaseMileage->setValue(vm.purchaseMileage());
    m_price->setCurrency(vm.purchaseCurrency()); // first: the price shows in its digits
    m_price->setValue(vm.purchasePrice());
    // A stored code that is not offered is shown and kept.
    showCurrency(m_currency, vm.purchaseCurrency());
    m_photo->setData(vm.photoData());
}

// Runs when the form is loaded and again on each show, because the upper limit moves with the
// year: a sheet loaded in 2025 allows years up to 2027, and when shown again in 2026 up to 2028.
void VehicleFormSheet::updateYearRange()
{
    // 1900 to two years ahead (read now, as the draft reads it); a typed year
    // outside is refused with its reason. A stored year outside stays visible
    // as it is (and keeps Save disabled) rather than being changed unseen.
    m_year->setRange(1900, currentYear() + 2);
    // While the field holds an entry it refuses, that entry is left for the user to correct;
    // setting the view model's year would overwrite it.
    if (m_year->isAcceptable())
        m_year->setValue(m_vm->year());
}

void VehicleFormSheet::showEvent(QShowEvent *event)
{
    // The range is brought up to date before the sheet appears. This uses m_year, so the form must
    // have been built before the first show.
    updateYearRange();
    QDialog::showEvent(event);
}

// The name comes from the draft, so the header follows the make and model as they are typed. While
// the draft gives no name, it falls back to the sheet's title.
QString VehicleFormSheet::headerTitle() const
{
    const QString name = m_vm->draft().displayName();
    if (!name.isEmpty())
        return name;
    return m_vm->editing() ? QStringLiteral("Edit Vehicle") : QStringLiteral("New Vehicle");
}

// Runs after each change the view model reports. The footer gets the verdict together with the
// draft's problem, both read at the same moment, so the two agree.
void VehicleFormSheet::refreshState()
{
    m_header->setFullText(headerTitle());
    m_footer->setDraftState(m_vm->isValid(), m_vm->draft().problem());
}

// Returns true only when the vehicle was stored and the sheet closed.
bool VehicleFormSheet::save()
{
    // Both checks are needed: isValid() judges the draft, while fieldsAcceptable() judges what the
    // fields show, which may include an entry that was refused.
    if (!m_vm->isValid() || !m_footer->fieldsAcceptable())
        return false;
    // A failure is reported and the store is back at its last saved state;
    // the form keeps every entry, so pressing Save again applies the change once.
    if (!m_errors.attempt(QStringLiteral("save vehicle"),
                          [&] { VehicleService::save(m_context, m_vm->editing(), m_vm->draft()); }))
        return false;
    // Reached only when attempt() reported success, so an accepted dialog means that the vehicle
    // was saved.
    accept();
    return true;
}

} // namespace dulvo
