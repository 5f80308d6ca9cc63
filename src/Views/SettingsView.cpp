/*
 * Builds the settings sheet and keeps its controls and AppSettings in step in both directions. A
 * user's change goes straight to a setter, and each settingsChanged signal makes load() read every
 * value back into the controls. While load() runs, m_loading stops the check boxes from writing
 * those values back. The automatic-check setting has a second receiver, the UpdateController,
 * which gets it through passAutomaticChecksOn() when the sheet is shown, after a reset, and when
 * that setting changes while the sheet is visible.
 */
#include "Views/SettingsView.h"

#include "Models/EnumLabels.h"
#include "Platform/IconProvider.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/UpdateController.h"
#include "Views/CompanionsSection.h"
#include "Views/Components/Sheets/FormSheet.h"
#include "Views/DetailTabs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace dulvo {

namespace {

// Makes the small grey note under a section. The colour is a palette role rather than a fixed
// colour, so it follows the theme, and the size is relative to the default font: 10 pt becomes 9
// pt.
QLabel *footerLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * 0.9);
    label->setFont(f);
    label->setContentsMargins(4, 0, 4, 0);
    return label;
}

// Gives the General and Units sections the same form rules: fields take the spare width, and a
// label stays on the same line as its field.
QFormLayout *formIn(QGroupBox *box)
{
    auto *form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    return form;
}

// Row labels share one width so the controls line up across sections.
void addRow(QFormLayout *form, const QString &text, QWidget *field)
{
    auto *label = new QLabel(text, field->parentWidget());
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(170);
    form->addRow(label, field);
}

// Selects the entry whose data equals the enum value. The data must have been added as int, as the
// build functions do, for findData() to match; a value with no entry gives -1, which clears the
// selection.
template <class E> void selectData(QComboBox *combo, E value)
{
    combo->setCurrentIndex(combo->findData(static_cast<int>(value)));
}

} // namespace

// build() has to come first, because load() and settingChanged() use the controls without null
// checks.
SettingsView::SettingsView(AppSettings &settings, UpdateController *updates,
                           CompanionSyncController *companions, QWidget *parent)
    : Sheet(parent), m_settings(settings), m_updates(updates), m_companionSync(companions)
{
    setWindowTitle(tr("Settings"));
    setPreferredSize(QSize(520, 640));
    build();
    load();
    connect(&m_settings, &AppSettings::settingsChanged, this, &SettingsView::settingChanged);
}

// Stacks the sections in a scrolling page and puts the button row outside it, so "Done" stays in
// view while the page scrolls.
void SettingsView::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; setWidget() below hands it to the scroll area, which then owns it
    // and the sections inside.
    auto *page = new QWidget;
    auto *sections = new QVBoxLayout(page);
    sections->setContentsMargins(20, 16, 20, 16);
    sections->setSpacing(6);
    // The gap comes after the footer, so a note sits close to the box it belongs to and apart from
    // the next one.
    const auto addSection = [&](QGroupBox *box, QLabel *footer = nullptr) {
        sections->addWidget(box);
        if (footer)
            sections->addWidget(footer);
        sections->addSpacing(10);
    };

    addSection(buildPresetsSection(page));
    addSection(buildGeneralSection(page));
    addSection(buildUnitsSection(page));
    QGroupBox *fuel = buildFuelSection(page);
    addSection(fuel, footerLabel(tr("Interpolation still respects each vehicle's purchase mileage floor."), page));
    QGroupBox *updates = buildUpdatesSection(page);
    // The sentence about signatures holds only for a signature-checked feed.
    QLabel *updatesFooter = nullptr;
    if (m_updates && m_updates->feedIsVerified())
        updatesFooter = footerLabel(
            tr("Update information is verified with the public Ed25519 key built into DULVO."),
            page);
    addSection(updates, updatesFooter);
    // Without a controller m_companions stays null, and so does what companionsSection() returns.
    if (m_companionSync) {
        m_companions = new CompanionsSection(*m_companionSync, page);
        addSection(m_companions);
    }
    addSection(buildDataSection(page));
    sections->addStretch(1);

    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    auto *buttons = new QDialogButtonBox(this);
    buttons->setContentsMargins(20, 8, 20, 14);
    m_done = buttons->addButton(tr("Done"), QDialogButtonBox::AcceptRole);
    // This is the button Return presses. The other push buttons made in this file turn autoDefault
    // off, since in a dialog an autoDefault button takes over the default role while it has the
    // focus.
    m_done->setDefault(true);
    m_done->setAutoDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    outer->addWidget(buttons);
}

