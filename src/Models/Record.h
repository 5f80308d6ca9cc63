#pragma once

// Common ground of the ten record types: typed field storage, schema
// descriptions the store engine reads and writes by, links kept in step on both
// ends, and change notification through the owning context.

#include "Models/Decimal.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace dulvo {

class ModelContext;
class Record;

// In the order the store is created in.
enum class RecordType {
    Vehicle,
    MaintenanceEvent,
    FuelEntry,
    InventoryItem,
    InventoryUsage,
    ComplianceRecord,
    DiagnosticReading,
    OBDSession,
    ShoppingListItem,
    PlannedMaintenance,
};
constexpr int kRecordTypeCount = 10;

enum class FieldKind {
    Uuid, Text, Int, Double, Bool, Decimal, DateTime, Blob, StringList, Enum,
    OptUuid, OptText, OptInt, OptDouble, OptDateTime, OptEnum,
    Link, // to-one link to an owner; stored as the owner's row key
};

// Date-times are kept as milliseconds since the epoch; enumerations as their
// case index. Optional fields and absent links hold monostate.
using Value = std::variant<std::monostate, qint64, double, bool, QString, Decimal, QUuid,
                           QByteArray, QStringList, Record *>;

enum class DefaultKind { Fixed, NewUuid, Now, Absent };

struct FieldSpec {
    const char *name;    // member name
    const char *column;  // store column
    FieldKind kind;
    DefaultKind defaultKind = DefaultKind::Fixed;
    Value defaultValue = {};
    const char *const *enumRaw = nullptr; // raw values of an enumeration field
    int enumCount = 0;
    RecordType linkTarget = RecordType::Vehicle; // Link: owner type
    int inverseCollection = -1;                  // Link: the owner's collection index
};

struct CollectionSpec {
    const char *name;
    RecordType childType;
    int childLinkField; // the child's Link field that points back here
};

struct TypeSpec {
    RecordType type;
    const char *table;
    std::vector<FieldSpec> fields;
    std::vector<CollectionSpec> collections; // all cascade
    bool hasTimestamps = true;
};

const TypeSpec &typeSpec(RecordType t);

template <class E> struct EnumTraits;

class Record {
public:
    virtual ~Record();
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;

    RecordType recordType() const { return m_type; }
    const TypeSpec &schema() const { return typeSpec(m_type); }
    ModelContext *context() const { return m_context; }
    qint64 storeKey() const { return m_key; } // the store's own identity; 0 until saved
    bool isInserted() const { return m_state == State::Inserted || m_state == State::Persistent; }
    bool isDeleted() const { return m_state == State::Deleted || m_state == State::Removed; }

    QUuid id() const { return get<QUuid>(0); }
    void setId(const QUuid &v) { set<QUuid>(0, v); }

    // Generic access used by the store engine and by tests.
    const Value &rawValue(int field) const;
    // Whether an attachment field holds bytes, without reading them from the store.
    bool hasBlob(int field) const;
    void writeRaw(int field, Value v); // observed write
    std::vector<Record *> collection(int index) const { return m_collections[index]; }

protected:
    explicit Record(RecordType type);

    // Field defaults and the creation stamps, as every initializer ends.
    void stampCreation();

    template <class T> T get(int f) const;
    template <class T> void set(int f, const T &v);

    Record *linkTarget(int f) const;
    void setLink(int f, Record *owner);
    void appendToCollection(int index, Record *child);

private:
    friend class ModelContext;
    enum class State { Detached, Inserted, Persistent, Deleted, Removed };

    void writeValue(int f, Value v); // no link bookkeeping
    void loadBlobIfNeeded(int f) const;

    RecordType m_type;
    ModelContext *m_context = nullptr;
    qint64 m_key = 0;
    State m_state = State::Detached;
    mutable std::vector<Value> m_values;
    std::vector<std::vector<Record *>> m_collections;
    std::uint64_t m_dirty = 0;           // fields written since the last save
    mutable std::uint64_t m_blobPending = 0; // blob fields not read from the store yet
    std::unique_ptr<std::vector<Value>> m_saved; // values at the last save, for rollback
    std::uint64_t m_savedBlobPending = 0;
};

// Conversions between typed fields and stored values.
template <class T> struct ValueCodec;

template <> struct ValueCodec<QString> {
    static QString from(const Value &v) { auto p = std::get_if<QString>(&v); return p ? *p : QString(); }
    static Value to(const QString &t) { return t; }
};
template <> struct ValueCodec<qint64> {
    static qint64 from(const Value &v) { auto p = std::get_if<qint64>(&v); return p ? *p : 0; }
    static Value to(qint64 t) { return t; }
};
template <> struct ValueCodec<double> {
    static double from(const Value &v) { auto p = std::get_if<double>(&v); return p ? *p : 0.0; }
    static Value to(double t) { return t; }
};
template <> struct ValueCodec<bool> {
    static bool from(const Value &v) { auto p = std::get_if<bool>(&v); return p ? *p : false; }
    static Value to(bool t) { return t; }
};
template <> struct ValueCodec<Decimal> {
    static Decimal from(const Value &v) { auto p = std::get_if<Decimal>(&v); return p ? *p : Decimal(); }
    static Value to(const Decimal &t) { return t; }
};
template <> struct ValueCodec<QUuid> {
    static QUuid from(const Value &v) { auto p = std::get_if<QUuid>(&v); return p ? *p : QUuid(); }
    static Value to(const QUuid &t) { return t; }
};
template <> struct ValueCodec<QStringList> {
    static QStringList from(const Value &v) { auto p = std::get_if<QStringList>(&v); return p ? *p : QStringList(); }
    static Value to(const QStringList &t) { return t; }
};
template <> struct ValueCodec<QDateTime> {
    static QDateTime from(const Value &v);
    static Value to(const QDateTime &t) { return t.isValid() ? Value(t.toMSecsSinceEpoch()) : Value(qint64(0)); }
};
template <> struct ValueCodec<QByteArray> {
    static QByteArray from(const Value &v) { auto p = std::get_if<QByteArray>(&v); return p ? *p : QByteArray(); }
    static Value to(const QByteArray &t) { return t; }
};
template <class T> struct ValueCodec<std::optional<T>> {
    static std::optional<T> from(const Value &v)
    {
        if (std::holds_alternative<std::monostate>(v))
            return std::nullopt;
        return ValueCodec<T>::from(v);
    }
    static Value to(const std::optional<T> &t) { return t ? ValueCodec<T>::to(*t) : Value(); }
};
template <class T>
    requires std::is_enum_v<T>
struct ValueCodec<T> {
    static T from(const Value &v) { auto p = std::get_if<qint64>(&v); return static_cast<T>(p ? *p : 0); }
    static Value to(T t) { return static_cast<qint64>(t); }
};

template <class T> T Record::get(int f) const
{
    if constexpr (std::is_same_v<T, std::optional<QByteArray>>)
        loadBlobIfNeeded(f);
    return ValueCodec<T>::from(rawValue(f));
}

template <class T> void Record::set(int f, const T &v) { writeRaw(f, ValueCodec<T>::to(v)); }

// Accessor pair for a stored field.
#define DULVO_FIELD(Type, getter, setter, index)                                            \
    Type getter() const { return get<Type>(index); }                                         \
    void setter(const Type &v) { set<Type>(index, v); }

} // namespace dulvo
