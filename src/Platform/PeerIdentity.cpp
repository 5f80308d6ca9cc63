/*
 * Loads the certificate and private key from a folder, or makes a new pair when they are absent or
 * unusable. loadOrCreate() accepts stored files only if both parse and keyMatches() finds that
 * they belong together. Otherwise makeIdentity() builds a pair as PEM in memory and writeFile()
 * stores the key first, then the certificate. OpenSSL makes and checks the pair, while Qt's types
 * carry it to the caller.
 */
#include "Platform/PeerIdentity.h"

#include "Platform/AtomicFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <memory>

namespace dulvo {

namespace {

// The free function is a template argument, so the deleter has no state and an owning pointer can
// be built from the raw pointer alone.
template <class T, void (*F)(T *)> struct Deleter {
    void operator()(T *p) const { F(p); }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    // The data belongs to the BIO; QByteArray copies it, so the result outlives the BIO.
    return n > 0 ? QByteArray(data, int(n)) : QByteArray();
}

// A fresh P-256 key and a self-signed certificate over it, both as PEM.
bool makeIdentity(const QString &commonName, QByteArray *certPem, QByteArray *keyPem)
{
    PKeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        return false;
    X509Ptr cert(X509_new());
    // The version field counts from zero: 2 means X.509 version 3.
    if (!cert || X509_set_version(cert.get(), 2) != 1)
        return false;
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        return false;
    // Keeps the number below 2^127, so its signed DER form needs no extra leading byte: a first
    // byte of 0xC3 becomes 0x43.
    serial[0] &= 0x7f; // positive
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    if (!bn)
        return false;
    // Fills in the certificate's own serial number, which the certificate goes on owning; just the
    // BIGNUM is freed here.
    ASN1_INTEGER *asnSerial = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    if (!asnSerial)
        return false;
    // Starts a day back, so a peer whose clock runs a little behind does not find the certificate
    // not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60L * 60 * 24);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 3650);
    if (X509_set_pubkey(cert.get(), key.get()) != 1)
        return false;
    X509_NAME *name = X509_get_subject_name(cert.get());
    // Cut before encoding, because the limit of 64 for a common name counts characters, not bytes:
    // 64 times "é" is 128 bytes of UTF-8.
    const QByteArray cn = commonName.left(64).toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>(cn.constData()),
                               int(cn.size()), -1, 0);
    // Issuer equal to subject marks it as self-signed. This and the fields above must be set
    // before signing, as the signature covers them.
    X509_set_issuer_name(cert.get(), name);
    // Success returns the signature's length, not 1, hence the test against zero.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        return false;

    BioPtr certBio(BIO_new(BIO_s_mem()));
    BioPtr keyBio(BIO_new(BIO_s_mem()));
    // No cipher or passphrase is given, so the key can be loaded again without asking for one.
    if (!certBio || !keyBio || PEM_write_bio_X509(certBio.get(), cert.get()) != 1 ||
        PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                 nullptr) != 1)
        return false;
    *certPem = bioBytes(certBio.get());
    *keyPem = bioBytes(keyBio.get());
    return !certPem->isEmpty() && !keyPem->isEmpty();
}

// Whether the key is the private half of the certificate's public key.
bool keyMatches(const QByteArray &certPem, const QByteArray &keyPem)
{
    // These BIOs read the caller's bytes in place, so the arrays must outlive them.
    BioPtr certBio(BIO_new_mem_buf(certPem.constData(), int(certPem.size())));
    BioPtr keyBio(BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())));
    if (!certBio || !keyBio)
        return false;
    X509Ptr cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
    PKeyPtr key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    // PEM that does not parse leaves a null pointer and counts as no match.
    return cert && key && X509_check_private_key(cert.get(), key.get()) == 1;
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// `error` must not be null here, unlike in setError().
bool writeFile(const QString &path, const QByteArray &bytes, bool ownerOnly, QString *error)
{
    AtomicFile file(path);
    if (!file.open()) {
        *error = file.errorString();
        return false;
    }
    // The temporary file gets its mode before any byte is written, and the
    // rename keeps it.
    if (ownerOnly && !file.setPermissions(kOwnerOnly)) {
        *error = QStringLiteral("cannot restrict the key file");
        return false;
    }
    // A short write counts as a failure and returns before commit().
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void setError(QString *out, const QString &text)
{
    if (out)
        *out = text;
}

} // namespace

QString PeerIdentity::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

std::optional<PeerIdentity> PeerIdentity::loadOrCreate(const QString &folder,
                                                       const QString &commonName, QString *error)
{
    // Cleared first, so text left from an earlier call does not look like a failure.
    setError(error, QString());
    const QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder)) {
        setError(error, QStringLiteral("cannot create %1").arg(folder));
        return std::nullopt;
    }
    const QString certPath = dir.filePath(certificateFileName());
    const QString keyPath = dir.filePath(keyFileName());

    QFile certFile(certPath);
    QFile keyFile(keyPath);
    // One file without the other is no identity; both are then made anew.
    if (certFile.exists() && keyFile.exists()) {
        // Qt also reports the current user's rights, which for the owner repeat the owner's. They
        // are masked out, or a 0600 file would look too open: 0600 leaves nothing, 0644 leaves the
        // read bits of group and others.
        if ((keyFile.permissions() & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
            keyFile.setPermissions(kOwnerOnly);
        if (certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly)) {
            const QByteArray certPem = certFile.readAll();
            const QByteArray keyPem = keyFile.readAll();
            PeerIdentity id;
            id.certificate = QSslCertificate(certPem, QSsl::Pem);
            id.privateKey = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
            // Each file may parse and still come from a different pair, so the two are checked
            // against each other as well.
            if (!id.certificate.isNull() && !id.privateKey.isNull() && keyMatches(certPem, keyPem))
                return id;
        }
        // Unreadable or damaged: a new identity replaces it (peers will have
        // to be admitted again, as their trust is in the old certificate).
    }

    QByteArray certPem;
    QByteArray keyPem;
    if (!makeIdentity(commonName, &certPem, &keyPem)) {
        setError(error, QStringLiteral("cannot make a certificate"));
        return std::nullopt;
    }
    QString writeError;
    // If the run stops between the two writes, the new key lies beside an old certificate or none.
    // The next load notices either case and makes a new pair.
    if (!writeFile(keyPath, keyPem, true, &writeError) ||
        !writeFile(certPath, certPem, false, &writeError)) {
        setError(error, writeError);
        return std::nullopt;
    }
    // Read back from the PEM just stored, so the caller gets what a later load would parse.
    PeerIdentity id;
    id.certificate = QSslCertificate(certPem, QSsl::Pem);
    id.privateKey = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    if (id.certificate.isNull() || id.privateKey.isNull()) {
        setError(error, QStringLiteral("cannot read the new certificate"));
        return std::nullopt;
    }
    return id;
}

QString certificateFingerprint(const QSslCertificate &certificate)
{
    // Without this, the hash of no bytes would pass for a real fingerprint.
    if (certificate.isNull())
        return QString();
    const QByteArray digest =
        QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256);
    // 32 bytes give 64 hex digits and 31 colons; bytes 0x0a 0xf3 read "0A:F3".
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

} // namespace dulvo
