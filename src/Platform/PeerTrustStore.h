#pragma once

// The companions the user has admitted, remembered by the fingerprint of
// their certificate, with the name they gave, when they were admitted, when
// they were last connected and the network addresses they connected from
// lately (the link keeps their places from its first connection after a
// start). One small JSON file in the app data folder, rewritten atomically
// on every change.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace dulvo {

class PeerTrustStore {
public:
    struct Entry {
        QString fingerprint; // as certificateFingerprint() writes it
        QString name;
        QDateTime admittedAt;
        QDateTime lastSeenAt; // invalid until it first connects after admission
        QStringList addresses; // connected from, the latest first (at most kAddressesPerPeer)
    };
    static constexpr int kAddressesPerPeer = 4;

    // Reads `filePath` if it exists. A file that cannot be read as the
    // expected list is moved aside (".unreadable") and the store starts empty.
    explicit PeerTrustStore(QString filePath);
    static QString defaultPath(); // companion-peers.json in AppDataLocation

    bool isAdmitted(const QString &fingerprint) const;
    // Adds (or renames) the entry and writes the file. False when the file
    // could not be written (writeError() says why); the store is then as it was.
    bool remember(const QString &fingerprint, const QString &name, const QDateTime &when);
    QString writeError() const { return m_writeError; }
    // Takes the trust back: the entry goes and the file is written. False when
    // the file could not be written; the store is then as it was.
    bool forget(const QString &fingerprint);
    // Notes that an admitted peer was connected at `when`, from `address`
    // when given. Kept even when the file cannot be written (it is written
    // again with the next change).
    void markSeen(const QString &fingerprint, const QDateTime &when, const QString &address = {});
    const std::vector<Entry> &entries() const { return m_entries; }
    // The addresses the admitted peers connected from, those of the peer
    // seen last first, at most `max`.
    QStringList recentAddresses(int max) const;
    QString filePath() const { return m_path; }

private:
    bool write(const std::vector<Entry> &entries) const;

    QString m_path;
    std::vector<Entry> m_entries;
    mutable QString m_writeError;
};

} // namespace dulvo
