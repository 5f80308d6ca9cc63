/*
 * Settles, for one OBD snapshot, whether a value comes from its decoded log or from its stored
 * field. The display functions start at decodedLog, which looks in a process-wide cache keyed by
 * the snapshot's id and decodes on a miss. The map is touched only with the mutex held, while
 * results leave as shared pointers to const and so outlive a clear.
 */
#include "Services/Diagnostics/ObdDisplayValues.h"

#include "Models/RecordTypes.h"

#include <QHash>
#include <QUuid>

#include <cmath>
#include <mutex>

namespace dulvo {

namespace {

struct CacheEntry {
    QString log; // shares the snapshot's text; compared before the entry is used
    std::shared_ptr<const ObdLogValues> values;
};

constexpr qsizetype kCacheLimit = 512;

std::mutex &cacheMutex()
{
    static std::mutex m;
    return m;
}

QHash<QUuid, CacheEntry> &cache()
{
    static QHash<QUuid, CacheEntry> c;
    return c;
}

// The cached QString keeps its buffer alive, so an equal address cannot be a freed block reused
// for another text.
bool sameText(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    // A text still shared with the cached copy cannot have changed.
    if (a.constData() == b.constData())
        return true;
    return a == b;
}

std::optional<double> finite(std::optional<double> v)
{
    if (v && !std::isfinite(*v))
        return std::nullopt;
    return v;
}

// A decoded 0 is still a value: 0 rpm in the log wins over a stored 850.
std::optional<double> pick(const std::optional<double> &decoded, std::optional<double> stored)
{
    return decoded ? decoded : finite(stored);
}

} // namespace

std::shared_ptr<const ObdLogValues> decodedLog(const OBDSession &session)
{
    static const auto kEmpty = std::make_shared<const ObdLogValues>();
    const QString log = session.rawLog();
    if (log.isEmpty())
        return kEmpty;
    const QUuid key = session.id();
    {
        std::lock_guard lock(cacheMutex());
        auto it = cache().constFind(key);
        if (it != cache().constEnd() && sameText(it->log, log))
            return it->values;
    }
    // Decoded with the mutex released, so a long log does not hold up other lookups. Two threads
    // may both miss and decode; the later insert replaces the earlier.
    auto values = std::make_shared<const ObdLogValues>(ELM327Parser::decode(log));
    std::lock_guard lock(cacheMutex());
    // The whole map goes at the limit: with 512 entries held, the next miss leaves just its own.
    if (cache().size() >= kCacheLimit)
        cache().clear();
    cache().insert(key, CacheEntry{log, values});
    return values;
}

void clearDecodedLogCache()
{
    std::lock_guard lock(cacheMutex());
    cache().clear();
}

ObdDisplayValues obdDisplayValues(const OBDSession &s)
{
    const auto d = decodedLog(s);
    ObdDisplayValues v;
    v.controlModuleVoltage = pick(d->controlModuleVoltage, s.controlModuleVoltage());
    v.rpm = pick(d->rpm, s.rpm());
    v.coolantTemperatureC = pick(d->coolantTemperatureC, s.coolantTemperatureC());
    v.intakeTemperatureC = pick(d->intakeTemperatureC, s.intakeTemperatureC());
    v.engineLoadPercent = pick(d->engineLoadPercent, s.engineLoadPercent());
    v.throttlePositionPercent = pick(d->throttlePositionPercent, s.throttlePositionPercent());
    v.vehicleSpeedKPH = pick(d->vehicleSpeedKPH, s.vehicleSpeedKPH());
    v.barometricPressureKPA = pick(d->barometricPressureKPA, s.barometricPressureKPA());
    v.vin = d->vin.isEmpty() ? s.vin() : d->vin;
    // An answer that lists no codes gives an empty list, even when the snapshot has stored ones.
    v.dtcCodes = d->hasTroubleCodeAnswer ? d->dtcCodes : s.dtcCodes();
    return v;
}

QString obdDisplayVIN(const OBDSession &s)
{
    const auto d = decodedLog(s);
    return d->vin.isEmpty() ? s.vin() : d->vin;
}
QStringList obdDisplayDTCCodes(const OBDSession &s)
{
    const auto d = decodedLog(s);
    return d->hasTroubleCodeAnswer ? d->dtcCodes : s.dtcCodes();
}

} // namespace dulvo
