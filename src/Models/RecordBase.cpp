/*
 * Packs a record's fields into one raw memory block, laid out per record type from the schema.
 * RecordSlots constructs, copies, reads and destroys the typed slots, with Value as the exchange
 * form; absence is kept apart in the m_null mask. A new record clones its type's prototype block,
 * while one made with FromStore starts with empty slots. Writes run beginWrite, slot change,
 * endWrite, so the context hears before and after; setLink follows the same order while editing
 * the owners' lists. Pending fields and collections not loaded yet are fetched through the context
 * when read.
 */
#include "Models/RecordBase.h"

#include "Models/ModelContext.h"
#include "Platform/Clock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <new>

namespace dulvo {

namespace {

// Optional and plain kinds share a slot kind, since absence is held in m_null and not in the slot.
// Date-times are milliseconds in 64 bits, enumerations a 32-bit case index.
SlotKind slotKind(FieldKind k)
{
    switch (k) {
    case FieldKind::Uuid: case FieldKind::OptUuid: return SlotKind::Uuid;
    case FieldKind::Text: case FieldKind::OptText: return SlotKind::String;
    case FieldKind::Int: case FieldKind::OptInt: case FieldKind::DateTime: case FieldKind::OptDateTime:
        return SlotKind::Int64;
    case FieldKind::Double: case FieldKind::OptDouble: return SlotKind::Double;
    case FieldKind::Bool: return SlotKind::Bool;
    case FieldKind::Decimal: return SlotKind::Decimal;
    case FieldKind::Blob: return SlotKind::Bytes;
    case FieldKind::StringList: return SlotKind::List;
    case FieldKind::Enum: case FieldKind::OptEnum: return SlotKind::Int32;
    case FieldKind::Link: return SlotKind::Link;
    }
    return SlotKind::Int64;
}

// Sizes describe what lies in the block itself: Bytes takes just a pointer, its array being a
// separate heap object that the slot owns, whereas Link's pointer owns nothing.
std::pair<std::size_t, std::size_t> sizeAlign(SlotKind k)
{
    switch (k) {
    case SlotKind::Uuid: return {sizeof(QUuid), alignof(QUuid)};
    case SlotKind::String: return {sizeof(TextSlot), alignof(TextSlot)};
    case SlotKind::Int64: return {sizeof(qint64), alignof(qint64)};
    case SlotKind::Double: return {sizeof(double), alignof(double)};
    case SlotKind::Bool: return {sizeof(bool), alignof(bool)};
    case SlotKind::Decimal: return {sizeof(DecimalSlot), alignof(DecimalSlot)};
    case SlotKind::Bytes: return {sizeof(QByteArray *), alignof(QByteArray *)};
    case SlotKind::List: return {sizeof(TextListSlot), alignof(TextListSlot)};
    case SlotKind::Int32: return {sizeof(std::int32_t), alignof(std::int32_t)};
    case SlotKind::Link: return {sizeof(Record *), alignof(Record *)};
    }
    return {8, 8};
}

constexpr std::size_t kBlockAlign = 8;

// Places fields by alignment, while offset and slot stay indexed by schema position. With a Bool,
// a Double and an Int32 slot aligned to 1, 8 and 4 bytes, the Double goes to 0, the Int32 to 8 and
// the Bool to 12; the end at 13 is rounded up to a size of 16.
RecordLayout makeLayout(const TypeSpec &s)
{
    RecordLayout l;
    const std::size_t n = s.fields.size();
    l.offset.resize(n);
    l.slot.resize(n);
    std::vector<int> order(n);
    for (std::size_t i = 0; i < n; ++i) {
        l.slot[i] = slotKind(s.fields[i].kind);
        order[i] = int(i);
    }
    // Widest alignment first, so the block has no holes.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return sizeAlign(l.slot[a]).second > sizeAlign(l.slot[b]).second;
    });
    std::size_t at = 0;
    for (int i : order) {
        const auto [size, align] = sizeAlign(l.slot[i]);
        at = (at + align - 1) / align * align;
        // Offsets are 16 bits wide, so a record's slots must all start below 65536.
        l.offset[i] = std::uint16_t(at);
        at += size;
    }
    l.size = (at + kBlockAlign - 1) / kBlockAlign * kBlockAlign;
    return l;
}

} // namespace

