/*
 * Judges stored values against the bounds their schema gives them and words each refusal; an empty
 * string means the value is accepted. RecordCheck::collect() drives a record's check: it walks the
 * fields boundedFields() lists for the type, lets keeps() judge each in place, and fetches the
 * value for valueProblem() only when keeps() answers false. Most of the functions above it turn
 * one value, field or record into a piece of the message, which collect() joins as record, field
 * and reason. A diagnostic reading is judged once more at the end, since its limit depends on its
 * kind and unit together.
 */
#include "Models/FieldBounds.h"

#include "Models/RecordBase.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/DateText.h"

#include <QBuffer>
#include <QDateTime>
#include <QImageReader>
#include <QLocale>
#include <QTimeZone>

#include <array>
#include <cmath>
#include <cstring>

namespace dulvo::bounds {

// Changing kFirstYear, kLastYear or the day arithmetic in the header stops the build here until
// these two literals are worked out again.
static_assert(kFirstMoment == -2209039200000); // 1899-12-31T10:00:00Z: 1 January 1900 at UTC+14
static_assert(kEndMoment == 4134024000000);    // 2101-01-01T12:00:00Z: 1 January 2101 at UTC-12

namespace {

QString rangeText(const Range &range);

QString numberText(double v)
{
    // Below 9e15 a double holds every whole number exactly and the cast to qint64 cannot overflow.
    // Anything else is written with 17 significant digits, enough to tell any two doubles apart,
    // so 0.1 reads 0.10000000000000001.
    if (std::isfinite(v) && std::abs(v) < 9e15 && v == std::trunc(v))
        return groupedInteger(qint64(v));
    return QString::number(v, 'g', 17);
}

QString dateProblem(qint64 msecs)
{
    if (isAcceptedMoment(msecs))
        return {};
    if (msecs == Clock::kNoMoment)
        return QStringLiteral("not a date");
    return QStringLiteral("a date outside the years %1 to %2").arg(kFirstYear).arg(kLastYear);
}

// Why `v` breaks the bound of `f`; empty when it keeps it.
QString valueProblem(const FieldSpec &f, const Value &v)
{
    // The type the variant holds picks the test, not the field's kind, so a value of a type not
    // tested below gets the empty answer at the end.
    const FieldBound &b = f.bound;
    if (const auto *text = std::get_if<QString>(&v))
        return lengthProblem(*text, b.textLimit);
    if (const auto *texts = std::get_if<QStringList>(&v))
        return lengthProblem(*texts, b.textLimit);
    if (const auto *bytes = std::get_if<QByteArray>(&v))
        return b.photo && !bytes->isEmpty() ? photoProblem(*bytes) : QString(); // "" is no photo
    if (const auto *d = std::get_if<double>(&v)) {
        // Tested before the range because a field without a range must refuse NaN and infinity
        // too.
        if (!std::isfinite(*d))
            return QStringLiteral("not a number");
        return b.range ? rangeProblem(*d, *b.range) : QString();
    }
    if (const auto *amount = std::get_if<Decimal>(&v))
        return b.range ? rangeProblem(*amount, *b.range) : QString();
    // Dates and plain integers both arrive as qint64, so here the field's kind has to tell them
    // apart.
    if (const auto *n = std::get_if<qint64>(&v)) {
        if (f.kind == FieldKind::DateTime || f.kind == FieldKind::OptDateTime)
            return dateProblem(*n);
        if (f.kind == FieldKind::Int || f.kind == FieldKind::OptInt)
            return b.range ? rangeProblem(double(*n), *b.range) : QString();
    }
    return {};
}

QString rangeText(const Range &range)
{
    if (range.years)
        return QStringLiteral("outside %1 to %2").arg(qint64(range.low)).arg(qint64(range.high));
    return QStringLiteral("outside %1 to %2").arg(numberText(range.low), numberText(range.high));
}

// Gives the index of the first field called `name`, or -1 when the type has none; callers must
// test for -1 before using it as an index.
int fieldNamed(const TypeSpec &s, const char *name)
{
    for (std::size_t i = 0; i < s.fields.size(); ++i)
        if (std::strcmp(s.fields[i].name, name) == 0)
            return int(i);
    return -1;
}

QString quotedShort(QString text)
{
    // Line breaks and runs of spaces become single spaces, which keeps a message on one line. A
    // text of 41 characters is then cut to 39 plus the ellipsis, 40 in all.
    text = text.simplified();
    if (text.size() > 40)
        text = text.left(39) + QChar(0x2026);
    return QChar(0x201C) + text + QChar(0x201D);
}

} // namespace

Range readingRange(DiagnosticReadingKind kind, DiagnosticUnit unit)
{
    // Tyre pressure alone has narrower limits; any other kind measured in a pressure unit gets the
    // wider range.
    const bool tyre = kind == DiagnosticReadingKind::tirePressure;
    switch (unit) {
    case DiagnosticUnit::psi: return tyre ? Range{0, 100} : Range{0, 600};
    case DiagnosticUnit::bar: return tyre ? Range{0, 7} : Range{0, 40};
    case DiagnosticUnit::kPa: return tyre ? Range{0, 700} : Range{0, 4000};
    case DiagnosticUnit::volts: return kModuleVoltage;
    case DiagnosticUnit::none: break;
    }
    // Reached for a reading without a unit, which is held only to the widest range.
    return kReadingValue;
}

QString readingProblem(DiagnosticReadingKind kind, DiagnosticUnit unit, std::optional<double> value)
{
    return value ? rangeProblem(*value, readingRange(kind, unit)) : QString();
}

QString groupedInteger(qint64 n)
{
    QLocale locale = Clock::locale();
    // The locale's options may ask for digits without separators; that flag is cleared on this
    // copy alone, so the messages stay grouped.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(n);
}

QString lengthProblem(const QString &text, qsizetype limit)
{
    // size() counts UTF-16 units, so a character outside the basic plane, such as an emoji, uses
    // two of the limit.
    if (text.size() <= limit)
        return {};
    return QStringLiteral("longer than %1 characters").arg(groupedInteger(limit));
}

QString lengthProblem(const QStringList &texts, qsizetype limit)
{
    for (const QString &t : texts)
        if (t.size() > limit)
            return lengthProblem(t, limit);
    return {};
}

QString rangeProblem(double value, const Range &range)
{
    if (range.contains(value))
        return {};
    return rangeText(range);
}

// Compares as Decimals, so an excess too small for a double is still seen. The ends are cut to
// whole numbers on the way: a range ending at 0.5 would be judged as ending at 0.
QString rangeProblem(const Decimal &value, const Range &range)
{
    // The ends are whole numbers well inside a Decimal's digits.
    if (!(value < Decimal(qint64(range.low))) && !(Decimal(qint64(range.high)) < value))
        return {};
    return rangeText(range);
}

// The tests run from cheap to costly: byte count, then the dimensions, then a decode. The pixel
// limit has to come before read(), so that a small file claiming huge dimensions is turned away
// undecoded.
QString photoProblem(const QByteArray &bytes)
{
    if (bytes.size() > kMaxPhotoBytes)
        return QStringLiteral("a photo larger than %1 MiB").arg(groupedInteger(kMaxPhotoBytes >> 20));
    // QBuffer wants a non-const array; opened read-only, it leaves the shared data undetached.
    QByteArray copy = bytes; // shared, not copied
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return QStringLiteral("not an image");
    // Multiplied as qint64, since 100,000 by 100,000 is 10,000,000,000 and would overflow an int.
    if (qint64(size.width()) * size.height() > kMaxPhotoPixels)
        return QStringLiteral("a photo of more than %1 pixels").arg(groupedInteger(kMaxPhotoPixels));
    // Decoded small: as sure a test as the whole picture, at a fraction of the cost.
    reader.setScaledSize(size.scaled(64, 64, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    // A picture of 10,000 by 100 scales to 64 by 0, which expandedTo() above raises to 64 by 1. A
    // null image here means the dimensions could be read but the picture could not.
    if (reader.read().isNull())
        return QStringLiteral("not an image that can be shown");
    return {};
}

QString fieldLabel(const FieldSpec &field)
{
    if (field.bound.label)
        return QString::fromLatin1(field.bound.label);
    return nameInWords(QString::fromLatin1(field.name));
}

QString nameInWords(QStringView name)
{
    QString words;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar ch = name[i];
        const bool afterCapital = i > 0 && name[i - 1].isUpper();
        // A capital keeps its case when it starts a run or ends the name: "planB" gives "Plan B",
        // while the S of "vehicleSpeedKPH" is lowered. A run is not split from a word after it, so
        // "obdVINCode" gives "Obd VINCode".
        const bool beforeCapital = i + 1 < name.size() && name[i + 1].isUpper();
        if (words.isEmpty())
            words += ch.toUpper();
        else if (ch.isUpper() && afterCapital)
            words += ch; // "KPH"
        else if (ch.isUpper())
            words += QLatin1Char(' ') + (beforeCapital || i + 1 == name.size() ? ch : ch.toLower());
        else
            words += ch;
    }
    return words;
}

QString recordName(RecordType type, const QString &title, std::optional<qint64> moment)
{
    const QString kind = QString::fromLatin1(typeSpec(type).kind);
    if (!title.trimmed().isEmpty())
        return kind + QLatin1Char(' ') + quotedShort(title);
    // Zero is a real moment, in 1970; only an absent one leaves the kind standing alone.
    if (moment)
        return kind + QStringLiteral(" of ")
               + abbreviatedDate(QDateTime::fromMSecsSinceEpoch(*moment, Qt::UTC));
    return kind;
}

QString recordName(const Record &record)
{
    const TypeSpec &s = record.schema();
    QString title;
    for (const char *key : {"name", "title"}) {
        // The second key is read only while the first has given nothing but blanks.
        if (const int f = fieldNamed(s, key); f >= 0 && title.trimmed().isEmpty()) {
            const Value v = record.rawValue(f);
            if (const auto *text = std::get_if<QString>(&v))
                title = *text;
        }
    }
    // Make and model replace whatever the loop found. The Vehicle schema must keep both as text
    // fields: the indexes are not tested, and std::get throws on another type. Two empty texts
    // give a single space, which counts as blank, so the name falls back to the date.
    if (record.recordType() == RecordType::Vehicle) {
        const Value make = record.rawValue(fieldNamed(s, "make"));
        const Value model = record.rawValue(fieldNamed(s, "model"));
        title = std::get<QString>(make) + QLatin1Char(' ') + std::get<QString>(model);
    }
    std::optional<qint64> moment;
    for (const char *key : {"date", "startDate"}) {
        if (const int f = fieldNamed(s, key); f >= 0 && !moment) {
            const Value v = record.rawValue(f);
            // An unset "date" is passed over, so "startDate" can still supply the day.
            if (const auto *ms = std::get_if<qint64>(&v); ms && *ms != Clock::kNoMoment)
                moment = *ms;
        }
    }
    return recordName(record.recordType(), title, moment);
}

QString recordProblem(const Record &record, quint32 fields) { return RecordCheck().problem(record, fields); }

QStringList recordProblems(const Record &record) { return RecordCheck().problems(record); }

namespace {

// 10^n as a 128-bit integer, n from 0 to 30.
__extension__ typedef __int128 Int128;
Int128 powerOfTen(int n)
{
    Int128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Whether coefficient * 10^exponent lies in [low, high] (whole numbers);
// nothing when the parts are too far apart to say cheaply.
std::optional<bool> partsWithin(long long coefficient, int exponent, double low, double high)
{
    // These limits keep the products below inside 128 bits: a coefficient under 9.3e18 times 10^18
    // stays under 1e37, and an end of 1e15 times 10^20 is 1e35, against a maximum near 1.7e38.
    if (exponent > 18 || exponent < -20 || std::abs(low) > 1e15 || std::abs(high) > 1e15)
        return std::nullopt;
    const Int128 lo = Int128(qint64(low)), hi = Int128(qint64(high));
    if (exponent >= 0) {
        const Int128 v = Int128(coefficient) * powerOfTen(exponent);
        return v >= lo && v <= hi;
    }
    // The ends are scaled up instead of the value down, so no fraction is lost. For 123.45 against
    // 0 to 100, coefficient 12345 and exponent -2 give scale 100, and 12345 > 10000 puts it
    // outside.
    const Int128 scale = powerOfTen(-exponent);
    const Int128 c = coefficient;
    return c >= lo * scale && c <= hi * scale;
}

// The fields of each type a value can break the bound of, in the schema's
// order: no link, no field of a kind without a bound (keeps() finds them
// kept), no attachment that may be any file (a receipt, a document). A save
// checks these alone.
const std::vector<int> &boundedFields(RecordType type)
{
    // Built once, at the first call, and shared by all later ones. Record types serve as indexes,
    // so their values must run from 0 to kRecordTypeCount - 1.
    static const std::array<std::vector<int>, kRecordTypeCount> fields = [] {
        std::array<std::vector<int>, kRecordTypeCount> out;
        for (int t = 0; t < kRecordTypeCount; ++t) {
            const TypeSpec &s = typeSpec(RecordType(t));
            for (std::size_t i = 0; i < s.fields.size(); ++i) {
                // `continue` drops the field, `break` goes on to list it. A kind given a bound
                // later must leave this list as well as the matching one in keeps(), or collect()
                // will pass over it; a kind not named here is listed.
                switch (s.fields[i].kind) {
                case FieldKind::Bool: case FieldKind::Uuid: case FieldKind::OptUuid: case FieldKind::Enum:
                case FieldKind::OptEnum: case FieldKind::Link:
                    continue;
                case FieldKind::Blob:
                    if (!s.fields[i].bound.photo)
                        continue;
                    break;
                default:
                    break;
                }
                out[std::size_t(t)].push_back(int(i));
            }
        }
        return out;
    }();
    return fields[std::size_t(type)];
}

} // namespace

// Whether `field` keeps its bound, read in place: true only where
// valueProblem() would find nothing; false sends the field to it, which
// says why (or finds nothing after all).
bool RecordCheck::keeps(const Record &record, int field, const FieldSpec &f) const
{
    const FieldBound &b = f.bound;
    // A pending field is not peeked at; collect() fetches it through rawValue() instead.
    if (RecordSlots::isPending(record, field))
        return false;
    switch (f.kind) {
    case FieldKind::Text: case FieldKind::OptText: {
        // Here and in the other cases that peek, a null pointer means there is nothing to judge,
        // and the field passes.
        const TextSlot *t = RecordSlots::peek<TextSlot>(record, field);
        return !t || t->size() <= b.textLimit;
    }
    case FieldKind::StringList: {
        const TextListSlot *slot = RecordSlots::peek<TextListSlot>(record, field);
        const QStringList *list = slot ? slot->list() : nullptr;
        if (list)
            for (const QString &t : *list)
                if (t.size() > b.textLimit)
                    return false;
        return true;
    }
    case FieldKind::DateTime: case FieldKind::OptDateTime: {
        const qint64 *n = RecordSlots::peek<qint64>(record, field);
        return !n || isAcceptedMoment(*n);
    }
    case FieldKind::Int: case FieldKind::OptInt: {
        const qint64 *n = RecordSlots::peek<qint64>(record, field);
        return !n || !b.range || b.range->contains(double(*n));
    }
    case FieldKind::Double: case FieldKind::OptDouble: {
        const double *d = RecordSlots::peek<double>(record, field);
        return !d || (std::isfinite(*d) && (!b.range || b.range->contains(*d)));
    }
    case FieldKind::Decimal: {
        const DecimalSlot *d = RecordSlots::peek<DecimalSlot>(record, field);
        if (!d || !b.range)
            return true;
        long long coefficient = 0;
        int exponent = 0;
        // False here, and for parts too far apart below, is no verdict: it only sends the amount
        // to the slower Decimal comparison.
        if (!d->parts(coefficient, exponent))
            return false;
        return partsWithin(coefficient, exponent, b.range->low, b.range->high).value_or(false);
    }
    case FieldKind::Bool: case FieldKind::Uuid: case FieldKind::OptUuid: case FieldKind::Enum:
    case FieldKind::OptEnum: case FieldKind::Link:
        return true; // no bound
    case FieldKind::Blob:
        // A photo always goes on to valueProblem(), since judging it takes a decode.
        return !b.photo;
    }
    // For a kind outside the enum, false costs one slower check, where true would skip the bound.
    return false;
}

QString RecordCheck::problem(const Record &record, quint32 fields) const
{
    QStringList first;
    collect(record, fields, first, false);
    return first.isEmpty() ? QString() : first.front();
}

QStringList RecordCheck::problems(const Record &record, quint32 fields) const
{
    QStringList all;
    collect(record, fields, all, true);
    return all;
}

void RecordCheck::collect(const Record &record, quint32 fields, QStringList &out, bool every) const
{
    const TypeSpec &s = record.schema();
    QString name; // made once, for the first value named
    // One bit for each field already complained of. Like `fields`, it has 32 bits, so a field's
    // index must stay below 32 for the shifts to be defined.
    quint32 named = 0;
    const auto add = [&](std::size_t field, const QString &problem) {
        // Naming a record reads several of its fields, so one that passes is spared that.
        if (name.isEmpty())
            name = recordName(record);
        named |= quint32(1) << field;
        out.append(name + QStringLiteral(": ") + fieldLabel(s.fields[field]) + QStringLiteral(": ") + problem);
    };
    for (const int field : boundedFields(record.recordType())) {
        const std::size_t i = std::size_t(field);
        if (!(fields & (quint32(1) << i)))
            continue;
        const FieldSpec &f = s.fields[i];
        if (keeps(record, field, f))
            continue;
        const QString problem = valueProblem(f, record.rawValue(int(i)));
        if (problem.isEmpty())
            continue;
        add(i, problem);
        // Leaves before the reading check below as well, so a caller wanting the first problem
        // gets one message at most.
        if (!every)
            return;
    }
    if (record.recordType() == RecordType::DiagnosticReading) {
        using R = DiagnosticReading;
        // Any of the three can make the value wrong: a tyre at 90 is fine in psi but not once the
        // unit becomes bar, where the limit is 7. The message names the value even when only its
        // unit or kind was asked about.
        const quint32 read = (quint32(1) << R::F_value) | (quint32(1) << R::F_kind) | (quint32(1) << R::F_unit);
        const auto &r = static_cast<const R &>(record);
        // A value named already, past the widest bound, is not named again.
        if (fields & read && !(named & (quint32(1) << R::F_value)))
            if (const QString problem = readingProblem(r.kind(), r.unit(), r.value()); !problem.isEmpty())
                add(R::F_value, problem);
    }
}

} // namespace dulvo::bounds
