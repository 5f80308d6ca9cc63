#include "Views/Vehicles/VehicleText.h"

#include "Models/Records.h"
#include "Platform/Clock.h"

#include <QStringList>

#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <memory>

namespace dulvo::vehicletext {

QString mileage(qint64 value, MileageUnit unit)
{
    const QString number = Clock::locale().toString(value);
    return number + (unit == MileageUnit::miles ? QStringLiteral(" mi") : QStringLiteral(" km"));
}

QString year(qint64 value) { return QString::number(value); }

QString title(const Vehicle &vehicle) { return vehicle.make() + u' ' + vehicle.model(); }

QString listCaption(const Vehicle &vehicle)
{
    return year(vehicle.year()) + QStringLiteral(" \u00B7 ")
         + mileage(vehicle.mileage(), vehicle.mileageUnit());
}

QString bannerSubtitle(const Vehicle &vehicle)
{
    QStringList parts;
    if (!vehicle.trim().isEmpty())
        parts << vehicle.trim();
    parts << year(vehicle.year());
    const QString displacement = vehicle.displacementLabel();
    if (!displacement.isEmpty())
        parts << displacement;
    parts << mileage(vehicle.mileage(), vehicle.mileageUnit());
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString label(Transmission transmission)
{
    switch (transmission) {
    case Transmission::manual: return QStringLiteral("Manual");
    case Transmission::automatic: return QStringLiteral("Automatic");
    case Transmission::cvt: return QStringLiteral("CVT");
    case Transmission::dct: return QStringLiteral("Dual-Clutch");
    case Transmission::semiAutomatic: return QStringLiteral("Semi-automatic");
    case Transmission::unknown: break;
    }
    return QStringLiteral("Unknown");
}

QString label(FuelType fuel)
{
    switch (fuel) {
    case FuelType::petrol: return QStringLiteral("Petrol");
    case FuelType::diesel: return QStringLiteral("Diesel");
    case FuelType::hybrid: return QStringLiteral("Hybrid");
    case FuelType::electric: return QStringLiteral("Electric");
    case FuelType::lpg: return QStringLiteral("LPG");
    case FuelType::cng: break;
    }
    return QStringLiteral("CNG");
}

QString label(MileageUnit unit)
{
    return unit == MileageUnit::miles ? QStringLiteral("Miles") : QStringLiteral("Kilometers");
}

QString abbreviatedDate(const QDateTime &when)
{
    const QDate day = Clock::localDate(when);
    if (!day.isValid())
        return QString();
    // Format the local calendar day as noon UTC in a UTC formatter, so the
    // day shown never shifts with ICU's own idea of the time zone.
    const QByteArray localeId = Clock::locale().name().toUtf8();
    static const UChar utc[] = {u'U', u'T', u'C', 0};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UDateFormat, void (*)(UDateFormat *)> fmt(
        udat_open(UDAT_NONE, UDAT_MEDIUM, localeId.constData(), utc, 3, nullptr, 0, &status),
        udat_close);
    const double ms = double(QDateTime(day, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
    if (U_SUCCESS(status) && fmt) {
        UChar buffer[128];
        const int32_t n = udat_format(fmt.get(), ms, buffer, 128, nullptr, &status);
        if (U_SUCCESS(status) && n > 0 && n < 128)
            return QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), n);
    }
    return Clock::locale().toString(day, QLocale::ShortFormat);
}

} // namespace dulvo::vehicletext