const std::uint16_t *g_slotOffsets[kRecordTypeCount] = {};

// The layouts of all types are built on the first call and do not change afterwards, so references
// and offset pointers into them stay valid.
const RecordLayout &recordLayout(RecordType t)
{
    static const std::array<RecordLayout, kRecordTypeCount> layouts = [] {
        std::array<RecordLayout, kRecordTypeCount> out;
        for (int i = 0; i < kRecordTypeCount; ++i)
            out[i] = makeLayout(typeSpec(RecordType(i)));
        return out;
    }();
    // Runs once layouts is complete, because the pointers must go into its final vectors. Until
    // then g_slotOffsets holds null pointers; both Record constructors get here before they use a
    // slot.
    [[maybe_unused]] static const bool published = [] {
        for (int i = 0; i < kRecordTypeCount; ++i)
            g_slotOffsets[i] = layouts[i].offset.data();
        return true;
    }();
    return layouts[int(t)];
}

QDateTime SlotCodec<QDateTime>::read(qint64 ms) { return Clock::fromMSecs(ms); }

// Returns a block the caller owns and must hand to release with the same layout, since only the
// layout tells which destructors to run.
std::byte *RecordSlots::allocate(const RecordLayout &l)
{
    // The system allocator's blocks are aligned for every slot kind; asking
    // for the alignment would take its much slower aligned path.
    static_assert(alignof(std::max_align_t) >= kBlockAlign);
    auto *data = static_cast<std::byte *>(::operator new(l.size));
    for (std::size_t i = 0; i < l.slot.size(); ++i)
        construct(l.slot[i], data + l.offset[i]);
    return data;
}

void RecordSlots::release(const RecordLayout &l, std::byte *data)
{
    if (!data)
        return;
    for (std::size_t i = 0; i < l.slot.size(); ++i)
        destroy(l.slot[i], data + l.offset[i]);
    ::operator delete(data);
}

void RecordSlots::construct(SlotKind k, std::byte *p)
{
    switch (k) {
    case SlotKind::Uuid: new (p) QUuid(); break;
    case SlotKind::String: new (p) TextSlot(); break;
    case SlotKind::Int64: new (p) qint64(0); break;
    case SlotKind::Double: new (p) double(0); break;
    case SlotKind::Bool: new (p) bool(false); break;
    case SlotKind::Decimal: new (p) DecimalSlot(); break;
    case SlotKind::Bytes: new (p) QByteArray *(nullptr); break;
    case SlotKind::List: new (p) TextListSlot(); break;
    case SlotKind::Int32: new (p) std::int32_t(0); break;
    case SlotKind::Link: new (p) Record *(nullptr); break;
    }
}

void RecordSlots::destroy(SlotKind k, std::byte *p)
{
    switch (k) {
    case SlotKind::String: reinterpret_cast<TextSlot *>(p)->~TextSlot(); break;
    case SlotKind::List: reinterpret_cast<TextListSlot *>(p)->~TextListSlot(); break;
    case SlotKind::Decimal: reinterpret_cast<DecimalSlot *>(p)->~DecimalSlot(); break;
    case SlotKind::Bytes: delete *reinterpret_cast<QByteArray **>(p); break;
    // The other kinds need no destructor; a Link only points at its record and does not delete it.
    default: break;
    }
}

