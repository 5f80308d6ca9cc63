#pragma once

// What a stored field may hold, whatever the value comes from: typed into an
// editor, read from a file import, a backup archive or a companion, worked
// out by the app. The schema gives every field its bound (Schema.cpp); the
// store refuses a save that breaks one, naming the record and the field, and
// the archive and envelope readers refuse such a value the same way, so the
// app never writes what it would refuse to read back.
//
//   short texts   names, make, model, registration, VIN, part numbers,
//                 providers, stations, each listed job or code, and every
//                 other one-line text: at most 1,000 characters
//   long texts    notes and descriptions: at most 100,000 characters
//   adapter log   an OBD session's raw log: at most 1,000,000 characters
//   mileages      whole numbers from 0 to 9,999,999
//   litres        from 0 to 10,000
//   quantities    part quantities, stock and pack sizes: 0 to 1,000,000;
//                 a low-stock level: -1,000,000 to 1,000,000 (below 0: no alert)
//   labour hours  from 0 to 10,000
//   amounts       costs and prices: from 0 to 1,000,000,000,000
//   year          a vehicle's model year: 1900 to 2100
//   displacement  an engine's size: 0 to 30,000 cc
//   readings      a measured pressure or voltage: 0 to 4,000 whatever its
//                 unit (each kind and unit its own, readingRange); an
//                 ambient temperature: -60 to 60 °C
//   OBD values    module voltage 0 to 30 V, engine speed 0 to 20,000 rpm,
//                 coolant and intake temperature -40 to 215 °C (all an
//                 adapter reports), speed 0 to 400 km/h, engine load and
//                 throttle 0 to 100 %, barometric pressure 0 to 255 kPa
//   dates         of the years 1900 to 2100 in some time zone: from the
//                 start of 1 January 1900 at UTC+14 to the end of
//                 31 December 2100 at UTC-12, whatever the machine's zone,
//                 so what one zone accepted another restores and syncs
//                 (isAcceptedMoment); editors and imports judge the local
//                 day (DateRules.h), which always lies within
//   photos        a vehicle's photo: an image that decodes, of at most
//                 20 MiB and 32 million pixels (decoded at four bytes a
//                 pixel, that stays within the 128 MiB the image reader
//                 allows, so every photo taken can be shown whole)

#include "Models/Decimal.h"
#include "Models/Enums.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace dulvo {

class Record;
struct FieldSpec;
enum class RecordType : std::uint8_t;

namespace bounds {

inline constexpr qsizetype kShortText = 1000;
inline constexpr qsizetype kLongText = 100000;
inline constexpr qsizetype kLogText = 1000000;
inline constexpr qint64 kMaxMileage = 9999999;
inline constexpr double kMaxLitres = 10000;
inline constexpr double kMaxQuantity = 1000000;
inline constexpr double kMaxLabourHours = 10000;
inline constexpr qint64 kMaxAmount = 1000000000000;
inline constexpr qint64 kFirstYear = 1900;
inline constexpr qint64 kLastYear = 2100;
inline constexpr qint64 kMaxDisplacementCC = 30000;
inline constexpr qint64 kMaxPhotoBytes = qint64(20) << 20;
inline constexpr qint64 kMaxPhotoPixels = 32000000;

// A range of numbers a field takes, both ends included. The ends of a
// range of years are written as years are ("1900 to 2100"), ungrouped.
struct Range {
    double low;
    double high;
    bool years = false;
    bool contains(double v) const { return v >= low && v <= high; }
};

inline constexpr Range kMileage{0, double(kMaxMileage)};
inline constexpr Range kLitres{0, kMaxLitres};
inline constexpr Range kQuantity{0, kMaxQuantity};
inline constexpr Range kStockLevel{-kMaxQuantity, kMaxQuantity};
inline constexpr Range kLabourHours{0, kMaxLabourHours};
inline constexpr Range kAmount{0, double(kMaxAmount)};
inline constexpr Range kYear{double(kFirstYear), double(kLastYear), true};
inline constexpr Range kDisplacement{0, double(kMaxDisplacementCC)};
inline constexpr Range kReadingValue{0, 4000};
inline constexpr Range kAmbientC{-60, 60};
inline constexpr Range kModuleVoltage{0, 30};
inline constexpr Range kEngineSpeed{0, 20000};
inline constexpr Range kEngineTemperatureC{-40, 215};
inline constexpr Range kRoadSpeed{0, 400};
inline constexpr Range kPercent{0, 100};
inline constexpr Range kBarometricKPa{0, 255};

// Whether a stored moment is a date a field may hold: its local calendar day
// is of the years kFirstYear to kLastYear in some zone, from UTC-12 to
// UTC+14, i.e. it lies from kFirstMoment up to, not including, kEndMoment.
// The one rule for the save check, the archive and the envelope, in every
// zone alike; two comparisons, no time-zone work. (The editors and the
// importers take a local calendar day of those years, DateRules.h: every
// moment they make lies within.)
namespace detail {
// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
constexpr qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}
} // namespace detail
inline constexpr qint64 kFirstMoment = (detail::daysFromCivil(kFirstYear, 1, 1) * 86400 - 14 * 3600) * 1000;
inline constexpr qint64 kEndMoment = (detail::daysFromCivil(kLastYear + 1, 1, 1) * 86400 + 12 * 3600) * 1000;
constexpr bool isAcceptedMoment(qint64 msecsSinceEpoch)
{
    return msecsSinceEpoch >= kFirstMoment && msecsSinceEpoch < kEndMoment;
}

