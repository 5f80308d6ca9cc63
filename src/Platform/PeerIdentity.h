#pragma once

// This computer's identity towards companions: a self-signed certificate and
// its private key, made on first use and kept in the app data folder. The key
// file is readable by its owner only (mode 0600).

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <optional>

namespace dulvo {

struct PeerIdentity {
    QSslCertificate certificate;
    QSslKey privateKey;

    // Loads the identity kept in `folder`, or makes and stores a new one
    // (EC P-256 key, certificate valid ten years, common name `commonName`).
    // A key file that others may read is tightened to 0600. Empty `error`
    // on success; nullopt with `error` set when nothing usable could be
    // read or written.
    static std::optional<PeerIdentity> loadOrCreate(const QString &folder,
                                                    const QString &commonName,
                                                    QString *error = nullptr);
    // The folder the app keeps it in: AppDataLocation.
    static QString defaultFolder();

    static QString certificateFileName() { return QStringLiteral("companion-identity.crt"); }
    static QString keyFileName() { return QStringLiteral("companion-identity.key"); }
};

// SHA-256 of the certificate's DER bytes as upper-case hex pairs joined by
// ":" (95 characters). Empty for a null certificate.
QString certificateFingerprint(const QSslCertificate &certificate);

} // namespace dulvo
