#include "Services/Sync/CompanionMessages.h"

#include "Models/Records.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Vehicles/VehicleDeletionStore.h"

namespace dulvo {

using snapshot::ObjectReader;
using snapshot::ObjectWriter;

QString rawValue(DulvoSyncMessage::Kind kind)
{
    return kind == DulvoSyncMessage::Kind::envelope ? QStringLiteral("envelope")
                                                    : QStringLiteral("snapshotRequest");
}

// ---- Vehicle ---------------------------------------------------------------

DulvoVehicleSnapshot DulvoVehicleSnapshot::from(const Vehicle &v)
{
    DulvoVehicleSnapshot s;
    copyVehicle(s, v);
    return s;
}

namespace snapshot {

// A companion may leave out every list but the first two.
template <> struct Layout<DulvoVehicleSnapshot> {
    using S = DulvoVehicleSnapshot;
    static constexpr const char *kind = "vehicle";
    static constexpr auto fields = vehicleFields<S>(KeyRule::required, KeyRule::defaulted);
};

} // namespace snapshot

json::Value DulvoVehicleSnapshot::toJson() const { return snapshot::encode(*this); }

DulvoVehicleSnapshot DulvoVehicleSnapshot::fromJson(const json::Value &v, const QString &path)
{
    return snapshot::decode<DulvoVehicleSnapshot>(v, path);
}

// ---- Envelope --------------------------------------------------------------

DulvoSyncEnvelope DulvoSyncEnvelope::from(const std::vector<Vehicle *> &vehicles)
{
    return from(vehicles, DefaultsStore::standard());
}

DulvoSyncEnvelope DulvoSyncEnvelope::from(const std::vector<Vehicle *> &vehicles,
                                          const DefaultsStore &deletions)
{
    DulvoSyncEnvelope e;
    e.exportedAt = Clock::now().toUTC();
    e.vehicles.reserve(vehicles.size());
    for (const Vehicle *v : vehicles)
        e.vehicles.push_back(DulvoVehicleSnapshot::from(*v));
    for (const QUuid &id : VehicleDeletionStore::ids(deletions))
        e.deletedVehicleIDs.push_back(id);
    return e;
}

qint64 DulvoSyncEnvelope::diagnosticReadingCount() const
{
    qint64 n = 0;
    for (const DulvoVehicleSnapshot &v : vehicles)
        n += qint64(v.readings.size());
    return n;
}

json::Value DulvoSyncEnvelope::toJson() const
{
    ObjectWriter w(QStringLiteral("envelope"));
    w.date("exportedAt", exportedAt);
    w.value("vehicles", snapshot::writeArray(vehicles));
    std::vector<json::Value> deleted;
    deleted.reserve(deletedVehicleIDs.size());
    for (const QUuid &id : deletedVehicleIDs)
        deleted.push_back(json::Value::string(snapshot::uuidText(id)));
    w.value("deletedVehicleIDs", json::Value::array(std::move(deleted)));
    return w.take();
}

DulvoSyncEnvelope DulvoSyncEnvelope::fromJson(const json::Value &v)
{
    const ObjectReader r(v, QString());
    DulvoSyncEnvelope e;
    e.exportedAt = r.date("exportedAt");
    e.vehicles = snapshot::Codec<std::vector<DulvoVehicleSnapshot>>::read(r, "vehicles");
    if (const std::vector<json::Value> *ids = r.optArray("deletedVehicleIDs")) {
        e.deletedVehicleIDs.reserve(ids->size());
        for (size_t i = 0; i < ids->size(); ++i) {
            const json::Value &item = (*ids)[i];
            const auto id = item.isString() ? snapshot::parseUuid(item.text()) : std::nullopt;
            if (!id)
                r.fail("deletedVehicleIDs", QStringLiteral("item %1 is not a UUID").arg(i));
            e.deletedVehicleIDs.push_back(*id);
        }
    }
    return e;
}

// ---- Compact JSON ----------------------------------------------------------

namespace {

void appendString(QByteArray &out, std::string_view utf8)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const char *p = utf8.data();
    const char *end = p + utf8.size();
    while (p < end) {
        // Copy the run that needs no escape in one go (Base64 texts are long).
        const char *run = p;
        while (p < end && static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != '\\')
            ++p;
        out.append(run, qsizetype(p - run));
        if (p == end)
            break;
        const auto c = static_cast<unsigned char>(*p++);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    out += '"';
}

// The documents nest a handful of levels at most (envelope, vehicle, record,
// usage), so recursion is bounded by what we build.
void appendValue(QByteArray &out, const json::Value &v)
{
    switch (v.type()) {
    case json::Value::Type::null: out += "null"; break;
    case json::Value::Type::boolean: out += v.asBool() ? "true" : "false"; break;
    case json::Value::Type::number: out.append(v.text().data(), qsizetype(v.text().size())); break;
    case json::Value::Type::string: appendString(out, v.text()); break;
    case json::Value::Type::array: {
        out += '[';
        bool first = true;
        for (const json::Value &item : v.items()) {
            if (!first)
                out += ',';
            first = false;
            appendValue(out, item);
        }
        out += ']';
        break;
    }
    case json::Value::Type::object: {
        out += '{';
        bool first = true;
        for (const auto &[key, value] : v.members()) {
            if (!first)
                out += ',';
            first = false;
            appendString(out, key);
            out += ':';
            appendValue(out, value);
        }
        out += '}';
        break;
    }
    }
}

void setError(QString *out, const QString &text)
{
    if (out)
        *out = text;
}

std::optional<DulvoSyncMessage> messageFrom(const json::Value &doc, QString *error)
{
    try {
        const ObjectReader r(doc, QString());
        DulvoSyncMessage m;
        const QString kind = r.text("kind");
        if (kind == QLatin1String("envelope"))
            m.kind = DulvoSyncMessage::Kind::envelope;
        else if (kind == QLatin1String("snapshotRequest"))
            m.kind = DulvoSyncMessage::Kind::snapshotRequest;
        else
            r.fail("kind", QStringLiteral("\"%1\" is not one of its values").arg(kind));
        if (const json::Value *env = doc.find("envelope"); env && !env->isNull())
            m.envelope = DulvoSyncEnvelope::fromJson(*env);
        return m;
    } catch (const std::exception &e) {
        setError(error, QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

std::optional<DulvoSyncEnvelope> envelopeFrom(const json::Value &doc, QString *error)
{
    try {
        return DulvoSyncEnvelope::fromJson(doc);
    } catch (const std::exception &e) {
        setError(error, QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

// The document's texts stay in `bytes` (decoded in place), so a large frame is
// not copied again.
std::optional<json::Document> parseDocument(QByteArray bytes, int maxDepth, QString *error)
{
    try {
        return json::parseDocument(std::move(bytes), maxDepth);
    } catch (const std::exception &e) {
        setError(error, QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

} // namespace

QByteArray compactJson(const json::Value &value)
{
    QByteArray out;
    out.reserve(4096);
    appendValue(out, value);
    return out;
}

QByteArray encodeSnapshotRequest() { return QByteArrayLiteral("{\"kind\":\"snapshotRequest\"}"); }

EnvelopeStreamWriter::EnvelopeStreamWriter(const QDateTime &exportedAt)
{
    ObjectWriter head(QStringLiteral("envelope"));
    head.date("exportedAt", exportedAt);
    m_out.reserve(1 << 16);
    m_out += "{\"exportedAt\":";
    appendValue(m_out, *head.take().find("exportedAt"));
    m_out += ",\"vehicles\":[";
}

void EnvelopeStreamWriter::add(const DulvoVehicleSnapshot &vehicle)
{
    if (!m_first)
        m_out += ',';
    m_first = false;
    appendValue(m_out, vehicle.toJson());
}

QByteArray EnvelopeStreamWriter::finish(const std::vector<QUuid> &deletedVehicleIDs)
{
    m_out += "],\"deletedVehicleIDs\":[";
    for (size_t i = 0; i < deletedVehicleIDs.size(); ++i) {
        if (i)
            m_out += ',';
        appendString(m_out, snapshot::uuidText(deletedVehicleIDs[i]));
    }
    m_out += "]}";
    m_out.squeeze();
    return std::move(m_out);
}

std::optional<QByteArray> encodeEnvelope(const DulvoSyncEnvelope &envelope, QString *error)
{
    try {
        EnvelopeStreamWriter writer(envelope.exportedAt);
        for (const DulvoVehicleSnapshot &v : envelope.vehicles)
            writer.add(v);
        return writer.finish(envelope.deletedVehicleIDs);
    } catch (const std::exception &e) {
        setError(error, QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

std::optional<QByteArray> encodeMessage(const DulvoSyncMessage &message, QString *error)
{
    try {
        json::Value o = json::Value::object();
        o.insert("kind", json::Value::string(rawValue(message.kind)));
        if (message.envelope)
            o.insert("envelope", message.envelope->toJson());
        return compactJson(o);
    } catch (const std::exception &e) {
        setError(error, QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

std::optional<DulvoSyncMessage> decodeMessage(const QByteArray &json, QString *error)
{
    const auto doc = parseDocument(json, SyncDecodeLimits().maxDepth, error);
    return doc ? messageFrom(doc->root(), error) : std::nullopt;
}

std::optional<DulvoSyncEnvelope> decodeEnvelope(const QByteArray &json, QString *error)
{
    const auto doc = parseDocument(json, SyncDecodeLimits().maxDepth, error);
    return doc ? envelopeFrom(doc->root(), error) : std::nullopt;
}

SyncDatum recognizeSyncDatum(QByteArray frame, const SyncDecodeLimits &limits)
{
    SyncDatum d;
    if (frame.size() > limits.maxBytes) {
        d.error = QStringLiteral("The frame is larger than allowed.");
        return d;
    }
    // Parsed once; read as a message, then the same document as a bare envelope.
    const auto parsed = parseDocument(std::move(frame), limits.maxDepth, &d.error);
    if (!parsed)
        return d;
    const json::Value &doc = parsed->root();
    QString messageError;
    if (auto message = messageFrom(doc, &messageError)) {
        if (message->kind == DulvoSyncMessage::Kind::snapshotRequest) {
            d.kind = SyncDatum::Kind::snapshotRequest;
        } else if (message->envelope) {
            d.kind = SyncDatum::Kind::envelope;
            d.envelope = std::make_shared<const DulvoSyncEnvelope>(std::move(*message->envelope));
        } else {
            d.kind = SyncDatum::Kind::emptyEnvelopeMessage;
        }
        return d;
    }
    if (auto envelope = envelopeFrom(doc, &d.error)) {
        d.kind = SyncDatum::Kind::envelope;
        d.envelope = std::make_shared<const DulvoSyncEnvelope>(std::move(*envelope));
        d.error.clear();
    }
    return d;
}

} // namespace dulvo