// What a diagnostic reading of `kind` in `unit` may measure: a tyre up to
// 100 psi (7 bar, 700 kPa), an air-conditioning port up to 600 psi (40 bar,
// 4,000 kPa), a battery up to 30 V. Always inside kReadingValue.
Range readingRange(DiagnosticReadingKind kind, DiagnosticUnit unit);
// Why a reading of `kind` in `unit` cannot measure `value` ("outside 0 to
// 100"); empty when it can or there is no value. The editor's rule and the
// store's, the archive's and the envelope's alike.
QString readingProblem(DiagnosticReadingKind kind, DiagnosticUnit unit, std::optional<double> value);

// What one stored field may hold: texts (and each text of a list) at most
// `textLimit` characters, numbers and amounts within `range` when there is
// one, a photo that passes photoProblem(). `label` names the field in
// messages ("Mileage").
struct FieldBound {
    qsizetype textLimit = kShortText;
    std::optional<Range> range;
    bool photo = false;
    const char *label = nullptr;
};

// "1,234,567": grouped as the user's locale groups digits (Clock::locale()),
// as the messages below write them.
QString groupedInteger(qint64 n);

// Why `text` is too long for a field taking `limit` characters
// ("longer than 1,000 characters"); empty when it fits.
QString lengthProblem(const QString &text, qsizetype limit);
// The same for the first text of `texts` that is too long.
QString lengthProblem(const QStringList &texts, qsizetype limit);
// Why `value` is outside `range` ("outside 0 to 9,999,999"); empty when
// inside. A value that is not finite is outside every range.
QString rangeProblem(double value, const Range &range);
QString rangeProblem(const Decimal &value, const Range &range);

// Why `bytes` cannot be a vehicle's photo (too large, not an image that
// decodes); empty when they can. What the photo picker takes passes.
QString photoProblem(const QByteArray &bytes);

// How a field is named in messages: its label, or its name in words
// ("purchaseMileage": "Purchase mileage").
QString fieldLabel(const FieldSpec &field);
// A name in words, capitals that run together kept as one ("purchaseMileage":
// "Purchase mileage", "vehicleSpeedKPH": "Vehicle speed KPH").
QString nameInWords(QStringView name);

// How a record is named in messages: its kind and what tells it apart, its
// name or title (a vehicle's make and model) when not blank, else its date as
// the app shows it ("fuel entry of 1 Mar 2025", "inventory item “Oil
// filter”"); the kind alone when it has neither.
QString recordName(const Record &record);
// The same from those parts, for a record read from a file.
QString recordName(RecordType type, const QString &title, std::optional<qint64> moment);

// The first field among `fields` (bits of the record's schema, all when
// ~0; links are not values and have no bound) whose value breaks its bound, as "fuel entry of 1 Mar 2025: Mileage:
// outside 0 to 9,999,999"; empty when every one keeps its bound. A
// diagnostic reading's value is also held to its kind and unit
// (readingProblem) when any of the three is among `fields`.
QString recordProblem(const Record &record, quint32 fields = ~quint32(0));
// Every field of `record` whose value breaks its bound, each named so.
QStringList recordProblems(const Record &record);

// recordProblem() for many records at once, as a save checks them: each
// field is read where the record keeps it.
class RecordCheck {
public:
    QString problem(const Record &record, quint32 fields = ~quint32(0)) const;
    // Every field that breaks its bound, each named as problem() names the
    // first, in the schema's order.
    QStringList problems(const Record &record, quint32 fields = ~quint32(0)) const;

private:
    bool keeps(const Record &record, int field, const FieldSpec &f) const;
    void collect(const Record &record, quint32 fields, QStringList &out, bool every) const;
};

} // namespace bounds
} // namespace dulvo
