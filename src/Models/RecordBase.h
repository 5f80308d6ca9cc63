#pragma once

// Common ground of the ten record types: typed field storage, schema
// descriptions the store engine reads and writes by, links kept in step on both
// ends, and change notification through the owning context.

#include "Models/Decimal.h"
#include "Models/FieldBounds.h"
#include "Platform/Clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <climits>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace dulvo {

class ModelContext;
class Record;

// In the order the store is created in.
enum class RecordType : std::uint8_t {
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

// A record keeps one bit per field (no value, written, not read yet) and one
// per collection (read in full): a record type has at most as many fields
// and collections as these masks have bits, which RecordTypes.h checks for
// every type.
using FieldMask = std::uint32_t;
using CollectionMask = std::uint16_t;
constexpr int kMaxFields = std::numeric_limits<FieldMask>::digits;
constexpr int kMaxCollections = std::numeric_limits<CollectionMask>::digits;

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
    bool deferred = false; // a large text no list shows: read on first access, like blobs
    // Shown only once one record is looked at, never on the list of them
    // (a vehicle's VIN): not read with the list; the first access to one
    // reads all such fields of that record.
    bool detail = false;
    // What the field may hold (Models/FieldBounds.h); every save is checked by it.
    bounds::FieldBound bound = {};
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
    const char *kind = ""; // names a record in messages ("fuel entry")
};

const TypeSpec &typeSpec(RecordType t);

template <class E> struct EnumTraits;

// How a field sits in a record's storage block: each kind in the room its type
// needs (enumerations as 32-bit case indexes, date-times as 64-bit
// milliseconds, attachments as a pointer to bytes read on first access).
enum class SlotKind : std::uint8_t { Uuid, String, Int64, Double, Bool, Decimal, Bytes, List, Int32, Link };

struct RecordLayout {
    std::vector<std::uint16_t> offset; // per field, into the storage block
    std::vector<SlotKind> slot;
    std::size_t size = 0;
};
const RecordLayout &recordLayout(RecordType t);
// Slot offsets of every type, set up with the layouts (before any record exists).
extern const std::uint16_t *g_slotOffsets[kRecordTypeCount];

// A text in one pointer: none when empty, else a block of our own holding
// the count of slots sharing it, the text's length and its characters.
// Copies share the block (rows read together share one for equal texts); a
// text read back is a QString of its own, so it outlives the slot. The block
// is always a copy of the text given: a record never points into memory it
// does not own (a literal, raw data) nor keeps a larger text alive.
class TextSlot {
public:
    TextSlot() = default;
    explicit TextSlot(QString s) : m_block(make(s)) {}
    TextSlot(const TextSlot &o) noexcept : m_block(o.m_block)
    {
        if (m_block)
            m_block->refs.fetch_add(1, std::memory_order_relaxed);
    }
    TextSlot(TextSlot &&o) noexcept : m_block(std::exchange(o.m_block, nullptr)) {}
    TextSlot &operator=(TextSlot o) noexcept
    {
        std::swap(m_block, o.m_block);
        return *this;
    }
    ~TextSlot() { release(m_block); }

    QString get() const
    {
        return m_block ? QString(reinterpret_cast<const QChar *>(m_block->chars()), qsizetype(m_block->size))
                       : QString();
    }
    qsizetype size() const { return m_block ? qsizetype(m_block->size) : 0; }
    // The characters in place (nothing when empty); valid while the slot holds them.
    const char16_t *data() const { return m_block ? m_block->chars() : nullptr; }
    // Whether it holds `s`, character for character.
    bool holds(const QString &s) const
    {
        return s.size() == size()
               && (s.isEmpty() || std::memcmp(s.constData(), data(), std::size_t(s.size()) * sizeof(char16_t)) == 0);
    }

private:
    // Shared between the records that hold the same text, on any threads:
    // the count is atomic, so a record released to another thread
    // (ModelContext::releaseSaved) may let go of a block a record here holds.
    struct Block {
        std::atomic<std::uint32_t> refs;
        std::uint32_t size;
        char16_t *chars() { return reinterpret_cast<char16_t *>(this + 1); }
    };
    static_assert(sizeof(Block) % alignof(char16_t) == 0);

