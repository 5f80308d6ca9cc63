#pragma once

// The release feed that tells whether a newer Dulvo exists.
//
// The feed is a small JSON object ({"version", "url", "notes"}) published
// together with a detached Ed25519 signature over its exact bytes. Nothing in
// the feed is looked at before the signature has been verified with the
// public key built into the application. docs/update-feed.md describes the
// format and how to sign a feed.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace dulvo {

struct UpdateFeedEntry {
    QString version; // dotted numbers, e.g. "1.4.2"
    QUrl pageUrl;    // the release's web page (http or https)
    QString notes;   // plain text, possibly empty
};

namespace UpdateFeed {

// Largest feed and signature files accepted from the network.
inline constexpr qint64 maxFeedBytes = 64 * 1024;
inline constexpr qint64 maxSignatureBytes = 1024;

// The signature's address: the feed's address with ".sig" added to its path.
QUrl signatureUrl(const QUrl &feedUrl);

// True for a base64 text of a 32-byte raw Ed25519 public key.
bool isValidPublicKey(const QByteArray &publicKeyBase64);

// Verifies `signatureBase64` (base64 of the 64-byte Ed25519 signature,
// surrounding white space allowed) over `message` with the public key.
// False for any malformed key or signature.
bool verify(const QByteArray &message, const QByteArray &signatureBase64, const QByteArray &publicKeyBase64);

// Reads a verified feed. Nothing when it is not a JSON object with a valid
// "version", an http(s) "url" and, if present, a text "notes".
std::optional<UpdateFeedEntry> parse(const QByteArray &json);

// A version is one or more groups of digits separated by dots.
bool isValidVersion(const QString &version);

// Numeric comparison, group by group; missing groups count as zero, so
// "1.2" equals "1.2.0" and "1.10" is newer than "1.9". Nothing when either
// side is not a valid version.
std::optional<int> compareVersions(const QString &a, const QString &b);

// Only http and https pages are ever opened.
bool isOpenablePageUrl(const QUrl &url);

} // namespace UpdateFeed

} // namespace dulvo
