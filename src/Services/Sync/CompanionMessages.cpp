#include "Services/Sync/CompanionMessages.h"

#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Vehicles/VehicleDeletionStore.h"

#include <algorithm>
#include <exception>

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
    static constexpr RecordType record = RecordType::Vehicle;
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

namespace {

// Vehicles read one at a time while the frame is parsed (see
// recognizeSyncDatum), for one of the places an envelope can stand.
struct StreamedVehicles {
    std::vector<DulvoVehicleSnapshot> vehicles;
    std::exception_ptr error; // of the first vehicle that could not be read
};

// `streamed`: the vehicles were read already, the tree holds nulls for them.
DulvoSyncEnvelope readEnvelope(const json::Value &v, StreamedVehicles *streamed)
{
    const ObjectReader r(v, QString());
    snapshot::refuseKeysGivenTwice(v, QString(), {"exportedAt", "vehicles", "deletedVehicleIDs"});
    DulvoSyncEnvelope e;
    e.exportedAt = r.date("exportedAt");
    if (!streamed) {
        e.vehicles = snapshot::Codec<std::vector<DulvoVehicleSnapshot>>::read(r, "vehicles");
    } else {
        r.array("vehicles"); // there, and an array
        if (streamed->error)
            std::rethrow_exception(streamed->error);
        e.vehicles = std::move(streamed->vehicles);
    }
    if (const std::vector<json::Value> *ids = r.optArray("deletedVehicleIDs")) {
        e.deletedVehicleIDs.reserve(ids->size());
        for (size_t i = 0; i < ids->size(); ++i) {
            const json::Value &item = (*ids)[i];
            const auto id = item.isString() ? snapshot::parseUuid(item.text()) : std::nullopt;
            if (!id)
                r.fail("deletedVehicleIDs", QStringLiteral("not a list of identifiers"));
            e.deletedVehicleIDs.push_back(*id);
        }
    }
    return e;
}

} // namespace

DulvoSyncEnvelope DulvoSyncEnvelope::fromJson(const json::Value &v) { return readEnvelope(v, nullptr); }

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

// An attachment as its Base64 text, written straight into `out` (Base64
// needs no escapes): never held as text of its own.
void appendBase64(QByteArray &out, const QByteArray &bytes)
{
    const qsizetype at = out.size();
    const qsizetype n = (bytes.size() + 2) / 3 * 4;
    out.resize(at + n + 2);
    char *p = out.data() + at;
    p[0] = '"';
    json::encodeBase64(bytes, p + 1);
    p[n + 1] = '"';
}