// Both slots must already be constructed and be distinct: the Bytes case deletes the target's
// array before it copies the source's.
void RecordSlots::assign(SlotKind k, std::byte *to, const std::byte *from)
{
    switch (k) {
    case SlotKind::Uuid: *reinterpret_cast<QUuid *>(to) = *reinterpret_cast<const QUuid *>(from); break;
    case SlotKind::String: *reinterpret_cast<TextSlot *>(to) = *reinterpret_cast<const TextSlot *>(from); break;
    case SlotKind::Int64: *reinterpret_cast<qint64 *>(to) = *reinterpret_cast<const qint64 *>(from); break;
    case SlotKind::Double: *reinterpret_cast<double *>(to) = *reinterpret_cast<const double *>(from); break;
    case SlotKind::Bool: *reinterpret_cast<bool *>(to) = *reinterpret_cast<const bool *>(from); break;
    case SlotKind::Decimal: *reinterpret_cast<DecimalSlot *>(to) = *reinterpret_cast<const DecimalSlot *>(from); break;
    case SlotKind::Bytes: {
        auto *&dst = *reinterpret_cast<QByteArray **>(to);
        const QByteArray *src = *reinterpret_cast<QByteArray *const *>(from);
        delete dst;
        dst = src ? new QByteArray(*src) : nullptr;
        break;
    }
    case SlotKind::List: *reinterpret_cast<TextListSlot *>(to) = *reinterpret_cast<const TextListSlot *>(from); break;
    case SlotKind::Int32: *reinterpret_cast<std::int32_t *>(to) = *reinterpret_cast<const std::int32_t *>(from); break;
    case SlotKind::Link: *reinterpret_cast<Record **>(to) = *reinterpret_cast<Record *const *>(from); break;
    }
}

// Turns a slot back into a Value, asking isNull first because a zero or empty slot alone cannot
// tell absence from a real zero.
Value RecordSlots::read(const Record &r, int f)
{
    if (r.isNull(f))
        return std::monostate();
    switch (recordLayout(r.m_type).slot[f]) {
    case SlotKind::Uuid: return *r.slot<QUuid>(f);
    case SlotKind::String: return r.slot<TextSlot>(f)->get();
    case SlotKind::Int64: return *r.slot<qint64>(f);
    case SlotKind::Double: return *r.slot<double>(f);
    case SlotKind::Bool: return *r.slot<bool>(f);
    case SlotKind::Decimal: return r.slot<DecimalSlot>(f)->get();
    case SlotKind::Bytes: {
        const QByteArray *p = *r.slot<QByteArray *>(f);
        return p ? Value(*p) : Value();
    }
    case SlotKind::List: return r.slot<TextListSlot>(f)->get();
    case SlotKind::Int32: return qint64(*r.slot<std::int32_t>(f));
    case SlotKind::Link: {
        Record *p = *r.slot<Record *>(f);
        return p ? Value(p) : Value();
    }
    }
    return std::monostate();
}

void RecordSlots::write(Record &r, int f, Value &&v) { fill(r, f, std::move(v)); }

// Stores the value and sets the null bit to match. Revision, dirty bit and notifications are left
// to the caller, so a field can also be filled without counting as changed.
void RecordSlots::fill(const Record &r, int f, Value &&v)
{
    if (put(recordLayout(r.m_type).slot[f], r.slot<std::byte>(f), v))
        r.m_null &= ~Record::bit(f);
    else
        r.m_null |= Record::bit(f);
}

// Returns whether the slot now holds a value. A Value of another type than the slot expects counts
// as absent: a qint64 put into a String slot leaves a default text and returns false.
bool RecordSlots::put(SlotKind k, std::byte *slot, Value &v)
{
    switch (k) {
    case SlotKind::Uuid: return take<QUuid, QUuid>(slot, v);
    case SlotKind::String: return take<QString, TextSlot>(slot, v);
    case SlotKind::Int64: return take<qint64, qint64>(slot, v);
    case SlotKind::Double: return take<double, double>(slot, v);
    case SlotKind::Bool: return take<bool, bool>(slot, v);
    case SlotKind::Decimal: return take<Decimal, DecimalSlot>(slot, v);
    case SlotKind::List: return take<QStringList, TextListSlot>(slot, v);
    case SlotKind::Bytes: {
        QByteArray *&p = *reinterpret_cast<QByteArray **>(slot);
        delete p;
        p = nullptr;
        // Moves the bytes out of v; an empty array still gets an object and so counts as a value.
        if (auto b = std::get_if<QByteArray>(&v))
            p = new QByteArray(std::move(*b));
        return p != nullptr;
    }
    case SlotKind::Int32: {
        auto i = std::get_if<qint64>(&v);
        *reinterpret_cast<std::int32_t *>(slot) = i ? std::int32_t(*i) : 0;
        return i != nullptr;
    }
    case SlotKind::Link: {
        auto p = std::get_if<Record *>(&v);
        *reinterpret_cast<Record **>(slot) = p ? *p : nullptr;
        // A Record pointer that is null is as absent as no pointer at all.
        return p && *p;
    }
    }
    return true;
}

