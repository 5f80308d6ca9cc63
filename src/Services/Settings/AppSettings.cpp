/*
 * Loads the preferences into members and writes each change through to the defaults store. A
 * setter assigns its member first, then writeString() or writeBool() stores it, reloads the
 * scalars if the store refused, and signals. Garages take a separate path: storedGarages() decodes
 * them or builds one from the old single-garage keys, and writeGarages() refuses to overwrite a
 * value that was not fully read until keepUnreadableGaragesAside() has copied it.
 * m_unreadableGarages carries that pending copy between these methods.
 */
#include "Services/Settings/AppSettings.h"

#include "Platform/DefaultsStore.h"

#include <algorithm>

namespace dulvo {

namespace {

// The single-garage preferences of earlier versions, in the order they are
// read and removed.
constexpr QLatin1StringView kLegacyGarageKeys[] = {
    QLatin1StringView("settings.garage.name"),     QLatin1StringView("settings.garage.street"),
    QLatin1StringView("settings.garage.borough"),  QLatin1StringView("settings.garage.city"),
    QLatin1StringView("settings.garage.postCode"), QLatin1StringView("settings.garage.phone"),
    QLatin1StringView("settings.garage.email"),    QLatin1StringView("settings.garage.website"),
};

// A stored bool is taken as it is; a missing key or any other type is true.
bool storedSwitch(const DefaultsStore &defaults, QLatin1StringView key)
{
    return defaults.boolValue(key).value_or(true);
}

// A missing key and text that names no value of the enum both give the fallback, so a damaged
// preference never stops the load.
template <class E> E storedEnum(const DefaultsStore &defaults, QLatin1StringView key, E fallback)
{
    const std::optional<QString> text = defaults.string(key);
    return text ? enumFromRawOr<E>(*text, fallback) : fallback;
}

} // namespace

AppSettings::AppSettings(DefaultsStore &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults)
{
    loadScalars();
    // Besides returning the list, this sets m_unreadableGarages when something was lost, which the
    // check below relies on. The member must be assigned before writeGarages(), which encodes
    // m_garages.
    m_garages = storedGarages();
    // What could not be read goes into a file of its own; the readable
    // garages then take its place.
    if (m_unreadableGarages)
        writeGarages();
}

// Runs at construction and again after a refused write. It rereads the nine scalars together,
// since the write helpers know the key but not the member behind it, and it leaves the garages
// alone.
void AppSettings::loadScalars()
{
    const DefaultsStore &defaults = m_defaults;
    m_defaultCurrency = storedDefaultCurrency(defaults);
    // Only the exact raw value "kilometers" switches from miles.
    m_defaultMileageUnit = defaults.string(SettingsKey::defaultMileageUnit)
                                   == QLatin1StringView("kilometers")
                               ? MileageUnit::kilometers
                               : MileageUnit::miles;
    m_defaultFuelType = storedEnum(defaults, SettingsKey::defaultFuelType, FuelType::petrol);
    m_defaultInventoryUnit =
        storedEnum(defaults, SettingsKey::defaultInventoryUnit, InventoryUnit::piece);
    m_startupTab = storedStartupTab(defaults);
    m_showSplashAtLaunch = storedSwitch(defaults, SettingsKey::showSplashAtLaunch);
    m_showEstimatedMileageBadge = storedSwitch(defaults, SettingsKey::showEstimatedMileageBadge);
    m_fuelMileageInterpolationEnabled =
        storedSwitch(defaults, SettingsKey::fuelMileageInterpolationEnabled);
    m_automaticUpdateChecks = storedSwitch(defaults, SettingsKey::automaticUpdateChecks);
}

const QStringList &AppSettings::currencyCodes()
{
    // Serves as the filter for storedDefaultCurrency() too, so a code added here is also accepted
    // when read back.
    static const QStringList codes{QStringLiteral("GBP"), QStringLiteral("EUR"),
                                   QStringLiteral("USD")};
    return codes;
}

QString AppSettings::storedDefaultCurrency(const DefaultsStore &defaults)
{
    const std::optional<QString> code = defaults.string(SettingsKey::defaultCurrency);
    if (code && currencyCodes().contains(*code))
        return *code;
    return QStringLiteral("GBP");
}

DetailTab AppSettings::storedStartupTab(const DefaultsStore &defaults)
{
    return storedEnum(defaults, SettingsKey::startupTab, DetailTab::dashboard);
}

bool AppSettings::currentShowSplashAtLaunch()
{
    return storedSwitch(DefaultsStore::standard(), SettingsKey::showSplashAtLaunch);
}

QList<Garage> AppSettings::storedGarages()
{
    // Anything but a list of garages stored as data, in whatever form it was
    // stored, is unreadable.
    const QByteArray raw = m_defaults.rawJson(SettingsKey::garages);
    if (!raw.isEmpty() && m_defaults.typeOf(SettingsKey::garages) != DefaultsStore::Type::Data)
        m_unreadableGarages = raw;
    // With three stored elements of which one is unreadable, the raw text is remembered and the
    // two good garages are returned; the constructor then has the raw text copied aside and the
    // two stored. A valid empty list has an unreadable count of 0 and is returned as it is, so an
    // emptied book does not bring the old single garage back.
    if (const std::optional<QByteArray> bytes = m_defaults.data(SettingsKey::garages)) {
        const GarageListDecoding decoded = decodeGarages(*bytes);
        if (!decoded.complete())
            m_unreadableGarages = raw;
        // A list that lost some elements keeps the ones it could read; only a
        // list with nothing readable falls back to the old single garage.
        if (decoded.isArray && (decoded.unreadableCount == 0 || !decoded.garages.isEmpty()))
            return decoded.garages;
    }

    QStringList legacy;
    // Missing keys become empty strings, so the list has one entry per key and the fixed indices
    // below stay in range. Those indices follow the order of kLegacyGarageKeys: reordering the
    // keys would put values into the wrong fields.
    for (QLatin1StringView key : kLegacyGarageKeys)
        legacy.append(m_defaults.string(key).value_or(QString()));
    if (std::all_of(legacy.cbegin(), legacy.cend(), [](const QString &s) { return s.isEmpty(); }))
        return {};

    Garage g;
    g.name = legacy[0];
    g.street = legacy[1];
    g.borough = legacy[2];
    g.city = legacy[3];
    g.postCode = legacy[4];
    g.phone = legacy[5];
    g.email = legacy[6];
    g.website = legacy[7];
    // Set before the call because writeGarages() takes no argument and stores whatever m_garages
    // holds.
    m_garages = {g};
    writeGarages();
    for (QLatin1StringView key : kLegacyGarageKeys)
        m_defaults.remove(key);
    return m_garages;
}

// Returns true when nothing is left to protect, either because all was readable or because the
// copy now exists. On failure the raw text stays in m_unreadableGarages, so garagesUnsafe()
// remains true and the next write tries the copy again.
bool AppSettings::keepUnreadableGaragesAside()
{
    if (!m_unreadableGarages)
        return true;
    const QString path = m_defaults.keepAside(QStringLiteral("garages"), *m_unreadableGarages);
    if (path.isEmpty())
        return false;
    m_garagesKeptAside = path;
    m_unreadableGarages.reset();
    return true;
}

bool AppSettings::writeGarages()
{
    // The garages stay unwritten until what could not be read is safe.
    if (!keepUnreadableGaragesAside())
        return false;
    return m_defaults.setData(SettingsKey::garages, encodeGarages(m_garages));
}

void AppSettings::writeString(QLatin1StringView key, const QString &value)
{
    // The setter has already changed its member, so a refused write needs the reload to undo it.
    // The signal goes out in both cases, and after a refusal it brings views back to the stored
    // value.
    if (!m_defaults.setString(key, value))
        loadScalars(); // the write was cancelled: show what is stored
    emit settingsChanged(key);
}

void AppSettings::writeBool(QLatin1StringView key, bool value)
{
    if (!m_defaults.setBool(key, value))
        loadScalars();
    emit settingsChanged(key);
}

void AppSettings::setDefaultCurrency(const QString &code)
{
    // Stored as given; a code outside currencyCodes() reads back as "GBP".
    m_defaultCurrency = code;
    writeString(SettingsKey::defaultCurrency, code);
}

void AppSettings::setDefaultMileageUnit(MileageUnit unit)
{
    m_defaultMileageUnit = unit;
    writeString(SettingsKey::defaultMileageUnit, rawValue(unit));
}

void AppSettings::setDefaultFuelType(FuelType type)
{
    m_defaultFuelType = type;
    writeString(SettingsKey::defaultFuelType, rawValue(type));
}

void AppSettings::setDefaultInventoryUnit(InventoryUnit unit)
{
    m_defaultInventoryUnit = unit;
    writeString(SettingsKey::defaultInventoryUnit, rawValue(unit));
}

void AppSettings::setStartupTab(DetailTab tab)
{
    m_startupTab = tab;
    writeString(SettingsKey::startupTab, rawValue(tab));
}

void AppSettings::setShowSplashAtLaunch(bool on)
{
    m_showSplashAtLaunch = on;
    writeBool(SettingsKey::showSplashAtLaunch, on);
}

void AppSettings::setShowEstimatedMileageBadge(bool on)
{
    m_showEstimatedMileageBadge = on;
    writeBool(SettingsKey::showEstimatedMileageBadge, on);
}

void AppSettings::setFuelMileageInterpolationEnabled(bool on)
{
    m_fuelMileageInterpolationEnabled = on;
    writeBool(SettingsKey::fuelMileageInterpolationEnabled, on);
}

void AppSettings::setAutomaticUpdateChecks(bool on)
{
    m_automaticUpdateChecks = on;
    writeBool(SettingsKey::automaticUpdateChecks, on);
}

QString AppSettings::setGarages(const QList<Garage> &garages)
{
    // Checked before anything changes, so one refused garage leaves the whole book as it was. A
    // garage with a problem passes when an equal one is already in the book: adding a valid garage
    // beside it works, but editing it so that a problem remains returns the reason.
    for (const Garage &g : garages)
        if (QString problem = g.problem(); !problem.isEmpty() && !m_garages.contains(g))
            return problem;
    // writeGarages() encodes the member, so the new list goes in first and the old one is put back
    // if the copy aside or the write fails. The signal below then makes views show the restored
    // list.
    const QList<Garage> previous = m_garages;
    m_garages = garages;
    if (!writeGarages())
        m_garages = previous;
    emit settingsChanged(SettingsKey::garages);
    return {};
}

// Goes through the setters, so each value is written and signalled separately, and a listener can
// see a mix of old and new values in between. The values match the fallbacks used when loading, so
// a reset store and an empty one read the same; keep both in step.
void AppSettings::reset()
{
    setDefaultCurrency(QStringLiteral("GBP"));
    setDefaultMileageUnit(MileageUnit::miles);
    setDefaultFuelType(FuelType::petrol);
    setDefaultInventoryUnit(InventoryUnit::piece);
    setStartupTab(DetailTab::dashboard);
    setShowSplashAtLaunch(true);
    setShowEstimatedMileageBadge(true);
    setFuelMileageInterpolationEnabled(true);
    setAutomaticUpdateChecks(true);
}

// Leaves the startup tab and the four switches as the user set them, unlike reset().
void AppSettings::useUKDefaults()
{
    setDefaultCurrency(QStringLiteral("GBP"));
    setDefaultMileageUnit(MileageUnit::miles);
    setDefaultFuelType(FuelType::petrol);
    setDefaultInventoryUnit(InventoryUnit::piece);
}

void AppSettings::useItalyEuropeDefaults()
{
    // Must be one of currencyCodes(), or the next load would turn it back into "GBP".
    setDefaultCurrency(QStringLiteral("EUR"));
    setDefaultMileageUnit(MileageUnit::kilometers);
    setDefaultFuelType(FuelType::petrol);
    setDefaultInventoryUnit(InventoryUnit::liter);
}

} // namespace dulvo
