#pragma once

// The value forms of record snapshots in JSON, and the object reader and writer
// every snapshot type is coded with.
//
//   date     ISO-8601 text in UTC to whole seconds, "2025-03-01T09:30:00Z";
//            read with or without a fraction of a second, with "Z" or an offset
//   UUID     36 characters, written upper case, read in any case
//   bytes    standard Base64 with padding, no line breaks
//   amount   a JSON number with the Decimal's exact digits
//   integer  a JSON number without fraction (64-bit signed)
//   double   a JSON number; a value that is not finite cannot be written
//   enum     its raw value text; any other text is refused
//
// Optional fields are written only when they hold a value; reading a missing
// or null optional key gives the default. A required key that is missing or
// null, a key read given twice in one object, a value of the wrong type, an
// unusable text or a number beyond what its field holds (named by its text)
// refuses the whole document (SnapshotError, naming where it happened), and
// so does a value beyond the bound its field keeps in the store
// (Models/FieldBounds.h: text lengths, the ranges of mileages, litres,
// quantities and amounts, a photo that is no image or too large), so what
// the store holds reads back.

#include "Models/Decimal.h"
#include "Models/Enums.h"
#include "Models/UserError.h"
#include "Models/FieldBounds.h"
#include "Models/RecordBase.h"
#include "Services/Interchange/ExactJson.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace dulvo {

// A snapshot that cannot be written or read.
class SnapshotError : public UserError {
public:
    using UserError::UserError;
};

// A value read that the app does not take, named where it is: beyond its
// field's bound (a text too long, a number or a date out of range), the nil
// identifier, or one that cannot be read at all (`unreadable`: missing,
// of another kind than the field's, a text that is no date, identifier or
// value of its list, a key given twice). Its message names the record the
// way the app names it, within what holds it, and the field by its label,
// as Export Backup names a value: "vehicle “Mazda MX-5”, fuel entry of
// 1 Mar 2024: Mileage: outside 0 to 9,999,999." The readers of each object
// fill in the names (decode(), and the stream's frames) as the error passes
// them; a value of the document itself is named by its label alone.
class BoundError : public SnapshotError {
public:
    BoundError(QString path, QString key, QString problem, bool unreadable = false);

    // The same error, told what it is in: the names of the records that hold
    // it (outermost first) before its own. `label` names the field when
    // given.
    BoundError within(const QStringList &outer, const QString &label = QString()) const;

    QString path;      // "vehicles[0].fuelEntries[3]": where, for the code; no message shows it
    QString key;       // "mileage"
    QString problem;   // "outside 0 to 9,999,999"
    QString label;     // "Mileage"
    QStringList names; // "vehicle “Mazda MX-5”", "fuel entry of 1 Mar 2024"
    bool unreadable = false;

private:
    BoundError(const BoundError &from, QStringList names, QString label);
    static QString text(const QStringList &names, const QString &label, const QString &problem);
};