// T is the alternative looked for in the Value, S the type kept in the slot; v is moved from only
// where they are the same.
template <class T, class S> bool RecordSlots::take(std::byte *slot, Value &v)
{
    T *p = std::get_if<T>(&v);
    if constexpr (std::is_same_v<T, S>)
        *reinterpret_cast<S *>(slot) = p ? std::move(*p) : T();
    else
        *reinterpret_cast<S *>(slot) = p ? S(*p) : S();
    return p != nullptr;
}

void RecordSlots::copy(const RecordLayout &l, std::byte *to, const std::byte *from)
{
    for (std::size_t i = 0; i < l.slot.size(); ++i)
        assign(l.slot[i], to + l.offset[i], from + l.offset[i]);
}

Record::Saved::~Saved() { RecordSlots::release(recordLayout(type), data); }

namespace {
std::atomic<std::uint32_t> g_revisions{0};
// Each thread takes revisions from a block of its own, so that threads making
// records side by side (an import reading on one, saving on another) do not
// contend for the counter on every write.
constexpr std::uint32_t kRevisionBlock = 1024;
thread_local std::uint32_t t_nextRevision = 0;
thread_local std::uint32_t t_revisionsLeft = 0;
} // namespace

// Gives the record the thread's next revision. The first block covers 1 to 1024 and the next 1025
// to 2048, whichever thread takes it, so numbers differ across threads but do not tell which write
// came first.
void Record::touchRevision() const
{
    if (t_revisionsLeft == 0) {
        t_nextRevision = g_revisions.fetch_add(kRevisionBlock, std::memory_order_relaxed) + 1;
        t_revisionsLeft = kRevisionBlock;
    }
    --t_revisionsLeft;
    m_revision = t_nextRevision++;
}

// For a record whose values come from the store: slots start zero or empty without schema
// defaults, identifier or stamps, and unlike the other constructor its collections are not marked
// as loaded.
Record::Record(RecordType type, FromStore) : m_revision(0), m_type(type)
{
    touchRevision();
    const RecordLayout &l = recordLayout(type);
    m_data = RecordSlots::allocate(l);
}

// The fields of a new record of one type as the schema's fixed defaults set
// them, written once: each new record copies them (its texts share the
// prototype's blocks), then takes an identifier and a moment of its own.
// Never destroyed: records may share its blocks until the process ends.
struct RecordSlots::Prototype {
    std::byte *data = nullptr;
    FieldMask null = 0;
    std::vector<int> fresh; // the fields whose default is made anew: a new identifier, now
};

const RecordSlots::Prototype &RecordSlots::prototype(RecordType type)
{
    static const std::array<Prototype, kRecordTypeCount> prototypes = [] {
        std::array<Prototype, kRecordTypeCount> out;
        for (int t = 0; t < kRecordTypeCount; ++t) {
            const TypeSpec &s = typeSpec(RecordType(t));
            const RecordLayout &l = recordLayout(RecordType(t));
            Prototype &p = out[std::size_t(t)];
            p.data = allocate(l);
            for (std::size_t i = 0; i < s.fields.size(); ++i) {
                const FieldSpec &f = s.fields[i];
                if (f.defaultKind == DefaultKind::Fixed) {
                    // A copy, because put may move the value out while the schema's default must
                    // stay intact.
                    Value v = f.defaultValue;
                    if (!put(l.slot[i], p.data + l.offset[i], v))
                        p.null |= Record::bit(int(i));
                } else if (f.defaultKind == DefaultKind::Absent) {
                    p.null |= Record::bit(int(i));
                } else {
                    // The slot keeps its zero value for now and no null bit is set; the
                    // constructor writes it.
                    p.fresh.push_back(int(i));
                }
            }
        }
        return out;
    }();
    return prototypes[std::size_t(type)];
}