    static Block *make(const QString &s)
    {
        if (s.isEmpty())
            return nullptr;
        if (s.size() > qsizetype(UINT32_MAX))
            throw std::length_error("text too long to store");
        const std::size_t bytes = std::size_t(s.size()) * sizeof(char16_t);
        auto *b = new (::operator new(sizeof(Block) + bytes)) Block{{1}, std::uint32_t(s.size())};
        std::memcpy(b->chars(), s.constData(), bytes);
        return b;
    }
    static void release(Block *b) noexcept
    {
        if (b && b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            b->~Block();
            ::operator delete(b);
        }
    }

    Block *m_block = nullptr;
};

// A list of texts in one pointer: none when empty, else a block holding the
// list. Copies share the block (rows read together share one for equal
// lists), and the list read back shares its elements.
class TextListSlot {
public:
    TextListSlot() = default;
    explicit TextListSlot(const QStringList &list) : m_block(list.isEmpty() ? nullptr : new Block(list)) {}

    QStringList get() const { return m_block ? m_block->list : QStringList(); }
    // The list in place (nothing when empty); valid while the slot holds it.
    const QStringList *list() const { return m_block ? &m_block->list : nullptr; }

private:
    struct Block : QSharedData {
        explicit Block(const QStringList &l) : list(l) {}
        const QStringList list;
    };
    QExplicitlySharedDataPointer<Block> m_block;
};
// An amount in 16 bytes: coefficient and exponent in place while the
// coefficient fits 64 bits, else the value on the heap.
class DecimalSlot {
public:
    DecimalSlot() = default;
    explicit DecimalSlot(const Decimal &d) { set(d); }
    DecimalSlot(const DecimalSlot &o) { set(o.get()); }
    DecimalSlot &operator=(const DecimalSlot &o)
    {
        if (this != &o)
            set(o.get());
        return *this;
    }
    ~DecimalSlot() { clear(); }

    Decimal get() const { return m_big ? *m_value.big : Decimal::fromParts(m_value.coefficient, m_exponent); }
    // The parts get() is made from (Decimal::toParts), when kept in place.
    bool parts(long long &coefficient, int &exponent) const
    {
        if (m_big)
            return false;
        coefficient = m_value.coefficient;
        exponent = m_exponent;
        return true;
    }

private:
    void clear()
    {
        if (m_big)
            delete m_value.big;
        m_big = 0;
        m_value.coefficient = 0;
        m_exponent = 0;
    }
    void set(const Decimal &d)
    {
        long long c = 0;
        int e = 0;
        if (d.toParts(c, e)) {
            clear();
            m_value.coefficient = c;
            m_exponent = e;
        } else {
            auto *big = new Decimal(d);
            clear();
            m_value.big = big;
            m_big = 1;
        }
    }

    union {
        long long coefficient = 0;
        Decimal *big;
    } m_value;
    std::int32_t m_exponent = 0;
    std::int32_t m_big = 0;
};

// Typed reading and writing of one slot.
template <class T> struct SlotCodec {
    using Stored = T;
    static const T &read(const Stored &s) { return s; }
    static const T &write(const T &t) { return t; }
};
template <> struct SlotCodec<QString> {
    using Stored = TextSlot;
    static QString read(const TextSlot &s) { return s.get(); }
    static TextSlot write(const QString &t) { return TextSlot(t); }
};
template <> struct SlotCodec<QStringList> {
    using Stored = TextListSlot;
    static QStringList read(const TextListSlot &s) { return s.get(); }
    static TextListSlot write(const QStringList &t) { return TextListSlot(t); }
};
template <> struct SlotCodec<Decimal> {
    using Stored = DecimalSlot;
    static Decimal read(const DecimalSlot &s) { return s.get(); }
    static DecimalSlot write(const Decimal &d) { return DecimalSlot(d); }
};
// An invalid date-time is held as a moment no zone has (Clock::kNoMoment):
// it reads back invalid, and the save check refuses it ("not a date")
// rather than the store writing 1 January 1970.
template <> struct SlotCodec<QDateTime> {
    using Stored = qint64;
    static QDateTime read(qint64 ms);
    static qint64 write(const QDateTime &t) { return t.isValid() ? t.toMSecsSinceEpoch() : Clock::kNoMoment; }
};
template <class T>
    requires std::is_enum_v<T>