namespace snapshot {

class Frame; // SnapshotStream.h
// Takes a snapshot a Frame has read.
template <class S> using Done = std::function<void(S &&)>;

template <class T> struct IsStdOptional : std::false_type {};
template <class T> struct IsStdOptional<std::optional<T>> : std::true_type {};

// "2025-03-01T09:30:00Z" (in UTC); nothing for a date outside the years 1900
// to 2100, judged as the save check judges it: of those years in some zone,
// whatever the machine's (bounds::isAcceptedMoment). parseDate() applies the
// same rule, so what is written is read back, in every zone.
std::optional<std::string> dateText(const QDateTime &t);
// An internet date-time: yyyy-MM-ddTHH:mm:ss, an optional fraction of a
// second (kept to the millisecond), then "Z" or ±HH:MM, naming a moment
// of the years 1900 to 2100 in some zone (bounds::isAcceptedMoment).
// Nothing otherwise.
std::optional<QDateTime> parseDate(std::string_view text);
std::string uuidText(const QUuid &id);
std::optional<QUuid> parseUuid(std::string_view text);
// Strict: the standard alphabet, padded to a multiple of four.
std::optional<QByteArray> parseBase64(std::string_view text);
// Whole numbers may be written "12", "12.0" or "1.2e1"; nothing for a
// fraction or a value beyond 64 bits.
std::optional<qint64> parseInteger(std::string_view text);
// Nothing for a value beyond the range of double.
std::optional<double> parseDouble(std::string_view text);

// Refuse the document: it is no JSON object (a list's elements are looked
// at where the list is read); the value under `key` of the object at `path`
// cannot be read (`problem`, an unreadable BoundError); the list under `key`
// of the object at `path` holds something other than records.
[[noreturn]] void notAnObject();
[[noreturn]] void failAt(const QString &path, const char *key, const QString &problem);
[[noreturn]] void notRecords(const QString &path, const char *key);

// How a key that names no stored field is named in messages: the
// documents' own keys and lists by what the app calls them ("fuelEntries":
// "Fuel entries", "itemID": "Item"), any other in words.
QString keyLabel(const QString &key);

// The object's name in messages: its kind and identifier ("fuel entry 5C0E…").
QString recordName(const char *kind, const QUuid &id);
// The name of an object read, from its members, as the app names the record
// (bounds::recordName: "fuel entry of 1 Mar 2024", "vehicle “Mazda MX-5”");
// an object of no record type by its kind and its "name" ("garage “Kwik
// Fit”"). A member not read, or of the wrong type, is passed over.
QString readName(const json::Value &members, std::optional<RecordType> type, const char *kind);

// Why a document (`what`: "file", "document") that stopped being JSON was
// refused, where it stopped: "the file breaks off at byte 1,500" when its
// text ends there, else "the file is damaged at byte 514: missing a comma
// or '}' after an object member".
QString brokenText(const json::JsonError &e, const char *what);
// The records open in JsonError::open, outermost first, named as
// readName() names them ("vehicle “Mazda MX-5”", "fuel entry of 1 Mar
// 2024"): the elements of the lists of records ("vehicles", a vehicle's
// lists, "usages").
QStringList openRecords(const json::Value &open);

// A refusal of a key the object at `path` gives twice.
[[noreturn]] void failTwice(const QString &path, std::string_view key);
// Refuses the object `v` at `path` when it gives one of `keys` twice.
void refuseKeysGivenTwice(const json::Value &v, const QString &path, std::initializer_list<std::string_view> keys);

// Builds one snapshot object. `what` names the record in messages
// ("fuel entry 5C0E…"); given as a kind and an identifier, the name is made
// only for a message.
class ObjectWriter {
public:
    explicit ObjectWriter(QString what) : m_what(std::move(what)), m_object(json::Value::object()) {}
    ObjectWriter(const char *kind, const QUuid &id) : m_kind(kind), m_id(id), m_object(json::Value::object()) {}

    void text(const char *key, const QString &v) { put(key, json::Value::string(v)); }
    void integer(const char *key, qint64 v) { put(key, json::Value::number(v)); }
    void number(const char *key, double v); // throws SnapshotError when not finite
    void decimal(const char *key, const Decimal &v) { put(key, json::Value::number(v)); }
    void boolean(const char *key, bool v) { put(key, json::Value::boolean(v)); }
    void date(const char *key, const QDateTime &v); // throws SnapshotError outside 0–9999
    void uuid(const char *key, const QUuid &v) { put(key, json::Value::string(uuidText(v))); }
    void bytes(const char *key, const QByteArray &v);
    void texts(const char *key, const QStringList &v);
    template <class E> void enumeration(const char *key, E v) { text(key, rawValue(v)); }
    void value(const char *key, json::Value v) { put(key, std::move(v)); }

    // Written only when there is a value.
    void optNumber(const char *key, const std::optional<double> &v) { if (v) number(key, *v); }
    void optInteger(const char *key, const std::optional<qint64> &v) { if (v) integer(key, *v); }
    void optDate(const char *key, const std::optional<QDateTime> &v) { if (v) date(key, *v); }
    void optUuid(const char *key, const std::optional<QUuid> &v) { if (v) uuid(key, *v); }
    void optBytes(const char *key, const std::optional<QByteArray> &v) { if (v) bytes(key, *v); }
    template <class E> void optEnumeration(const char *key, const std::optional<E> &v)
    {
        if (v)
            enumeration(key, *v);
    }

