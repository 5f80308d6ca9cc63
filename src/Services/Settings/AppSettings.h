#pragma once

// The application's preferences. One object per process, built on a typed
// defaults store; it reads every preference once at construction and from
// then on is the source of truth: each setter writes its value straight
// through to the store (also when it is unchanged) and emits
// settingsChanged(key) so views refresh. When the store cancels a write, the
// preference keeps its stored value (the store reports the failure).

#include "Models/Enums.h"
#include "Services/Settings/DetailTab.h"
#include "Services/Garages/Garage.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace dulvo {

class DefaultsStore;

namespace SettingsKey {
inline constexpr QLatin1StringView defaultCurrency{"settings.defaultCurrency"};
inline constexpr QLatin1StringView defaultMileageUnit{"settings.defaultMileageUnit"};
inline constexpr QLatin1StringView defaultFuelType{"settings.defaultFuelType"};
inline constexpr QLatin1StringView defaultInventoryUnit{"settings.defaultInventoryUnit"};
inline constexpr QLatin1StringView startupTab{"settings.startupTab"};
inline constexpr QLatin1StringView showSplashAtLaunch{"settings.showSplashAtLaunch"};
inline constexpr QLatin1StringView showEstimatedMileageBadge{"settings.showEstimatedMileageBadge"};
inline constexpr QLatin1StringView fuelMileageInterpolationEnabled{
    "settings.fuelMileageInterpolationEnabled"};
inline constexpr QLatin1StringView automaticUpdateChecks{"settings.automaticUpdateChecks"};
inline constexpr QLatin1StringView garages{"settings.garages"};
} // namespace SettingsKey

class AppSettings : public QObject {
    Q_OBJECT
public:
    // Reads every preference from `defaults`. Writes nothing, except the
    // one-time move of the old single-garage keys into the garages list, and
    // garages that could not be read in full (below).
    explicit AppSettings(DefaultsStore &defaults, QObject *parent = nullptr);

    DefaultsStore &defaults() const { return m_defaults; }

    QString defaultCurrency() const { return m_defaultCurrency; }
    void setDefaultCurrency(const QString &code);

    MileageUnit defaultMileageUnit() const { return m_defaultMileageUnit; }
    void setDefaultMileageUnit(MileageUnit unit);

    FuelType defaultFuelType() const { return m_defaultFuelType; }
    void setDefaultFuelType(FuelType type);

    InventoryUnit defaultInventoryUnit() const { return m_defaultInventoryUnit; }
    void setDefaultInventoryUnit(InventoryUnit unit);

    DetailTab startupTab() const { return m_startupTab; }
    void setStartupTab(DetailTab tab);

    bool showSplashAtLaunch() const { return m_showSplashAtLaunch; }
    void setShowSplashAtLaunch(bool on);

    bool showEstimatedMileageBadge() const { return m_showEstimatedMileageBadge; }
    void setShowEstimatedMileageBadge(bool on);

    bool fuelMileageInterpolationEnabled() const { return m_fuelMileageInterpolationEnabled; }
    void setFuelMileageInterpolationEnabled(bool on);

    bool automaticUpdateChecks() const { return m_automaticUpdateChecks; }
    void setAutomaticUpdateChecks(bool on);

    // The garages book, in its own order. Every change rewrites the whole list.
    // A garage added or changed must keep the bound a backup's reader
    // applies (Garage::problem()): otherwise nothing is written and the
    // reason, naming the garage and the field, is returned (empty once
    // written). A garage kept unchanged from an earlier version's file is
    // not refused here; Export Backup names it.
    const QList<Garage> &garages() const { return m_garages; }
    QString setGarages(const QList<Garage> &garages);

    // A stored garages value that could not be read in full (another type, a
    // form this build cannot read, elements that are no garage) is copied as
    // it was stored, its JSON text, into a file of its own beside the
    // preferences (DefaultsStore::keepAside); the garages that could be read
    // are then stored in its place, so the next start has nothing to report.
    // Until the copy is made, the stored value is never overwritten.
    // Where the copy was put at construction; empty when none was needed.
    QString garagesKeptAside() const { return m_garagesKeptAside; }
    // Garages could not be read and their copy could not be made yet.
    bool garagesUnsafe() const { return m_unreadableGarages.has_value(); }

    // The nine scalar preferences back to their defaults; garages stay.
    void reset();
    // Regional presets: currency, mileage unit, fuel type, inventory unit.
    void useUKDefaults();
    void useItalyEuropeDefaults();

    // The currency codes offered, and the only ones a stored default may hold.
    static const QStringList &currencyCodes();

    // Readers for code without an AppSettings object.
    static QString storedDefaultCurrency(const DefaultsStore &defaults);
    static DetailTab storedStartupTab(const DefaultsStore &defaults);
    // From DefaultsStore::standard(): true unless a stored bool says false.
    static bool currentShowSplashAtLaunch();

signals:
    // One of the SettingsKey keys was assigned.
    void settingsChanged(const QString &key);

private:
    void loadScalars();
    QList<Garage> storedGarages();
    bool keepUnreadableGaragesAside();
    bool writeGarages();
    void writeString(QLatin1StringView key, const QString &value);
    void writeBool(QLatin1StringView key, bool value);

    DefaultsStore &m_defaults;
    QString m_defaultCurrency;
    MileageUnit m_defaultMileageUnit = MileageUnit::miles;
    FuelType m_defaultFuelType = FuelType::petrol;
    InventoryUnit m_defaultInventoryUnit = InventoryUnit::piece;
    DetailTab m_startupTab = DetailTab::dashboard;
    bool m_showSplashAtLaunch = true;
    bool m_showEstimatedMileageBadge = true;
    bool m_fuelMileageInterpolationEnabled = true;
    bool m_automaticUpdateChecks = true;
    QList<Garage> m_garages;
    // The stored garages' JSON text while it could not be read in full and
    // is not yet kept aside.
    std::optional<QByteArray> m_unreadableGarages;
    QString m_garagesKeptAside;
};

} // namespace dulvo
