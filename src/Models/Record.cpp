/*
 * Keeps a record's fields as variants indexed by the type's schema, and its links in step with the
 * owners' child lists. A write tells the context with willChange, stores the value, marks it dirty
 * and ends with didWrite; links take the same path through setLink, which also edits both owners'
 * collections. A blob whose m_blobPending bit is set is fetched through the context when it is
 * first read.
 */
#include "Models/Record.h"

#include "Models/ModelContext.h"
#include "Platform/Clock.h"

#include <array>

namespace dulvo {

namespace {
// One mask bit per field, so f must lie in 0 to 63: field 3 gives 8.
std::uint64_t bit(int f) { return std::uint64_t(1) << f; }
} // namespace

QDateTime ValueCodec<QDateTime>::from(const Value &v)
{
    auto p = std::get_if<qint64>(&v);
    return Clock::fromMSecs(p ? *p : 0);
}

// The schema's defaults fill the values directly; no context exists yet, so nothing is notified
// and m_dirty stays 0.
Record::Record(RecordType type) : m_type(type)
{
    const TypeSpec &s = typeSpec(type);
    m_values.resize(s.fields.size());
    const qint64 now = Clock::nowMSecs();
    for (std::size_t i = 0; i < s.fields.size(); ++i) {
        const FieldSpec &f = s.fields[i];
        switch (f.defaultKind) {
        case DefaultKind::Fixed: m_values[i] = f.defaultValue; break;
        case DefaultKind::NewUuid: m_values[i] = QUuid::createUuid(); break;
        case DefaultKind::Now: m_values[i] = now; break;
        case DefaultKind::Absent: m_values[i] = std::monostate(); break;
        }
    }
    m_collections.resize(s.collections.size());
}

Record::~Record() = default;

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
    writeRaw(created, Value(Clock::nowMSecs()));
    writeRaw(updated, Value(Clock::nowMSecs()));
}

const Value &Record::rawValue(int field) const { return m_values[field]; }

bool Record::hasBlob(int field) const
{
    return (m_blobPending & bit(field)) || std::holds_alternative<QByteArray>(m_values[field]);
}

void Record::loadBlobIfNeeded(int f) const
{
    if (!(m_blobPending & bit(f)))
        return;
    // Cleared first, so the bit is already off while the context runs.
    m_blobPending &= ~bit(f);
    QByteArray bytes = m_context ? m_context->loadBlob(this, f) : QByteArray();
    // A null array reads as absent, while an empty but non-null one stays a value.
    m_values[f] = bytes.isNull() ? Value() : Value(bytes);
}

void Record::writeValue(int f, Value v)
{
    m_values[f] = std::move(v);
    // The new value replaces the stored blob, so a later read must not fetch the old one over it.
    m_blobPending &= ~bit(f);
    m_dirty |= bit(f);
}

void Record::writeRaw(int field, Value v)
{
    if (schema().fields[field].kind == FieldKind::Link) {
        // Any value but a Record pointer unlinks.
        auto p = std::get_if<Record *>(&v);
        setLink(field, p ? *p : nullptr);
        return;
    }
    if (m_context)
        m_context->willChange(this);
    writeValue(field, std::move(v));
    if (m_context)
        m_context->didWrite(this, field);
}

Record *Record::linkTarget(int f) const
{
    auto p = std::get_if<Record *>(&m_values[f]);
    return p ? *p : nullptr;
}

void Record::setLink(int f, Record *owner)
{
    const FieldSpec &fs = schema().fields[f];
    Record *old = linkTarget(f);
    if (m_context)
        m_context->willChange(this);
    // With an unchanged owner the lists stay as they are, which avoids a second entry, yet the
    // field is still written and reported.
    if (old != owner) {
        if (old) {
            auto &c = old->m_collections[fs.inverseCollection];
            c.erase(std::remove(c.begin(), c.end(), this), c.end());
            if (old->m_context)
                old->m_context->didChangeCollection(old, fs.inverseCollection);
        }
        if (owner) {
            owner->m_collections[fs.inverseCollection].push_back(this);
            if (owner->m_context)
                owner->m_context->didChangeCollection(owner, fs.inverseCollection);
        }
    }
    writeValue(f, owner ? Value(owner) : Value());
    if (m_context)
        m_context->didWrite(this, f);
}

void Record::appendToCollection(int index, Record *child)
{
    if (!child)
        return;
    // Set from the child's side, so its former owner loses it as well.
    child->setLink(schema().collections[index].childLinkField, this);
}

} // namespace dulvo