    void reserve(size_t members) { m_object.members().reserve(members); }
    json::Value take() { return std::move(m_object); }
    QString what() const { return m_kind ? recordName(m_kind, m_id) : m_what; }

private:
    void put(const char *key, json::Value v) { m_object.insert(key, std::move(v)); }
    QString m_what;
    const char *m_kind = nullptr;
    QUuid m_id;
    json::Value m_object;
};

// Reads one snapshot object; `path` names it in messages ("vehicles[2].fuelEntries[7]").
class ObjectReader {
public:
    ObjectReader(const json::Value &object, QString path);

    // Required keys.
    QString text(const char *key) const;
    qint64 integer(const char *key) const;
    double number(const char *key) const;
    Decimal decimal(const char *key) const;
    bool boolean(const char *key) const;
    QDateTime date(const char *key) const;
    QUuid uuid(const char *key) const;
    QByteArray bytes(const char *key) const;
    QStringList texts(const char *key) const;
    template <class E> E enumeration(const char *key) const { return readEnum<E>(key, required(key)); }
    const std::vector<json::Value> &array(const char *key) const;

    // Optional keys: nothing when missing or null; a present value is read
    // exactly as a required one.
    std::optional<QString> optText(const char *key) const;
    std::optional<qint64> optInteger(const char *key) const;
    std::optional<double> optNumber(const char *key) const;
    std::optional<Decimal> optDecimal(const char *key) const;
    std::optional<bool> optBoolean(const char *key) const;
    std::optional<QDateTime> optDate(const char *key) const;
    std::optional<QUuid> optUuid(const char *key) const;
    std::optional<QByteArray> optBytes(const char *key) const;
    std::optional<QStringList> optTexts(const char *key) const;
    template <class E> std::optional<E> optEnumeration(const char *key) const
    {
        const json::Value *v = present(key);
        return v ? std::optional<E>(readEnum<E>(key, *v)) : std::nullopt;
    }
    const std::vector<json::Value> *optArray(const char *key) const;

    // The path of an element of an array under `key`, for nested readers.
    QString childPath(const char *key, size_t index) const;
    [[noreturn]] void fail(const char *key, const QString &problem) const;
    // The same for a value beyond its bound (BoundError).
    [[noreturn]] void failBound(const char *key, const QString &problem) const;

private:
    const json::Value *present(const char *key) const; // nullptr when missing or null
    const json::Value &required(const char *key) const;
    template <class E> E readEnum(const char *key, const json::Value &v) const
    {
        if (!v.isString())
            fail(key, QStringLiteral("not a text"));
        if (auto e = enumFromRaw<E>(v.toQString()))
            return *e;
        fail(key, QStringLiteral("not one of its values"));
    }

    const json::Value &m_object;
    QString m_path;
};

// Reads every element of an array with `read(value, path)`.
template <class T, class F>
std::vector<T> readArray(const std::vector<json::Value> &items, const ObjectReader &parent, const char *key, F read)
{
    std::vector<T> out;
    out.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].isObject())
            parent.fail(key, QStringLiteral("not a list of records"));
        out.push_back(read(items[i], parent.childPath(key, i)));
    }
    return out;
}

template <class T> json::Value writeArray(const std::vector<T> &items)
{
    std::vector<json::Value> out;
    out.reserve(items.size());
    for (const T &item : items)
        out.push_back(item.toJson());
    return json::Value::array(std::move(out));
}

// ---- Snapshots described by a table of their fields ------------------------------
//
// A snapshot type S codes itself through a specialization of Layout<S>:
//
//     template <> struct snapshot::Layout<FuelSnap> {
//         static constexpr const char *kind = "fuel entry";   // names it in messages
//         static constexpr auto fields = std::tuple{
//             snapshot::field("id", &FuelSnap::id),
//             snapshot::field("updatedDate", &FuelSnap::updatedDate, &FuelSnap::date), ...};
//     };
//
// encode() writes the fields in table order, decode() reads them in table
// order (so a fallback names a field read before). The value form follows the
// member's type: QString text, qint64 integer, double number, Decimal amount,
// bool, QDateTime date, QUuid, QByteArray bytes, QStringList texts, an
// enumeration, std::optional of one of those, or a std::vector of snapshots.

// A std::optional member is written when set and reads as nothing when its
// key is missing or null, whatever its rule; the others follow their rule.
enum class KeyRule {
    required,       // always written; missing or null refuses the document
    defaulted,      // always written; missing or null keeps the member's default
    writtenWhenSet, // as defaulted, but written only when it is not a default value
    nowWhenMissing, // always written; missing or null reads as Clock::now()
};