struct SlotCodec<T> {
    using Stored = std::int32_t;
    static T read(std::int32_t s) { return static_cast<T>(s); }
    static std::int32_t write(T t) { return static_cast<std::int32_t>(t); }
};

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type { using Inner = T; };

// Storage blocks: made, copied and released by the layout of their type, and
// one slot read or written in the generic value form.
struct RecordSlots {
    static std::byte *allocate(const RecordLayout &l);
    static void release(const RecordLayout &l, std::byte *data);
    static void copy(const RecordLayout &l, std::byte *to, const std::byte *from);
    static Value read(const Record &r, int f);
    static void write(Record &r, int f, Value &&v); // a value of the wrong type counts as none
    // The same, as the store fills what a record holds of its row: on first
    // access to a field kept for later that is a const record too.
    static void fill(const Record &r, int f, Value &&v);
    // One slot read in place, with no copy, for checks that run over many
    // records (the store's bounds); nothing when the field holds no value.
    // Not for a field not read from the store yet (isPending()).
    template <class S> static const S *peek(const Record &r, int f);
    static bool isPending(const Record &r, int f);
    // What a new record of a type starts with (Record's constructor).
    struct Prototype;
    static const Prototype &prototype(RecordType type);

private:
    static void construct(SlotKind k, std::byte *p);
    static void destroy(SlotKind k, std::byte *p);
    static void assign(SlotKind k, std::byte *to, const std::byte *from);
    // Writes `v` into the slot at `slot`; whether it was a value of the slot's type.
    static bool put(SlotKind k, std::byte *slot, Value &v);
    template <class T, class S> static bool take(std::byte *slot, Value &v);
};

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
    Value rawValue(int field) const;
    // Whether an attachment field holds bytes, without reading them from the store.
    bool hasBlob(int field) const;
    void writeRaw(int field, Value v); // observed write
    // Changes whenever a stored field of the record is written or restored by
    // a rollback; never the same for two records. Lets derived values be cached.
    std::uint32_t revision() const { return m_revision; }

    // The records of a to-many link; read from the store on first access.
    std::vector<Record *> collection(int index) const;

    // Constructor tag of records the store fills from a row: no identifier or
    // time stamp is made only to be overwritten.
    struct FromStore {
        explicit FromStore() = default;
    };

    // The stored moment of date field `f` (milliseconds since the epoch), as
    // kept, without making a date-time in the clock's zone: for code that
    // compares many records' dates with a span (Clock::localYears). Nothing
    // when the field holds no date.
    std::optional<qint64> moment(int f) const
    {
        if (m_pending & bit(f)) [[unlikely]]
            loadPending(f);
        if (isNull(f))
            return std::nullopt;
        return *slot<qint64>(f);
    }

protected:
    explicit Record(RecordType type);
    Record(RecordType type, FromStore);

    // Field defaults and the creation stamps, as every initializer ends.
    void stampCreation();

    template <class T> T get(int f) const;
    template <class T> void set(int f, const T &v);

    Record *linkTarget(int f) const { return *slot<Record *>(f); }
    void setLink(int f, Record *owner);
    void appendToCollection(int index, Record *child);