namespace {

// A new storage block holding what `from` holds: its plain slots copied as
// bytes, its texts and lists sharing their blocks, the rest copied.
std::byte *clone(const RecordLayout &l, const std::byte *from)
{
    auto *data = static_cast<std::byte *>(::operator new(l.size));
    std::memcpy(data, from, l.size);
    // The copied bytes of owning slots are only aliases of the source's, so new objects are
    // constructed over them without destroying anything; a destructor here would release what the
    // source still holds.
    for (std::size_t i = 0; i < l.slot.size(); ++i) {
        std::byte *to = data + l.offset[i];
        const std::byte *source = from + l.offset[i];
        switch (l.slot[i]) {
        case SlotKind::String: new (to) TextSlot(*reinterpret_cast<const TextSlot *>(source)); break;
        case SlotKind::List: new (to) TextListSlot(*reinterpret_cast<const TextListSlot *>(source)); break;
        case SlotKind::Decimal: new (to) DecimalSlot(*reinterpret_cast<const DecimalSlot *>(source)); break;
        case SlotKind::Bytes: {
            const QByteArray *bytes = *reinterpret_cast<QByteArray *const *>(source);
            // Two slots with the same pointer would delete the array twice.
            new (to) QByteArray *(bytes ? new QByteArray(*bytes) : nullptr);
            break;
        }
        default: break; // its bytes are its value
        }
    }
    return data;
}

} // namespace

// Fixed defaults arrive with the cloned block; only the fields in fresh are written one by one,
// through RecordSlots::write, which leaves the dirty mask alone.
Record::Record(RecordType type) : m_revision(0), m_type(type)
{
    touchRevision();
    const RecordSlots::Prototype &p = RecordSlots::prototype(type);
    m_data = clone(recordLayout(type), p.data);
    m_null = p.null;
    const TypeSpec &s = typeSpec(type);
    // One reading for the whole record, so its Now fields agree.
    const qint64 now = Clock::nowMSecs();
    for (const int i : p.fresh) {
        if (s.fields[std::size_t(i)].defaultKind == DefaultKind::NewUuid)
            RecordSlots::write(*this, i, QUuid::createUuid());
        else
            RecordSlots::write(*this, i, now);
    }
    // A new record has nothing stored to read.
    m_loadedCollections = CollectionMask(~CollectionMask(0));
}

Record::~Record()
{
    // A record no context owns may still be linked to owners or hold
    // children: neither end may keep pointing at it. A record a context let
    // go of (releaseSaved) keeps m_context and is destroyed, maybe on another
    // thread, without touching its owners: m_context is only tested here.
    if (!m_context)
        unlinkAll();
    RecordSlots::release(recordLayout(m_type), m_data);
}

// Cuts the ties in both directions: this record leaves its owners' lists, then its children lose
// their pointer to it. Slots are cleared directly, with no dirty bit; only an owner's context
// hears of it.
void Record::unlinkAll()
{
    const TypeSpec &s = schema();
    for (std::size_t i = 0; i < s.fields.size(); ++i) {
        if (s.fields[i].kind != FieldKind::Link)
            continue;
        Record *owner = linkTarget(int(i));
        if (!owner)
            continue;
        const int index = s.fields[i].inverseCollection;
        if (owner->m_collections) {
            auto &c = owner->m_collections[index];
            c.erase(std::remove(c.begin(), c.end(), this), c.end());
        }
        *slot<Record *>(int(i)) = nullptr;
        if (owner->m_context)
            owner->m_context->didChangeCollection(owner, index);
    }
    if (!m_collections)
        return;
    for (std::size_t c = 0; c < s.collections.size(); ++c) {
        const int field = s.collections[c].childLinkField;
        for (Record *child : m_collections[c]) {
            // A child that already points to another owner keeps that link.
            if (child->linkTarget(field) == this) {
                *child->slot<Record *>(field) = nullptr;
                child->m_null |= bit(field);
            }
        }
    }
}