template <class S> struct Layout;

template <class S, class T> struct Field {
    using Member = T;
    const char *key;
    T S::*member;
    KeyRule rule;
    T S::*fallback; // a defaulted date that is missing takes this (earlier) field's value
};

template <class S, class T> constexpr Field<S, T> field(const char *key, T S::*member)
{
    return {key, member, KeyRule::required, nullptr};
}
template <class S, class T> constexpr Field<S, T> field(const char *key, T S::*member, KeyRule rule)
{
    return {key, member, rule, nullptr};
}
// A date that falls back to another of the snapshot's dates when missing.
template <class S> constexpr Field<S, QDateTime> field(const char *key, QDateTime S::*member, QDateTime S::*fallback)
{
    return {key, member, KeyRule::defaulted, fallback};
}

// How one member type is written and read.
template <class T, class = void> struct Codec;

#define DULVO_SNAPSHOT_CODEC(Type, name, optName)                                                              \
    template <> struct Codec<Type> {                                                                           \
        static void write(ObjectWriter &w, const char *k, const Type &v) { w.name(k, v); }                     \
        static Type read(const ObjectReader &r, const char *k) { return r.name(k); }                           \
        static std::optional<Type> readOpt(const ObjectReader &r, const char *k) { return r.optName(k); }      \
    };
DULVO_SNAPSHOT_CODEC(QString, text, optText)
DULVO_SNAPSHOT_CODEC(qint64, integer, optInteger)
DULVO_SNAPSHOT_CODEC(double, number, optNumber)
DULVO_SNAPSHOT_CODEC(Decimal, decimal, optDecimal)
DULVO_SNAPSHOT_CODEC(bool, boolean, optBoolean)
DULVO_SNAPSHOT_CODEC(QDateTime, date, optDate)
DULVO_SNAPSHOT_CODEC(QUuid, uuid, optUuid)
DULVO_SNAPSHOT_CODEC(QByteArray, bytes, optBytes)
DULVO_SNAPSHOT_CODEC(QStringList, texts, optTexts)
#undef DULVO_SNAPSHOT_CODEC

template <class E> struct Codec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static void write(ObjectWriter &w, const char *k, E v) { w.enumeration(k, v); }
    static E read(const ObjectReader &r, const char *k) { return r.enumeration<E>(k); }
    static std::optional<E> readOpt(const ObjectReader &r, const char *k) { return r.optEnumeration<E>(k); }
};

template <class C> struct Codec<std::vector<C>> {
    static void write(ObjectWriter &w, const char *k, const std::vector<C> &v) { w.value(k, writeArray(v)); }
    static std::vector<C> read(const ObjectReader &r, const char *k) { return readArray<C>(r.array(k), r, k, &C::fromJson); }
    static std::optional<std::vector<C>> readOpt(const ObjectReader &r, const char *k)
    {
        const std::vector<json::Value> *items = r.optArray(k);
        return items ? std::optional(readArray<C>(*items, r, k, &C::fromJson)) : std::nullopt;
    }
};

template <class T> struct Codec<std::optional<T>> {
    static void write(ObjectWriter &w, const char *k, const std::optional<T> &v)
    {
        if (v)
            Codec<T>::write(w, k, *v);
    }
    static std::optional<T> read(const ObjectReader &r, const char *k) { return Codec<T>::readOpt(r, k); }
};

QDateTime readingTime(); // Clock::now(), for nowWhenMissing

// The bound the value under a Layout's key keeps. A record's snapshot
// (a Layout with `record`, its RecordType) keeps the bound of the schema's
// field of the key's name (nullptr for a key that names no stored field: an
// enumeration, an identifier or a list of snapshots); any other object's
// texts are one-line texts.
template <class S> const bounds::FieldBound *keyBound(const char *key)
{
    if constexpr (requires { Layout<S>::record; }) {
        for (const FieldSpec &f : typeSpec(Layout<S>::record).fields)
            if (std::string_view(f.name) == key)
                return &f.bound;
        return nullptr;
    } else {
        static const bounds::FieldBound plainText;
        return &plainText;
    }
}

// Whether a value of type T has a bound to keep (texts, numbers, amounts, bytes).
template <class T> struct IsBounded
    : std::bool_constant<std::is_same_v<T, QString> || std::is_same_v<T, QStringList> || std::is_same_v<T, double>
                         || std::is_same_v<T, qint64> || std::is_same_v<T, Decimal> || std::is_same_v<T, QByteArray>> {};
