/*
 * Checks a signed JSON release feed and compares dotted version numbers. A caller gets the
 * signature's address from signatureUrl(), gives the downloaded bytes to verify(), and only then
 * hands the same bytes to parse(), which relies on isValidVersion() and isOpenablePageUrl(). That
 * order is the caller's to keep, as parse() looks at no signature. The functions share no state
 * and answer malformed input with false or an empty optional.
 */
#include "Platform/UpdateFeed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <openssl/evp.h>

#include <memory>

namespace dulvo::UpdateFeed {

namespace {

constexpr int publicKeyBytes = 32;
constexpr int signatureBytes = 64;

std::optional<QByteArray> decodeBase64(const QByteArray &text, int expectedSize)
{
    // Trimming allows for a file's closing newline; any other foreign character fails the
    // decoding, where Qt's default would skip it.
    auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // The exact size matters because the bytes go to OpenSSL as a raw key or signature: a 31-byte
    // key ends here.
    if (!decoded || decoded.decoded.size() != expectedSize)
        return std::nullopt;
    return decoded.decoded;
}

struct PkeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};

// Version groups without leading zeros, so they compare by length then text
// whatever their size.
QString normalisedGroup(const QString &group)
{
    qsizetype i = 0;
    // The last character is kept even when it is a zero, so "007" gives "7" and "000" gives "0",
    // not an empty text.
    while (i + 1 < group.size() && group.at(i) == u'0')
        ++i;
    return group.mid(i);
}

int compareGroups(const QString &a, const QString &b)
{
    const QString x = normalisedGroup(a.isEmpty() ? QStringLiteral("0") : a);
    const QString y = normalisedGroup(b.isEmpty() ? QStringLiteral("0") : b);
    // Without leading zeros the longer number is the larger: "10" beats "9" by length alone.
    // Nothing is converted to an integer, so a long group cannot overflow.
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    const int c = x.compare(y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

} // namespace

QUrl signatureUrl(const QUrl &feedUrl)
{
    QUrl url = feedUrl;
    // Only the path grows, so a query stays behind it: "/feed.json?a=1" becomes
    // "/feed.json.sig?a=1".
    url.setPath(feedUrl.path() + QStringLiteral(".sig"));
    return url;
}

bool isValidPublicKey(const QByteArray &publicKeyBase64)
{
    const auto key = decodeBase64(publicKeyBase64, publicKeyBytes);
    if (!key)
        return false;
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(key->constData()), size_t(key->size())));
    return pkey != nullptr;
}

bool verify(const QByteArray &message, const QByteArray &signatureBase64, const QByteArray &publicKeyBase64)
{
    const auto key = decodeBase64(publicKeyBase64, publicKeyBytes);
    const auto signature = decodeBase64(signatureBase64, signatureBytes);
    if (!key || !signature)
        return false;

    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(key->constData()), size_t(key->size())));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx)
        return false;
    // Ed25519 signs the message itself: no separate digest.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // Only 1 means a match. OpenSSL may report an error as a negative number, which a plain truth
    // test would take for success.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature->constData()),
                            size_t(signature->size()),
                            reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()))
        == 1;
}

std::optional<UpdateFeedEntry> parse(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();

    const QJsonValue version = object.value(QStringLiteral("version"));
    const QJsonValue url = object.value(QStringLiteral("url"));
    const QJsonValue notes = object.value(QStringLiteral("notes"));
    if (!version.isString() || !isValidVersion(version.toString()))
        return std::nullopt;
    if (!url.isString())
        return std::nullopt;
    // Strict mode makes a malformed address invalid instead of repairing it, and
    // isOpenablePageUrl() then refuses it.
    const QUrl pageUrl(url.toString(), QUrl::StrictMode);
    if (!isOpenablePageUrl(pageUrl))
        return std::nullopt;
    // A missing "notes" reads as empty text below, but an explicit null is neither undefined nor a
    // string and refuses the feed.
    if (!notes.isUndefined() && !notes.isString())
        return std::nullopt;

    return UpdateFeedEntry{version.toString(), pageUrl, notes.toString()};
}

bool isValidVersion(const QString &version)
{
    if (version.isEmpty() || version.size() > 64)
        return false;
    // split() keeps empty parts, so "1..2", ".1" and "1." each yield an empty group and are
    // refused.
    const QStringList groups = version.split(u'.');
    for (const QString &group : groups) {
        if (group.isEmpty())
            return false;
        // The range is ASCII only; QChar::isDigit() would also let through the digits of other
        // scripts.
        for (QChar c : group)
            if (c < u'0' || c > u'9')
                return false;
    }
    return true;
}

std::optional<int> compareVersions(const QString &a, const QString &b)
{
    if (!isValidVersion(a) || !isValidVersion(b))
        return std::nullopt;
    const QStringList x = a.split(u'.');
    const QStringList y = b.split(u'.');
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        // The shorter version is padded with empty groups, which compareGroups() reads as "0".
        const int c = compareGroups(i < x.size() ? x.at(i) : QString(), i < y.size() ? y.at(i) : QString());
        if (c != 0)
            return c;
    }
    return 0;
}

bool isOpenablePageUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

} // namespace dulvo::UpdateFeed