// Writes both stamps straight into their Int64 slots. A type with hasTimestamps must have both
// fields, since an index that is not found stays 0 and would address the schema's first field.
void Record::stampCreation()
{
    const TypeSpec &s = schema();
    if (!s.hasTimestamps)
        return;
    // Where the two stamps sit, found once per record type.
    static const auto stampFields = [] {
        std::array<std::pair<int, int>, kRecordTypeCount> out{};
        for (int t = 0; t < kRecordTypeCount; ++t) {
            const auto &fields = typeSpec(RecordType(t)).fields;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (qstrcmp(fields[i].name, "createdDate") == 0)
                    out[t].first = int(i);
                else if (qstrcmp(fields[i].name, "updatedDate") == 0)
                    out[t].second = int(i);
            }
        }
        return out;
    }();
    // createdDate first, then updatedDate, each from its own reading.
    const auto [created, updated] = stampFields[int(s.type)];
    for (const int f : {created, updated}) {
        beginWrite();
        *slot<qint64>(f) = Clock::nowMSecs();
        m_null &= ~bit(f);
        endWrite(f);
    }
}

Value Record::rawValue(int field) const
{
    if (m_pending & bit(field))
        loadPending(field);
    return RecordSlots::read(*this, field);
}

bool Record::hasBlob(int field) const
{
    // Pending and no value at once: listed without it, not known yet.
    if ((m_pending & m_null & bit(field)) && m_context && m_key > 0)
        m_context->readPresence(this, field);
    // A field still pending counts as holding bytes, without reading them.
    return (m_pending & bit(field)) || !isNull(field);
}

void Record::loadPending(int f) const
{
    // Cleared before the context is called, so a read of the same field during loading does not
    // start a second load.
    m_pending &= ~bit(f);
    if (m_context)
        m_context->loadPendingField(this, f);
}

// Returns a copy, so a caller may relink children while walking it.
std::vector<Record *> Record::collection(int index) const
{
    if (m_context && !(m_loadedCollections & collectionBit(index)))
        m_context->loadCollection(this, index);
    return m_collections ? m_collections[index] : std::vector<Record *>();
}

// Allocates the lists on first need, one per collection in the schema, and does not load stored
// children: callers see just what is in memory.
std::vector<Record *> &Record::collectionRef(int index)
{
    if (!m_collections)
        m_collections.reset(new std::vector<Record *>[schema().collections.size()]);
    return m_collections[index];
}

// Has to run before the slot changes, while the context can still see the old values.
void Record::beginWrite()
{
    if (m_context)
        m_context->willChange(this);
}

void Record::endWrite(int f)
{
    touchRevision();
    // The new value supersedes the stored one; with the bit left on, the next read would load over
    // it.
    m_pending &= ~bit(f);
    m_dirty |= bit(f);
    if (m_context)
        m_context->didWrite(this, f);
}

void Record::writeRaw(int field, Value v)
{
    if (schema().fields[field].kind == FieldKind::Link) {
        auto p = std::get_if<Record *>(&v);
        setLink(field, p ? *p : nullptr);
        return;
    }
    beginWrite();
    RecordSlots::write(*this, field, std::move(v));
    endWrite(field);
}

// Moves this record from its old owner's list to the end of the new one's, then sets the slot.
// Relinking to the same owner leaves the lists alone but still counts as a write, with a new
// revision and a dirty bit.
void Record::setLink(int f, Record *owner)
{
    const FieldSpec &fs = schema().fields[f];
    Record *old = linkTarget(f);
    if (m_context)
        m_context->willChange(this);
    if (old != owner) {
        if (old) {
            auto &c = old->collectionRef(fs.inverseCollection);
            c.erase(std::remove(c.begin(), c.end(), this), c.end());
            if (old->m_context)
                old->m_context->didChangeCollection(old, fs.inverseCollection);
        }
        if (owner) {
            owner->collectionRef(fs.inverseCollection).push_back(this);
            if (owner->m_context)
                owner->m_context->didChangeCollection(owner, fs.inverseCollection);
        }
    }
    *slot<Record *>(f) = owner;
    touchRevision();
    if (owner)
        m_null &= ~bit(f);
    else
        m_null |= bit(f);
    m_dirty |= bit(f);
    if (m_context)
        m_context->didWrite(this, f);
}

void Record::appendToCollection(int index, Record *child)
{
    if (!child)
        return;
    // Going through the child's link updates both ends and takes the child out of a former owner's
    // list.
    child->setLink(schema().collections[index].childLinkField, this);
}

} // namespace dulvo