QGroupBox *SettingsView::buildPresetsSection(QWidget *page)
{
    auto *presets = new QGroupBox(tr("Regional Presets"), page);
    auto *presetRows = new QVBoxLayout(presets);
    m_italyEurope = new QPushButton(IconProvider::icon(QStringLiteral("globe.europe.africa.fill")),
                                    tr("Italy / Europe"), presets);
    m_unitedKingdom = new QPushButton(IconProvider::icon(QStringLiteral("globe")),
                                      tr("United Kingdom"), presets);
    for (QPushButton *b : {m_italyEurope, m_unitedKingdom}) {
        b->setAutoDefault(false);
        b->setStyleSheet(QStringLiteral("text-align: left; padding: 4px 8px;"));
        presetRows->addWidget(b);
    }
    // The presets change only the settings. The controls are not touched here; they follow when
    // settingsChanged leads to load().
    connect(m_italyEurope, &QPushButton::clicked, this, [this] { m_settings.useItalyEuropeDefaults(); });
    connect(m_unitedKingdom, &QPushButton::clicked, this, [this] { m_settings.useUKDefaults(); });
    return presets;
}

QGroupBox *SettingsView::buildGeneralSection(QWidget *page)
{
    auto *general = new QGroupBox(tr("General"), page);
    QFormLayout *generalForm = formIn(general);
    m_startupTab = new QComboBox(general);
    // Each entry carries its enum value as data, and the handler below reads that back instead of
    // the row number, so the order of the entries can change without changing what is stored.
    for (DetailTab tab : allCases<DetailTab>())
        m_startupTab->addItem(IconProvider::icon(icon(tab)), title(tab), static_cast<int>(tab));
    addRow(generalForm, tr("Start on"), m_startupTab);
    m_showSplash = new QCheckBox(tr("Show splash at start"), general);
    generalForm->addRow(m_showSplash);
    // The code is both the visible text and the data, so load() can find the entry by the stored
    // string.
    m_currency = new QComboBox(general);
    for (const QString &code : AppSettings::currencyCodes())
        m_currency->addItem(code, code);
    addRow(generalForm, tr("Default currency"), m_currency);
    // Combo boxes are wired to activated, which Qt emits only for a choice by the user. load() can
    // therefore set their index without setting off a write, and no m_loading test is needed.
    connect(m_startupTab, &QComboBox::activated, this, [this] {
        m_settings.setStartupTab(static_cast<DetailTab>(m_startupTab->currentData().toInt()));
    });
    // toggled, unlike activated, is also emitted when code calls setChecked(), so every check box
    // handler has to test m_loading first.
    connect(m_showSplash, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loading)
            m_settings.setShowSplashAtLaunch(on);
    });
    connect(m_currency, &QComboBox::activated, this,
            [this] { m_settings.setDefaultCurrency(m_currency->currentData().toString()); });
    return general;
}

QGroupBox *SettingsView::buildUnitsSection(QWidget *page)
{
    auto *units = new QGroupBox(tr("Units"), page);
    QFormLayout *unitsForm = formIn(units);
    m_mileageUnit = new QComboBox(units);
    for (MileageUnit unit : allCases<MileageUnit>())
        m_mileageUnit->addItem(label(unit), static_cast<int>(unit));
    addRow(unitsForm, tr("Mileage"), m_mileageUnit);
    m_fuelType = new QComboBox(units);
    for (FuelType type : allCases<FuelType>())
        m_fuelType->addItem(label(type), static_cast<int>(type));
    addRow(unitsForm, tr("Default fuel type"), m_fuelType);
    // A fixed text in place of a control: fuel volume is shown as litres, and no setting is read
    // or written for it.
    auto *volume = new QLabel(tr("Litres (L)"), units);
    volume->setTextFormat(Qt::PlainText);
    volume->setForegroundRole(QPalette::PlaceholderText);
    addRow(unitsForm, tr("Fuel volume"), volume);
    m_inventoryUnit = new QComboBox(units);
    for (InventoryUnit unit : allCases<InventoryUnit>())
        m_inventoryUnit->addItem(unitChoiceText(unit), static_cast<int>(unit));
    addRow(unitsForm, tr("Default inventory unit"), m_inventoryUnit);
    // As in the General section, the stored value comes from the entry's data and activated needs
    // no loading guard.
    connect(m_mileageUnit, &QComboBox::activated, this, [this] {
        m_settings.setDefaultMileageUnit(static_cast<MileageUnit>(m_mileageUnit->currentData().toInt()));
    });
    connect(m_fuelType, &QComboBox::activated, this, [this] {
        m_settings.setDefaultFuelType(static_cast<FuelType>(m_fuelType->currentData().toInt()));
    });
    connect(m_inventoryUnit, &QComboBox::activated, this, [this] {
        m_settings.setDefaultInventoryUnit(
            static_cast<InventoryUnit>(m_inventoryUnit->currentData().toInt()));
    });
    return units;
}