template <class T> struct IsBounded<std::optional<T>> : IsBounded<T> {};

// The bound of each key of S's Layout, in table order, looked up once. A
// key whose value has a bound to keep but that names no stored field is a
// fault of the Layout (a renamed key would go unchecked): it stops the
// program at the first read, which every snapshot type's tests make.
template <class S> const auto &layoutBounds()
{
    static const auto table = [] {
        std::array<const bounds::FieldBound *, std::tuple_size_v<std::decay_t<decltype(Layout<S>::fields)>>> out{};
        std::size_t i = 0;
        const auto look = [&](const auto &f) {
            out[i] = keyBound<S>(f.key);
            if (!out[i] && IsBounded<typename std::decay_t<decltype(f)>::Member>::value)
                qFatal("The %s key \"%s\" names no stored field", Layout<S>::kind, f.key);
            ++i;
        };
        std::apply([&](const auto &...f) { (look(f), ...); }, Layout<S>::fields);
        return out;
    }();
    return table;
}

// Refuses a value read under `key` that breaks its bound `b`.
inline void checkBound(const ObjectReader &r, const char *key, const bounds::FieldBound &b, const QString &v)
{
    if (const QString problem = bounds::lengthProblem(v, b.textLimit); !problem.isEmpty())
        r.failBound(key, problem);
}
inline void checkBound(const ObjectReader &r, const char *key, const bounds::FieldBound &b, const QStringList &v)
{
    if (const QString problem = bounds::lengthProblem(v, b.textLimit); !problem.isEmpty())
        r.failBound(key, problem);
}
inline void checkBound(const ObjectReader &r, const char *key, const bounds::FieldBound &b, double v)
{
    if (b.range)
        if (const QString problem = bounds::rangeProblem(v, *b.range); !problem.isEmpty())
            r.failBound(key, problem);
}
inline void checkBound(const ObjectReader &r, const char *key, const bounds::FieldBound &b, qint64 v)
{
    checkBound(r, key, b, double(v));
}
inline void checkBound(const ObjectReader &r, const char *key, const bounds::FieldBound &b, const Decimal &v)
{
    if (b.range)
        if (const QString problem = bounds::rangeProblem(v, *b.range); !problem.isEmpty())
            r.failBound(key, problem);
}
void checkBound(const ObjectReader &r, const char *key, const bounds::FieldBound &b, const QByteArray &v); // a photo's
template <class T>
void checkBound(const ObjectReader &r, const char *key, const bounds::FieldBound &b, const std::optional<T> &v)
{
    if (v)
        checkBound(r, key, b, *v);
}
template <class T> void checkBound(const ObjectReader &, const char *, const bounds::FieldBound &, const T &) {}

template <class S, class T> void writeField(ObjectWriter &w, const S &s, const Field<S, T> &f)
{
    if (f.rule == KeyRule::writtenWhenSet && s.*f.member == T{})
        return;
    Codec<T>::write(w, f.key, s.*f.member);
}

template <class S, class T> void readValue(const ObjectReader &r, S &s, const Field<S, T> &f)
{
    if constexpr (IsStdOptional<T>::value) {
        s.*f.member = Codec<T>::read(r, f.key);
    } else {
        switch (f.rule) {
        case KeyRule::required:
            s.*f.member = Codec<T>::read(r, f.key);
            break;
        case KeyRule::defaulted:
        case KeyRule::writtenWhenSet:
            if (auto v = Codec<T>::readOpt(r, f.key))
                s.*f.member = std::move(*v);
            else if (f.fallback)
                s.*f.member = s.*f.fallback;
            break;
        case KeyRule::nowWhenMissing:
            if constexpr (std::is_same_v<T, QDateTime>) {
                auto v = Codec<T>::readOpt(r, f.key);
                s.*f.member = v ? *v : readingTime();
            }
            break;
        }
    }
}

template <class S, class T>
void readField(const ObjectReader &r, S &s, const Field<S, T> &f, const bounds::FieldBound *bound)
{
    readValue(r, s, f);
    if (bound)
        checkBound(r, f.key, *bound, s.*f.member);
}

