#pragma once

// The bounds of what a record may hold, the same wherever a value comes
// from: typed into an editor, read from a file import, a backup archive or
// a companion. The editors' drafts refuse a value outside them (Save stays
// off and says why), the fields take no more than they allow, and a backup
// archive or companion envelope holding one is refused whole, naming the
// record and the field. docs/backup-archive.md and
// docs/companion-protocol.md state them. Dates have their own rule
// (DateRules.h: years 1900 to 2100).
//
//   short texts   names, make, model, registration, VIN, part numbers, codes,
//                 providers, stations, and every other one-line text:
//                 at most 1,000 characters
//   long texts    notes, descriptions: at most 100,000 characters
//   adapter log   an OBD session's raw log: at most 1,000,000 characters
//   mileages      whole numbers from 0 to 9,999,999
//   litres        from 0 to 10,000
//   quantities    part quantities and pack sizes: 0 to 1,000,000; a stock
//                 threshold: -1,000,000 to 1,000,000
//   labour hours  from 0 to 10,000
//   photos        a vehicle's photo: an image that decodes, of at most
//                 20 MiB and 100 million pixels

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

namespace dulvo::bounds {

inline constexpr qsizetype kShortText = 1000;
inline constexpr qsizetype kLongText = 100000;
inline constexpr qsizetype kLogText = 1000000;
inline constexpr qint64 kMaxMileage = 9999999;
inline constexpr double kMaxLitres = 10000;
inline constexpr double kMaxQuantity = 1000000;
inline constexpr double kMaxLabourHours = 10000;
inline constexpr qint64 kMaxPhotoBytes = qint64(20) << 20;
inline constexpr qint64 kMaxPhotoPixels = 100000000;

// The longest text the field stored under `key` takes ("notes": long,
// "rawLog": the log's, any other: short).
qsizetype textLimit(std::string_view key);

// A range of numbers a field takes, both ends included.
struct Range {
    double low;
    double high;
    bool contains(double v) const { return v >= low && v <= high; }
};
// The range of the number stored under `key`; nothing for a number without one.
std::optional<Range> numberRange(std::string_view key);

// Why `text` is too long for a field taking `limit` characters
// ("longer than 1,000 characters"); empty when it fits.
QString lengthProblem(const QString &text, qsizetype limit);
// The same for the first text of `texts` that is too long.
QString lengthProblem(const QStringList &texts, qsizetype limit);
// Why `value` is outside `range` ("outside 0 to 9,999,999"); empty when inside.
QString rangeProblem(double value, const Range &range);

inline bool fits(const QString &text, qsizetype limit) { return text.size() <= limit; }
inline bool isMileage(qint64 v) { return v >= 0 && v <= kMaxMileage; }
inline bool isLitres(double v) { return v >= 0 && v <= kMaxLitres; }
inline bool isQuantity(double v) { return v >= 0 && v <= kMaxQuantity; }

// The first value of a draft beyond its bounds, for the editors: each call
// checks one field, named as the form names it; problem() is empty while
// all fit, else "Make: longer than 1,000 characters".
class Check {
public:
    Check &text(const char *label, const QString &v, qsizetype limit = kShortText);
    Check &texts(const char *label, const QStringList &v, qsizetype limit = kShortText);
    Check &number(const char *label, double v, const Range &range);
    Check &mileage(const char *label, qint64 v) { return number(label, double(v), {0, double(kMaxMileage)}); }
    const QString &problem() const { return m_problem; }
    bool ok() const { return m_problem.isEmpty(); }

private:
    void note(const char *label, const QString &problem);
    QString m_problem;
};

// Why `bytes` cannot be a vehicle's photo (too large, not an image that
// decodes); empty when they can. What the photo picker takes passes.
QString photoProblem(const QByteArray &bytes);

// The start of `text` that a line `widthPx` pixels wide can show at most (no
// character is narrower than a pixel), whole characters only: what a row,
// card or banner lays out and elides, so painting costs what the width
// allows whatever is stored.
QString shownPart(const QString &text, int widthPx);

} // namespace dulvo::bounds
