#pragma once

// The settings sheet: regional presets, the start-up section and splash, the
// defaults for new records, the fuel-log options, update checks, the
// admitted companions and a reset.
// Every control writes straight through to AppSettings; there is no Apply or
// Cancel, and "Done" (or Return) only closes the sheet.

#include "Views/Components/Sheets/Sheet.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace dulvo {

class AppSettings;
class CompanionSyncController;
class CompanionsSection;
class UpdateController;

class SettingsView : public Sheet {
    Q_OBJECT
public:
    // `updates` may be null; the update controls are then inert. Without
    // `companions` there is no Companions section.
    SettingsView(AppSettings &settings, UpdateController *updates,
                 CompanionSyncController *companions = nullptr, QWidget *parent = nullptr);

    // The controls, for the window and for tests.
    QComboBox *startupTabPicker() const { return m_startupTab; }
    QCheckBox *showSplashToggle() const { return m_showSplash; }
    QComboBox *currencyPicker() const { return m_currency; }
    QComboBox *mileageUnitPicker() const { return m_mileageUnit; }
    QComboBox *fuelTypePicker() const { return m_fuelType; }
    QComboBox *inventoryUnitPicker() const { return m_inventoryUnit; }
    QCheckBox *interpolationToggle() const { return m_interpolation; }
    QCheckBox *estimatedBadgeToggle() const { return m_estimatedBadge; }
    QCheckBox *automaticUpdatesToggle() const { return m_automaticUpdates; }
    QPushButton *italyEuropeButton() const { return m_italyEurope; }
    QPushButton *unitedKingdomButton() const { return m_unitedKingdom; }
    QPushButton *checkNowButton() const { return m_checkNow; }
    QPushButton *resetButton() const { return m_reset; }
    CompanionsSection *companionsSection() const { return m_companions; }
    QPushButton *doneButton() const { return m_done; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build(); // a section at a time
    QGroupBox *buildPresetsSection(QWidget *page);
    QGroupBox *buildGeneralSection(QWidget *page);
    QGroupBox *buildUnitsSection(QWidget *page);
    QGroupBox *buildFuelSection(QWidget *page);
    QGroupBox *buildUpdatesSection(QWidget *page);
    QGroupBox *buildDataSection(QWidget *page);
    void load();
    void settingChanged(const QString &key);
    void passAutomaticChecksOn();

    AppSettings &m_settings;
    UpdateController *m_updates;
    CompanionSyncController *m_companionSync;
    bool m_loading = false;

    QPushButton *m_italyEurope = nullptr;
    QPushButton *m_unitedKingdom = nullptr;
    QComboBox *m_startupTab = nullptr;
    QCheckBox *m_showSplash = nullptr;
    QComboBox *m_currency = nullptr;
    QComboBox *m_mileageUnit = nullptr;
    QComboBox *m_fuelType = nullptr;
    QComboBox *m_inventoryUnit = nullptr;
    QCheckBox *m_interpolation = nullptr;
    QCheckBox *m_estimatedBadge = nullptr;
    QCheckBox *m_automaticUpdates = nullptr;
    QPushButton *m_checkNow = nullptr;
    QPushButton *m_reset = nullptr;
    CompanionsSection *m_companions = nullptr;
    QPushButton *m_done = nullptr;
};

} // namespace dulvo
