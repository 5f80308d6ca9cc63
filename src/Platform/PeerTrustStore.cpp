/*
 * Keeps the list of admitted peers in memory and mirrors it to a JSON array on disk. The
 * constructor fills the list once, and later calls answer from memory without reading the file
 * again. Admitting and forgetting build a changed copy, write it, and adopt it only when the write
 * succeeded, so a failure leaves memory as it was. Noting a connection works the other way round:
 * memory changes first, and the result of the write is ignored.
 */
#include "Platform/PeerTrustStore.h"

#include "Platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>

namespace dulvo {

PeerTrustStore::PeerTrustStore(QString filePath) : m_path(std::move(filePath))
{
    QFile file(m_path);
    if (!file.exists())
        return;
    bool ok = file.open(QIODevice::ReadOnly);
    // At most 1 MiB is read. A longer file is cut off there, no longer parses as JSON, and is
    // treated as unreadable.
    const QJsonDocument doc = ok ? QJsonDocument::fromJson(file.read(1 << 20)) : QJsonDocument();
    file.close();
    ok = ok && doc.isArray();
    std::vector<Entry> entries;
    if (ok) {
        for (const QJsonValue &v : doc.array()) {
            const QJsonObject o = v.toObject();
            const QString fp = o.value(QLatin1String("fingerprint")).toString();
            // One element without a fingerprint, or one that is not an object, rejects the whole
            // file, so a partly read list never replaces it at the next write.
            if (fp.isEmpty()) {
                ok = false;
                break;
            }
            // A missing or malformed date becomes an invalid QDateTime and does not reject the
            // file.
            const auto date = [&o](const char *key) {
                return QDateTime::fromString(o.value(QLatin1String(key)).toString(), Qt::ISODate);
            };
            QStringList addresses;
            for (const QJsonValue &a : o.value(QLatin1String("addresses")).toArray())
                if (a.isString() && addresses.size() < kAddressesPerPeer)
                    addresses.append(a.toString());
            entries.push_back({fp, o.value(QLatin1String("name")).toString(), date("admittedAt"),
                               date("lastSeenAt"), addresses});
        }
    }
    if (ok) {
        m_entries = std::move(entries);
        return;
    }
    // Never overwrite what could not be read: keep it aside under a name that says so.
    const QString aside = m_path + QStringLiteral(".unreadable");
    // QFile::rename does not overwrite, so an earlier file set aside must go first; only the
    // latest is kept.
    QFile::remove(aside);
    QFile::rename(m_path, aside);
}

QString PeerTrustStore::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("companion-peers.json"));
}

namespace {

bool sameFingerprint(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

bool PeerTrustStore::isAdmitted(const QString &fingerprint) const
{
    if (fingerprint.isEmpty())
        return false;
    for (const Entry &e : m_entries)
        if (sameFingerprint(e.fingerprint, fingerprint))
            return true;
    return false;
}

bool PeerTrustStore::remember(const QString &fingerprint, const QString &name, const QDateTime &when)
{
    if (fingerprint.isEmpty())
        return false;
    std::vector<Entry> next = m_entries;
    bool found = false;
    for (Entry &e : next)
        if (sameFingerprint(e.fingerprint, fingerprint)) {
            // Only the name changes for a known peer: its admission date stays and `when` is
            // ignored.
            e.name = name;
            found = true;
        }
    if (!found)
        next.push_back({fingerprint, name, when, {}, {}});
    if (!write(next))
        return false;
    m_entries = std::move(next);
    return true;
}

bool PeerTrustStore::forget(const QString &fingerprint)
{
    std::vector<Entry> next;
    for (const Entry &e : m_entries)
        if (!sameFingerprint(e.fingerprint, fingerprint))
            next.push_back(e);
    // Nothing was removed, so an unknown fingerprint counts as success without touching the disk.
    if (next.size() == m_entries.size())
        return true;
    if (!write(next))
        return false;
    m_entries = std::move(next);
    return true;
}

void PeerTrustStore::markSeen(const QString &fingerprint, const QDateTime &when, const QString &address)
{
    bool found = false;
    for (Entry &e : m_entries)
        if (sameFingerprint(e.fingerprint, fingerprint)) {
            e.lastSeenAt = when;
            if (!address.isEmpty()) {
                // Removing before prepending moves a known address to the front: C seen again
                // turns A, B, C, D into C, A, B, D, while a new E gives E, A, B, C.
                e.addresses.removeAll(address);
                e.addresses.prepend(address);
                while (e.addresses.size() > kAddressesPerPeer)
                    e.addresses.removeLast();
            }
            found = true;
        }
    if (found)
        write(m_entries);
}

QStringList PeerTrustStore::recentAddresses(int max) const
{
    std::vector<const Entry *> bySeen;
    for (const Entry &e : m_entries)
        bySeen.push_back(&e);
    // Invalid dates sort before valid ones in Qt, so peers that never connected come last; ties
    // keep the stored order.
    std::stable_sort(bySeen.begin(), bySeen.end(),
                     [](const Entry *a, const Entry *b) { return a->lastSeenAt > b->lastSeenAt; });
    QStringList out;
    for (const Entry *e : bySeen)
        for (const QString &a : e->addresses)
            if (out.size() < max && !out.contains(a))
                out.append(a);
    return out;
}

bool PeerTrustStore::write(const std::vector<Entry> &entries) const
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QJsonArray array;
    for (const Entry &e : entries) {
        QJsonObject o{{QStringLiteral("fingerprint"), e.fingerprint},
                      {QStringLiteral("name"), e.name},
                      {QStringLiteral("admittedAt"), e.admittedAt.toUTC().toString(Qt::ISODate)}};
        if (e.lastSeenAt.isValid())
            o.insert(QStringLiteral("lastSeenAt"), e.lastSeenAt.toUTC().toString(Qt::ISODate));
        if (!e.addresses.isEmpty())
            o.insert(QStringLiteral("addresses"), QJsonArray::fromStringList(e.addresses));
        array.append(o);
    }
    AtomicFile file(m_path);
    const QByteArray bytes = QJsonDocument(array).toJson();
    // Permissions are narrowed to the owner before any bytes go in, and commit is reached only
    // after a complete write.
    if (file.open() && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(bytes) == bytes.size() && file.commit())
        return true;
    // Success does not clear this text, so it is meaningful only right after a failed write.
    m_writeError = file.errorString();
    return false;
}

} // namespace dulvo