private:
    friend class ModelContext;
    friend struct RecordSlots;
    enum class State : std::uint8_t { Detached, Inserted, Persistent, Deleted, Removed };
    // Values at the last save, for rollback.
    struct Saved {
        std::byte *data = nullptr;
        FieldMask null = 0;
        FieldMask pending = 0;
        RecordType type = RecordType::Vehicle;
        ~Saved();
    };

    static FieldMask bit(int f) { return FieldMask(1) << f; }
    static CollectionMask collectionBit(int c) { return CollectionMask(CollectionMask(1) << c); }
    template <class S> S *slot(int f) const
    {
        return reinterpret_cast<S *>(m_data + g_slotOffsets[int(m_type)][f]);
    }
    bool isNull(int f) const { return m_null & bit(f); }

    void touchRevision() const;
    void unlinkAll(); // leaves owners' collections and children's links
    void beginWrite();
    void endWrite(int f);
    void loadPending(int f) const; // attachments, large texts and details not read yet
    // A collection's list, made when first needed (most records never own one).
    std::vector<Record *> &collectionRef(int index);

    // The context that holds (or held) this record. Kept by
    // ModelContext::releaseSaved, so ~Record on another thread skips
    // unlinkAll(); never cleared there (see releaseSaved).
    ModelContext *m_context = nullptr;
    qint64 m_key = 0;
    std::byte *m_data = nullptr;
    std::unique_ptr<std::vector<Record *>[]> m_collections; // none until a collection is used
    std::unique_ptr<Saved> m_saved;
    mutable FieldMask m_null = 0;    // fields holding no value
    FieldMask m_dirty = 0;           // fields written since the last save
    mutable FieldMask m_pending = 0; // fields not read from the store yet
    mutable std::uint32_t m_revision; // also moves when a field kept for later is read in
    RecordType m_type;
    State m_state = State::Detached;
    mutable CollectionMask m_loadedCollections = 0; // collections read in full
};

template <class S> const S *RecordSlots::peek(const Record &r, int f)
{
    return r.isNull(f) ? nullptr : r.slot<S>(f);
}

inline bool RecordSlots::isPending(const Record &r, int f) { return r.m_pending & Record::bit(f); }

template <class T> T Record::get(int f) const
{
    if (m_pending & bit(f)) [[unlikely]]
        loadPending(f);
    if constexpr (std::is_same_v<T, std::optional<QByteArray>>) {
        const QByteArray *p = *slot<QByteArray *>(f);
        return p ? std::optional<QByteArray>(*p) : std::nullopt;
    } else if constexpr (IsOptional<T>::value) {
        using Inner = typename IsOptional<T>::Inner;
        if (isNull(f))
            return std::nullopt;
        return T(SlotCodec<Inner>::read(*slot<typename SlotCodec<Inner>::Stored>(f)));
    } else {
        if (isNull(f))
            return T();
        return T(SlotCodec<T>::read(*slot<typename SlotCodec<T>::Stored>(f)));
    }
}

template <class T> void Record::set(int f, const T &v)
{
    beginWrite();
    if constexpr (std::is_same_v<T, std::optional<QByteArray>>) {
        QByteArray *&p = *slot<QByteArray *>(f);
        delete p;
        p = v ? new QByteArray(*v) : nullptr;
        m_null = v ? (m_null & ~bit(f)) : (m_null | bit(f));
    } else if constexpr (IsOptional<T>::value) {
        using Inner = typename IsOptional<T>::Inner;
        using S = typename SlotCodec<Inner>::Stored;
        if (v) {
            *slot<S>(f) = SlotCodec<Inner>::write(*v);
            m_null &= ~bit(f);
        } else {
            *slot<S>(f) = S();
            m_null |= bit(f);
        }
    } else if constexpr (std::is_same_v<T, QString>) {
        // The text it holds already (a default written again, a currency
        // many records share) keeps its block: no copy made to be let go of.
        TextSlot &text = *slot<TextSlot>(f);
        if (isNull(f) || !text.holds(v))
            text = TextSlot(v);
        m_null &= ~bit(f);
    } else {
        *slot<typename SlotCodec<T>::Stored>(f) = SlotCodec<T>::write(v);
        m_null &= ~bit(f);
    }
    endWrite(f);
}

// Accessor pair for a stored field.
#define DULVO_FIELD(Type, getter, setter, index)                                            \
    Type getter() const { return get<Type>(index); }                                         \
    void setter(const Type &v) { set<Type>(index, v); }

} // namespace dulvo
