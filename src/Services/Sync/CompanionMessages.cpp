#include "Services/Sync/CompanionMessages.h"

#include "Models/Records.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Vehicles/VehicleDeletionStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace dulvo {

QString rawValue(DulvoSyncMessage::Kind kind)
{
    return kind == DulvoSyncMessage::Kind::envelope ? QStringLiteral("envelope")
                                                    : QStringLiteral("snapshotRequest");
}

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

DulvoVehicleSnapshot DulvoVehicleSnapshot::from(const Vehicle &v)
{
    DulvoVehicleSnapshot s;
    s.id = v.id();
    s.make = v.make();
    s.model = v.model();
    for (const DiagnosticReading *r : v.diagnosticReadings())
        s.readings.push_back({r->id(), r->updatedDate()});
    return s;
}

int jsonNestingDepth(const QByteArray &json, int limit)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > limit)
                    return deepest;
            }
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return deepest;
}

QByteArray encodeSnapshotRequest() { return QByteArrayLiteral("{\"kind\":\"snapshotRequest\"}"); }

std::optional<QByteArray> encodeEnvelope(const DulvoSyncEnvelope &envelope, QString *)
{
    QJsonArray vehicles;
    for (const auto &v : envelope.vehicles) {
        QJsonArray readings;
        for (const auto &r : v.readings)
            readings.append(QJsonObject{{"id", r.id.toString(QUuid::WithoutBraces).toUpper()}});
        vehicles.append(QJsonObject{{"id", v.id.toString(QUuid::WithoutBraces).toUpper()},
                                    {"readings", readings},
                                    {"obdSessions", QJsonArray()}});
    }
    QJsonArray deleted;
    for (const auto &id : envelope.deletedVehicleIDs)
        deleted.append(id.toString(QUuid::WithoutBraces).toUpper());
    return QJsonDocument(QJsonObject{{"exportedAt", envelope.exportedAt.toUTC().toString(Qt::ISODate)},
                                     {"vehicles", vehicles},
                                     {"deletedVehicleIDs", deleted}})
        .toJson(QJsonDocument::Compact);
}

std::optional<QByteArray> encodeMessage(const DulvoSyncMessage &message, QString *error)
{
    if (!message.envelope)
        return QByteArray("{\"kind\":\"") + rawValue(message.kind).toLatin1() + "\"}";
    const auto env = encodeEnvelope(*message.envelope, error);
    if (!env)
        return std::nullopt;
    return QByteArray("{\"kind\":\"") + rawValue(message.kind).toLatin1() + "\",\"envelope\":" + *env + "}";
}

namespace {
std::optional<DulvoSyncEnvelope> envelopeFrom(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    if (!o.value("exportedAt").isString() || !o.value("vehicles").isArray())
        return std::nullopt;
    DulvoSyncEnvelope e;
    e.exportedAt = QDateTime::fromString(o.value("exportedAt").toString(), Qt::ISODate);
    if (!e.exportedAt.isValid())
        return std::nullopt;
    for (const QJsonValue &v : o.value("vehicles").toArray()) {
        const QJsonObject vo = v.toObject();
        if (!vo.value("readings").isArray() || !vo.value("obdSessions").isArray())
            return std::nullopt;
        DulvoVehicleSnapshot s;
        s.id = QUuid::fromString(vo.value("id").toString());
        for (const QJsonValue &r : vo.value("readings").toArray())
            s.readings.push_back({QUuid::fromString(r.toObject().value("id").toString()), {}});
        e.vehicles.push_back(std::move(s));
    }
    return e;
}
} // namespace

std::optional<DulvoSyncMessage> decodeMessage(const QByteArray &json, QString *)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    DulvoSyncMessage m;
    const QString kind = o.value("kind").toString();
    if (kind == QLatin1String("envelope"))
        m.kind = DulvoSyncMessage::Kind::envelope;
    else if (kind == QLatin1String("snapshotRequest"))
        m.kind = DulvoSyncMessage::Kind::snapshotRequest;
    else
        return std::nullopt;
    if (o.contains("envelope") && !o.value("envelope").isNull()) {
        m.envelope = envelopeFrom(o.value("envelope"));
        if (!m.envelope)
            return std::nullopt;
    }
    return m;
}

std::optional<DulvoSyncEnvelope> decodeEnvelope(const QByteArray &json, QString *)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    return envelopeFrom(doc.object());
}

SyncDatum recognizeSyncDatum(const QByteArray &frame, const SyncDecodeLimits &limits)
{
    SyncDatum d;
    if (frame.size() > limits.maxBytes) {
        d.error = QStringLiteral("frame too large");
        return d;
    }
    if (jsonNestingDepth(frame, limits.maxDepth) > limits.maxDepth) {
        d.error = QStringLiteral("nested too deep");
        return d;
    }
    QString error;
    if (auto message = decodeMessage(frame, &error)) {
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
    if (auto envelope = decodeEnvelope(frame, &error)) {
        d.kind = SyncDatum::Kind::envelope;
        d.envelope = std::make_shared<const DulvoSyncEnvelope>(std::move(*envelope));
        return d;
    }
    d.error = error;
    return d;
}

} // namespace dulvo