// The two check boxes are independent: switching interpolation off neither disables nor clears the
// marker option.
QGroupBox *SettingsView::buildFuelSection(QWidget *page)
{
    auto *fuel = new QGroupBox(tr("Fuel"), page);
    auto *fuelRows = new QVBoxLayout(fuel);
    m_interpolation = new QCheckBox(tr("Enable date-based mileage interpolation"), fuel);
    m_estimatedBadge = new QCheckBox(tr("Show estimated mileage marker"), fuel);
    fuelRows->addWidget(m_interpolation);
    fuelRows->addWidget(m_estimatedBadge);
    connect(m_interpolation, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loading)
            m_settings.setFuelMileageInterpolationEnabled(on);
    });
    connect(m_estimatedBadge, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loading)
            m_settings.setShowEstimatedMileageBadge(on);
    });
    return fuel;
}

QGroupBox *SettingsView::buildUpdatesSection(QWidget *page)
{
    auto *updatesBox = new QGroupBox(tr("Updates"), page);
    auto *updateRows = new QVBoxLayout(updatesBox);
    m_automaticUpdates = new QCheckBox(tr("Check automatically"), updatesBox);
    m_checkNow = new QPushButton(IconProvider::icon(QStringLiteral("arrow.triangle.2.circlepath")),
                                 tr("Check now"), updatesBox);
    m_checkNow->setAutoDefault(false);
    // Only the button depends on the controller. Without one, the check box can still be used and
    // still stores the setting.
    m_checkNow->setEnabled(m_updates != nullptr);
    updateRows->addWidget(m_automaticUpdates);
    updateRows->addWidget(m_checkNow, 0, Qt::AlignLeft);
    // Stores the setting and does not call the controller. That happens in settingChanged(), so a
    // change made elsewhere while the sheet is visible takes the same route.
    connect(m_automaticUpdates, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loading)
            m_settings.setAutomaticUpdateChecks(on);
    });
    connect(m_checkNow, &QPushButton::clicked, this, [this] {
        if (m_updates)
            m_updates->checkForUpdates();
    });
    return updatesBox;
}

QGroupBox *SettingsView::buildDataSection(QWidget *page)
{
    auto *data = new QGroupBox(tr("Data"), page);
    auto *dataRows = new QVBoxLayout(data);
    m_reset = new QPushButton(IconProvider::icon(QStringLiteral("arrow.counterclockwise")),
                              tr("Reset Settings"), data);
    m_reset->setAutoDefault(false);
    dataRows->addWidget(m_reset, 0, Qt::AlignLeft);
    // The value is handed on directly after the reset, so the controller gets it whichever key
    // settingsChanged carries.
    connect(m_reset, &QPushButton::clicked, this, [this] {
        m_settings.reset();
        passAutomaticChecksOn();
    });
    return data;
}

// Copies every setting into its control and writes none. The flag must cover all the setChecked()
// calls: with a box off and its setting on, setChecked(true) emits toggled(true) at once, and the
// handler would store the value again.
void SettingsView::load()
{
    m_loading = true;
    selectData(m_startupTab, m_settings.startupTab());
    m_showSplash->setChecked(m_settings.showSplashAtLaunch());
    // A stored currency that is not in the list leaves the box without a selection; the setting
    // itself keeps its value.
    m_currency->setCurrentIndex(m_currency->findData(m_settings.defaultCurrency()));
    selectData(m_mileageUnit, m_settings.defaultMileageUnit());
    selectData(m_fuelType, m_settings.defaultFuelType());
    selectData(m_inventoryUnit, m_settings.defaultInventoryUnit());
    m_interpolation->setChecked(m_settings.fuelMileageInterpolationEnabled());
    m_estimatedBadge->setChecked(m_settings.showEstimatedMileageBadge());
    m_automaticUpdates->setChecked(m_settings.automaticUpdateChecks());
    m_loading = false;
}

// Reloads all controls whatever the key, so one change signal is enough to bring the whole sheet
// up to date. While the sheet is hidden the controls still follow, but the controller is left
// alone until showEvent() passes the current value on.
void SettingsView::settingChanged(const QString &key)
{
    load();
    if (key == SettingsKey::automaticUpdateChecks && isVisible())
        passAutomaticChecksOn();
}

// Sends the stored value rather than the state of the check box, and does nothing without a
// controller.
void SettingsView::passAutomaticChecksOn()
{
    if (m_updates)
        m_updates->setAutomaticallyChecksForUpdates(m_settings.automaticUpdateChecks());
}

// Reads the settings again on each show and brings the controller up to date with changes made
// while the sheet was hidden.
void SettingsView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    load();
    passAutomaticChecksOn();
}

} // namespace dulvo