// The documents nest a handful of levels at most (envelope, vehicle, record,
// usage), so recursion is bounded by what we build.
void appendValue(QByteArray &out, const json::Value &v)
{
    switch (v.type()) {
    case json::Value::Type::null: out += "null"; break;
    case json::Value::Type::boolean: out += v.asBool() ? "true" : "false"; break;
    case json::Value::Type::number: out.append(v.text().data(), qsizetype(v.text().size())); break;
    case json::Value::Type::string:
        if (const QByteArray *bytes = v.base64Bytes())
            appendBase64(out, *bytes);
        else
            appendString(out, v.text());
        break;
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

// Why a document was not read, as the status line shows it: a value of the
// document itself named by its label, one inside a vehicle by the records
// that hold it.
QString reason(const std::exception &e)
{
    if (const auto *refusal = dynamic_cast<const BoundError *>(&e);
        refusal && refusal->names.isEmpty() && refusal->label.isEmpty())
        return refusal->within({}, snapshot::keyLabel(refusal->key)).message();
    return QString::fromUtf8(e.what());
}

std::optional<DulvoSyncMessage> messageFrom(const json::Value &doc, QString *error,
                                            StreamedVehicles *streamed = nullptr)
{
    try {
        const ObjectReader r(doc, QString());
        snapshot::refuseKeysGivenTwice(doc, QString(), {"kind", "envelope"});
        DulvoSyncMessage m;
        const QString kind = r.text("kind");
        if (kind == QLatin1String("envelope"))
            m.kind = DulvoSyncMessage::Kind::envelope;
        else if (kind == QLatin1String("snapshotRequest"))
            m.kind = DulvoSyncMessage::Kind::snapshotRequest;
        else
            r.fail("kind", QStringLiteral("not one of its values"));
        if (const json::Value *env = doc.find("envelope"); env && !env->isNull()) {
            if (!env->isObject())
                r.fail("envelope", QStringLiteral("not an envelope"));
            m.envelope = readEnvelope(*env, streamed);
        }
        return m;
    } catch (const std::exception &e) {
        setError(error, reason(e));
        return std::nullopt;
    }
}

std::optional<DulvoSyncEnvelope> envelopeFrom(const json::Value &doc, QString *error,
                                              StreamedVehicles *streamed = nullptr)
{
    try {
        return readEnvelope(doc, streamed);
    } catch (const std::exception &e) {
        setError(error, reason(e));
        return std::nullopt;
    }
}

// The document's texts stay in `bytes` (decoded in place), so a large frame is
// not copied again.
std::optional<json::Document> parseDocument(QByteArray bytes, int maxDepth, QString *error,
                                            const json::ElementTaker *taker = nullptr)
{
    try {
        return json::parseDocument(std::move(bytes), maxDepth, taker);
    } catch (const json::JsonError &e) {
        // A document begun as one, worded as a value refused: where it
        // broke, named by the records it had open.
        setError(error, e.open ? BoundError(QString(), QString(), snapshot::brokenText(e, "document"), true)
                                     .within(snapshot::openRecords(*e.open))
                                     .message()
                               : e.message());
        return std::nullopt;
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
    // Room is made ahead, by doubling: a large buffer grown this way has its
    // pages moved by the allocator, where growing it by appending would copy
    // the whole text each time.
    constexpr qsizetype kHeadroom = qsizetype(8) << 20;
    if (m_out.capacity() - m_out.size() < kHeadroom)
        m_out.reserve(std::max(2 * m_out.size(), m_out.size() + 2 * kHeadroom));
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

SyncDatum recognizeSyncDatum(QByteArray frame, const SyncDecodeLimits &limits, const WorkerThread::Control *control)
{
    SyncDatum d;
    if (frame.size() > limits.maxBytes) {
        d.error = QStringLiteral("The frame is larger than allowed.");
        return d;
    }
    // Parsed once; read as a message, then the same document as a bare
    // envelope. The vehicles of either form are read as the parser completes
    // each one and their trees let go of, so a large envelope is never held
    // as a whole tree beside the frame and the snapshots.
    StreamedVehicles bare, wrapped;
    const json::ElementTaker taker{
        {{"vehicles"}, {"envelope", "vehicles"}},
        [&](std::size_t array, json::Value &&element) {
            StreamedVehicles &into = array == 0 ? bare : wrapped;
            if (!into.error && control && control->isCancelled()) {
                // The rest is only parsed, never read into vehicles.
                into.error = std::make_exception_ptr(SnapshotError(QStringLiteral("The frame was not read to its end.")));
                into.vehicles.clear();
            }
            if (into.error)
                return;
            try {
                if (!element.isObject())
                    snapshot::notRecords(QString(), "vehicles");
                into.vehicles.push_back(DulvoVehicleSnapshot::fromJson(
                    element, QStringLiteral("vehicles[%1]").arg(into.vehicles.size())));
            } catch (const std::exception &) {
                into.error = std::current_exception();
                into.vehicles.clear();
            }
        }};
    const auto parsed = parseDocument(std::move(frame), limits.maxDepth, &d.error, &taker);
    if (!parsed)
        return d;
    const json::Value &doc = parsed->root();
    // Only a document with a "kind" may be a message (why another is not
    // goes unsaid, below): a stream of frames that are neither costs one
    // refusal each, not two.
    const bool hasKind = doc.isObject() && doc.find("kind");
    QString messageError;
    if (auto message = hasKind ? messageFrom(doc, &messageError, &wrapped) : std::nullopt) {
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
    if (auto envelope = envelopeFrom(doc, &d.error, &bare)) {
        d.kind = SyncDatum::Kind::envelope;
        d.envelope = std::make_shared<const DulvoSyncEnvelope>(std::move(*envelope));
        d.error.clear();
        return d;
    }
    // A document with a "kind" was meant as a message: why it is not one
    // says more than why it is no bare envelope.
    if (hasKind)
        d.error = messageError;
    return d;
}

} // namespace dulvo