// Writes every field of the table to `w`.
template <class S> void encodeInto(ObjectWriter &w, const S &s)
{
    std::apply([&](const auto &...f) { (writeField(w, s, f), ...); }, Layout<S>::fields);
}

template <class S> json::Value encode(const S &s)
{
    ObjectWriter w(Layout<S>::kind, s.id);
    w.reserve(std::tuple_size_v<std::decay_t<decltype(Layout<S>::fields)>>);
    encodeInto(w, s);
    return w.take();
}

// How the key of a value of S is named in messages: as its Layout names it,
// else by its stored field's label, else by keyLabel().
template <class S> QString fieldLabelOf(const QString &key)
{
    if constexpr (requires { Layout<S>::label(key); })
        if (QString label = Layout<S>::label(key); !label.isEmpty())
            return label;
    if (key == QLatin1String("id"))
        return QStringLiteral("Identifier");
    if constexpr (requires { Layout<S>::record; })
        for (const FieldSpec &f : typeSpec(Layout<S>::record).fields)
            if (QLatin1String(f.name) == key)
                return bounds::fieldLabel(f);
    return keyLabel(key);
}

// `e` told that it passed the object of S at `path`, whose members are
// `members`: the object's own value is named with the object and its
// field's label; a value of a record it holds, with the record's name
// before the others. The document itself names nothing.
template <class S> BoundError passing(const BoundError &e, const json::Value &members, const QString &path)
{
    std::optional<RecordType> type;
    if constexpr (requires { Layout<S>::record; })
        type = Layout<S>::record;
    if (path.isEmpty())
        return e.names.isEmpty() ? e.within({}, fieldLabelOf<S>(e.key)) : e;
    if (e.names.isEmpty() && e.path == path)
        return e.within({readName(members, type, Layout<S>::kind)}, fieldLabelOf<S>(e.key));
    if (type && !e.names.isEmpty())
        return e.within({readName(members, type, Layout<S>::kind)});
    return e;
}

// The keys of S's Layout in byte order, each with its field's index.
template <class S> const auto &layoutKeys()
{
    constexpr size_t kCount = std::tuple_size_v<std::decay_t<decltype(Layout<S>::fields)>>;
    static const auto sorted = [] {
        std::array<std::pair<std::string_view, int>, kCount> out;
        int i = 0;
        std::apply([&](const auto &...f) { ((out[size_t(i)] = {f.key, i}, ++i), ...); }, Layout<S>::fields);
        std::sort(out.begin(), out.end());
        return out;
    }();
    return sorted;
}

// The entry of layoutKeys() for `key` (the Layout's own text of it, and its
// field), or nullptr for a key the Layout does not name.
template <class S> const std::pair<std::string_view, int> *layoutKey(std::string_view key)
{
    const auto &table = layoutKeys<S>();
    const auto it = std::lower_bound(table.begin(), table.end(), key,
                                     [](const auto &entry, std::string_view k) { return entry.first < k; });
    return it != table.end() && it->first == key ? &*it : nullptr;
}

// Refuses an object that gives a key of S's Layout twice (a key the Layout
// does not name may come any number of times).
template <class S> void refuseKeysGivenTwice(const json::Value &v, const QString &path)
{
    static_assert(std::tuple_size_v<std::decay_t<decltype(Layout<S>::fields)>> <= 64, "the keys seen fit 64 bits");
    std::uint64_t seen = 0;
    for (const json::Value::Member &m : v.members())
        if (const auto *entry = layoutKey<S>(m.first)) {
            const std::uint64_t bit = std::uint64_t(1) << entry->second;
            if (seen & bit)
                failTwice(path, m.first);
            seen |= bit;
        }
}

template <class S> S decode(const json::Value &v, const QString &path)
{
    const ObjectReader r(v, path);
    S s;
    const auto &keyBounds = layoutBounds<S>();
    std::size_t i = 0;
    try {
        refuseKeysGivenTwice<S>(v, path);
        std::apply([&](const auto &...f) { (readField(r, s, f, keyBounds[i++]), ...); }, Layout<S>::fields);
        if constexpr (requires { Layout<S>::check(r, s); })
            Layout<S>::check(r, s); // a bound of one value that depends on others
    } catch (const BoundError &e) {
        throw passing<S>(e, v, path);
    }
    return s;
}

} // namespace snapshot
} // namespace dulvo
