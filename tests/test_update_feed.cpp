// The release feed: signature checks, feed reading, version order, and the
// update controller against a feed served on loopback.

#include "Platform/DefaultsStore.h"
#include "Platform/UpdateFeed.h"
#include "Services/Settings/UpdateController.h"

#include <QHostAddress>
#include <QMap>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>

using namespace dulvo;
using Outcome = UpdateCheckResult::Outcome;

namespace {

// A fresh Ed25519 key pair for each test run; no key is kept anywhere.
class SigningKey {
public:
    // The two null arguments choose OpenSSL's default library context and properties. The key
    // returned is owned by the caller, hence the deleter.
    SigningKey() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {}

    // Gives the bare 32 bytes of an Ed25519 public key in base64, with no PEM or DER wrapping,
    // which is the form the verifier and the controller are handed.
    QByteArray publicKeyBase64() const
    {
        unsigned char raw[32];
        // Goes in as the room in the buffer and comes back as the number of bytes written; the
        // signing below uses its length the same way.
        size_t len = sizeof raw;
        EVP_PKEY_get_raw_public_key(m_key.get(), raw, &len);
        return QByteArray(reinterpret_cast<const char *>(raw), qsizetype(len)).toBase64();
    }

    // Signs the whole message in one call and returns the 64 signature bytes in base64 with a
    // newline at the end, so verification has to accept that newline.
    QByteArray signBase64(const QByteArray &message) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        unsigned char sig[64];
        size_t len = sizeof sig;
        // The digest argument stays null because Ed25519 does its own hashing. For the same reason
        // the message goes to the one-shot EVP_DigestSign and is not fed in pieces.
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, m_key.get());
        EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char *>(message.constData()),
                       size_t(message.size()));
        return QByteArray(reinterpret_cast<const char *>(sig), qsizetype(len)).toBase64() + "\n";
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};

// Serves fixed bodies by path on 127.0.0.1; anything else is a 404. A path
// mapped to a null body gets no answer at all.
class FeedServer {
public:
    FeedServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // The sockets are children of the server and would otherwise pile up until it is
                // destroyed.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            }
        });
        // Port 0 lets the system pick a free port, which url() reads back, so test runs side by
        // side do not collide.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    // Serving a path again replaces its body. Only a null body means no answer; an empty body that
    // is not null would be sent as a 200 of length 0.
    void serve(const QString &path, const QByteArray &body) { m_routes.insert(path, body); }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    // Counts requests whose headers came in whole, including those answered with 404 or not
    // answered at all.
    int requests() const { return m_requests; }

private:
    void answer(QTcpSocket *socket)
    {
        // A request may arrive in several pieces, so the bytes are gathered per socket until the
        // blank line that ends the headers.
        QByteArray &buffer = m_pending[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        ++m_requests;
        // From "GET /feed.json HTTP/1.1" the second word is the path. It is copied out before the
        // next line, because buffer refers into m_pending and is gone once the entry is removed.
        const QString path = QString::fromLatin1(buffer.split(' ').value(1));
        m_pending.remove(socket);
        const auto route = m_routes.constFind(path);
        if (route != m_routes.constEnd() && route->isNull())
            return; // hang
        const bool found = route != m_routes.constEnd();
        const QByteArray body = found ? *route : QByteArray("not here");
        socket->write((found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") + QByteArray("Content-Length: ")
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the bytes still waiting have been written, so the body is not cut
        // short.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QMap<QString, QByteArray> m_routes;
    QHash<QTcpSocket *, QByteArray> m_pending;
    int m_requests = 0;
};

// The version is put into the JSON without escaping, so it must not hold quotes or backslashes.
// The notes carry markup so that tests can see them passed on unchanged.
QByteArray feedJson(const char *version)
{
    return QByteArray(R"({"version": ")") + version
        + R"(", "url": "https://dulvo.example/releases", "notes": "<b>Faster</b> backups"})";
}

class UpdateControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The defaults live in a new temporary directory for each test, so a stored flag or check
        // time cannot leak from one test into another.
        m_defaults = std::make_unique<DefaultsStore>(m_dir.filePath(QStringLiteral("defaults.json")));
    }

    // Controllers made in one test share m_defaults, which is how a later one sees what an earlier
    // one stored. They hold a plain pointer to it and must not outlive the fixture.
    std::unique_ptr<UpdateController> controller(const QUrl &feed, const QByteArray &key)
    {
        auto c = std::make_unique<UpdateController>(feed, key, nullptr, m_defaults.get());
        c->setCurrentVersion(QStringLiteral("1.4.0"));
        return c;
    }

    // Runs one manual check and returns its result.
    static UpdateCheckResult check(UpdateController &c)
    {
        // The spy is attached before the check starts, because a result may be emitted during the
        // call itself. wait() looks for a new signal, so it runs only when none has come yet.
        QSignalSpy finished(&c, &UpdateController::checkFinished);
        c.checkForUpdates();
        if (finished.isEmpty()) {
            EXPECT_TRUE(finished.wait(8000));
        }
        EXPECT_EQ(finished.count(), 1);
        // With no signal the expectation above has failed already; the default result avoids
        // reading from an empty spy.
        return finished.isEmpty() ? UpdateCheckResult{} : finished.at(0).at(0).value<UpdateCheckResult>();
    }

    // Declared before the defaults store, so it is destroyed after it and the directory outlasts
    // its user.
    QTemporaryDir m_dir;
    std::unique_ptr<DefaultsStore> m_defaults;
    SigningKey m_key;
    FeedServer m_server;
};

} // namespace

TEST(UpdateFeedTest, SignatureCoversTheExactBytes)
{
    SigningKey key, other;
    const QByteArray feed = feedJson("2.0");
    const QByteArray sig = key.signBase64(feed);
    EXPECT_TRUE(UpdateFeed::verify(feed, sig, key.publicKeyBase64()));
    // One added space changes the signed bytes, though the JSON would still mean the same.
    EXPECT_FALSE(UpdateFeed::verify(feed + " ", sig, key.publicKeyBase64()));
    EXPECT_FALSE(UpdateFeed::verify(feed, sig, other.publicKeyBase64()));
    EXPECT_FALSE(UpdateFeed::verify(feed, other.signBase64(feed), key.publicKeyBase64()));
    // Empty, not base64, cut short and with more after the end: 40 base64 characters give only 30
    // of the 64 signature bytes.
    for (const QByteArray &bad : {QByteArray(), QByteArray("not base64!"), sig.left(40), sig + "AAAA"})
        EXPECT_FALSE(UpdateFeed::verify(feed, bad, key.publicKeyBase64())) << bad.constData();

    EXPECT_TRUE(UpdateFeed::isValidPublicKey(key.publicKeyBase64()));
    EXPECT_FALSE(UpdateFeed::isValidPublicKey(QByteArray()));
    // Well-formed base64, but one byte short of the 32 a key needs.
    EXPECT_FALSE(UpdateFeed::isValidPublicKey(QByteArray(31, 'x').toBase64()));
}

TEST(UpdateFeedTest, ReadsOnlyWellFormedFeeds)
{
    const auto entry = UpdateFeed::parse(feedJson("1.10.2"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->version, QStringLiteral("1.10.2"));
    EXPECT_EQ(entry->pageUrl, QUrl(QStringLiteral("https://dulvo.example/releases")));
    EXPECT_EQ(entry->notes, QStringLiteral("<b>Faster</b> backups"));
    // Notes may be left out, and the page may be plain http.
    EXPECT_TRUE(UpdateFeed::parse(R"({"version":"2","url":"http://h/p"})"));

    // The rows cover the shape of the document, a missing or wrongly typed version, a version with
    // letters, a page address with another scheme or no host, and notes that are no string. The
    // javascript row needs its own raw-string delimiter because its text contains )" and would end
    // a plain one early.
    const char *refused[] = {
        "",
        "[1]",
        R"({"url":"https://h/p"})",
        R"({"version":2,"url":"https://h/p"})",
        R"({"version":"2.0-beta","url":"https://h/p"})",
        R"({"version":"2.0","url":"file:///etc/passwd"})",
        R"j({"version":"2.0","url":"javascript:alert(1)"})j",
        R"({"version":"2.0","url":"https:///nohost"})",
        R"({"version":"2.0","url":"https://h/p","notes":5})",
    };
    for (const char *json : refused)
        EXPECT_FALSE(UpdateFeed::parse(json)) << json;
}

TEST(UpdateFeedTest, VersionsCompareNumerically)
{
    // Parts compare as numbers from left to right, so 1.10 is above 1.9. Missing parts count as
    // zero, which makes 1.2 equal to 1.2.0, and leading zeros do not matter. The 20-digit parts
    // are too large for 64 bits, so converting them to integers would fail. An empty order means
    // one of the two texts is no version.
    struct Case {
        const char *a, *b;
        std::optional<int> order;
    } cases[] = {
        {"1.10", "1.9", 1},         {"1.2", "1.2.0", 0},  {"1.2.0.1", "1.2", 1}, {"01.2", "1.2", 0},
        {"2", "10", -1},            {"99999999999999999999.0", "99999999999999999998.9", 1},
        {"1..2", "1.2", std::nullopt}, {"1.2a", "1.2", std::nullopt}, {"", "1", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UpdateFeed::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order)
            << c.a << " vs " << c.b;
}

TEST(UpdateFeedTest, SignatureSitsBesideTheFeed)
{
    // The suffix goes on the path and the query stays behind it; added to the end of the whole
    // address it would land in "channel=stable".
    EXPECT_EQ(UpdateFeed::signatureUrl(QUrl(QStringLiteral("https://h/dulvo/feed.json?channel=stable"))),
              QUrl(QStringLiteral("https://h/dulvo/feed.json.sig?channel=stable")));
    // openPage() takes web addresses with a host only; the last of these has the right scheme but
    // no host.
    for (const char *url : {"file:///tmp/x", "javascript:alert(1)", "ftp://h/x", "https://"})
        EXPECT_FALSE(UpdateController::openPage(QUrl(QString::fromLatin1(url)))) << url;
}

TEST_F(UpdateControllerTest, TellsWhetherTheFeedIsNewer)
{
    // Measured against the fixture's current version 1.4.0: 1.10 is newer since 10 is above 4, and
    // 1.4 is the same version written shorter.
    struct Case {
        const char *released;
        Outcome outcome;
    } cases[] = {{"1.10", Outcome::newer}, {"1.4", Outcome::upToDate}, {"1.3.9", Outcome::upToDate}};
    for (const auto &c : cases) {
        const QByteArray feed = feedJson(c.released);
        m_server.serve(QStringLiteral("/feed.json"), feed);
        // The signature has to be made again for each body, since the server keeps its paths from
        // one round to the next.
        m_server.serve(QStringLiteral("/feed.json.sig"), m_key.signBase64(feed));
        auto updater = controller(m_server.url(QStringLiteral("/feed.json")), m_key.publicKeyBase64());
        EXPECT_TRUE(updater->feedIsVerified());

        const UpdateCheckResult result = check(*updater);
        EXPECT_EQ(result.outcome, c.outcome) << c.released << ": " << result.message.toStdString();
        EXPECT_TRUE(result.userInitiated);
        EXPECT_EQ(result.currentVersion, QStringLiteral("1.4.0"));
        EXPECT_FALSE(result.message.isEmpty());
        // Version, page and notes are compared only when there is something newer to offer.
        if (c.outcome == Outcome::newer) {
            EXPECT_EQ(result.latestVersion, QString::fromLatin1(c.released));
            EXPECT_EQ(result.pageUrl, QUrl(QStringLiteral("https://dulvo.example/releases")));
            EXPECT_EQ(result.notes, QStringLiteral("<b>Faster</b> backups"));
        }
    }
}

TEST_F(UpdateControllerTest, FailsWithoutTrustingTheFeed)
{
    SigningKey stranger;
    const QByteArray feed = feedJson("9.0");
    m_server.serve(QStringLiteral("/forged.json"), feed);
    // A genuine signature over these very bytes, but made with a key the controller was not given.
    m_server.serve(QStringLiteral("/forged.json.sig"), stranger.signBase64(feed));
    // No signature path is served, so asking for it gets a 404 and the check ends with the message
    // for an unreachable server.
    m_server.serve(QStringLiteral("/unsigned.json"), feed);
    // The notes alone fill maxFeedBytes, so the JSON around them pushes the body over the limit.
    // It is signed correctly, which leaves the size as the reason for the refusal.
    const QByteArray big = QByteArray(R"({"version":"9.0","url":"https://h/p","notes":")")
        + QByteArray(UpdateFeed::maxFeedBytes, 'x') + "\"}";
    m_server.serve(QStringLiteral("/big.json"), big);
    m_server.serve(QStringLiteral("/big.json.sig"), m_key.signBase64(big));
    const QByteArray junk = "{not json";
    m_server.serve(QStringLiteral("/junk.json"), junk);
    // Signed correctly too, so the check gets past the signature and fails on reading the JSON.
    m_server.serve(QStringLiteral("/junk.json.sig"), m_key.signBase64(junk));
    m_server.serve(QStringLiteral("/hang.json"), QByteArray());
    m_server.serve(QStringLiteral("/hang.json.sig"), QByteArray());

    // Listens just long enough to learn a free port, then closes, so that a connection to it is
    // refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(closed.serverPort()));
    closed.close();

    const struct {
        QUrl url;
        const char *why;
    } cases[] = {
        {m_server.url(QStringLiteral("/forged.json")), "The update feed's signature is not valid."},
        {m_server.url(QStringLiteral("/unsigned.json")), "The update server could not be reached"},
        {m_server.url(QStringLiteral("/big.json")), "The update server sent more than an update feed."},
        {m_server.url(QStringLiteral("/junk.json")), "The update feed could not be read."},
        {m_server.url(QStringLiteral("/hang.json")), "The update server did not answer in time."},
        {refused, "The update server could not be reached"},
    };
    for (const auto &c : cases) {
        auto updater = controller(c.url, m_key.publicKeyBase64());
        // Well under the 8 seconds check() waits, so the path that never answers ends with the
        // controller's own timeout.
        updater->setTimeout(std::chrono::milliseconds(500));
        const UpdateCheckResult result = check(*updater);
        EXPECT_EQ(result.outcome, Outcome::failed) << c.url.toString().toStdString();
        // Only the start is compared, so detail after it is not fixed by the test.
        EXPECT_TRUE(result.message.startsWith(QString::fromUtf8(c.why))) << result.message.toStdString();
        // The refused feeds name version 9.0, and none of that may show up in the result.
        EXPECT_TRUE(result.latestVersion.isEmpty());
        EXPECT_FALSE(updater->isChecking());
    }
}

TEST_F(UpdateControllerTest, WithoutAFeedUpdatesComeFromThePackageManager)
{
    const QUrl feed = m_server.url(QStringLiteral("/feed.json"));
    // A feed counts as configured only with a web address and a usable key together; "AAAA" is
    // good base64 but decodes to three bytes.
    const struct {
        QUrl url;
        QByteArray key;
    } cases[] = {
        {QUrl(), QByteArray()},
        {QUrl(), m_key.publicKeyBase64()},
        {feed, QByteArray()},                     // an unsigned feed is never used
        {feed, QByteArray("AAAA")},               // nor one with a broken key
        {QUrl(QStringLiteral("file:///tmp/feed.json")), m_key.publicKeyBase64()},
    };
    for (const auto &c : cases) {
        auto updater = controller(c.url, c.key);
        EXPECT_FALSE(updater->isConfigured());
        EXPECT_FALSE(updater->feedIsVerified());
        // An unconfigured controller still reports a result, so a caller waiting for checkFinished
        // is not left hanging.
        const UpdateCheckResult result = check(*updater);
        EXPECT_EQ(result.outcome, Outcome::notConfigured);
        EXPECT_EQ(result.message, QStringLiteral("Updates for Dulvo come through your system's package manager."));
    }
    // The rows with a real address must not have contacted the server either.
    EXPECT_EQ(m_server.requests(), 0);
}

TEST_F(UpdateControllerTest, ChecksAskedForDuringACheckJoinIt)
{
    const QByteArray feed = feedJson("2.0");
    m_server.serve(QStringLiteral("/feed.json"), feed);
    m_server.serve(QStringLiteral("/feed.json.sig"), m_key.signBase64(feed));
    auto updater = controller(m_server.url(QStringLiteral("/feed.json")), m_key.publicKeyBase64());
    QSignalSpy finished(updater.get(), &UpdateController::checkFinished);
    updater->checkForUpdates();
    // No events have been processed since the first call, so that check is still under way.
    updater->checkForUpdates();
    ASSERT_TRUE(finished.wait(8000));
    // Leaves time for a second result or further requests to show up before they are counted.
    QTest::qWait(100);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(m_server.requests(), 2); // the feed and its signature, once
}

TEST_F(UpdateControllerTest, SchedulesChecksOnlyWhenStartedAndAllowed)
{
    const QUrl feed = m_server.url(QStringLiteral("/feed.json"));
    {
        auto updater = controller(feed, m_key.publicKeyBase64());
        // With nothing stored yet, a new controller starts by itself and has automatic checks
        // switched on.
        EXPECT_TRUE(updater->isStarted());
        EXPECT_TRUE(updater->automaticallyChecksForUpdates());
        EXPECT_TRUE(updater->nextScheduledCheck());
        updater->setAutomaticallyChecksForUpdates(false);
        EXPECT_FALSE(updater->nextScheduledCheck());
    }
    {
        // The flag belongs to the updater's own state and outlives it.
        auto updater = controller(feed, m_key.publicKeyBase64());
        EXPECT_FALSE(updater->automaticallyChecksForUpdates());
        EXPECT_FALSE(updater->nextScheduledCheck());
        updater->setAutomaticallyChecksForUpdates(true);
        EXPECT_TRUE(updater->nextScheduledCheck());
    }
    {
        // A check a moment ago puts the next one a day later.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Stored before the controller is created, so the next check is counted from this time: 24
        // * 3600 * 1000 is 86,400,000 milliseconds, one day.
        m_defaults->setInteger(UpdateController::lastCheckKey, now);
        auto updater = controller(feed, m_key.publicKeyBase64());
        ASSERT_TRUE(updater->nextScheduledCheck());
        EXPECT_EQ(updater->nextScheduledCheck()->toMSecsSinceEpoch(), now + 24 * 3600 * 1000);
    }
    // The presence of the variable counts and not its content, so an empty value has to keep the
    // updater from starting too.
    for (const char *value : {"", "/tmp/x.xctestconfiguration"}) {
        qputenv("XCTestConfigurationFilePath", value);
        auto updater = controller(feed, m_key.publicKeyBase64());
        // Removed straight after construction so that it does not reach later controllers. The
        // updater stays unstarted afterwards, so the decision is made when it is created.
        qunsetenv("XCTestConfigurationFilePath");
        EXPECT_FALSE(updater->isStarted()) << value;
        EXPECT_FALSE(updater->nextScheduledCheck()) << value;
        // Switching automatic checks on does not start an updater that was held back, so there is
        // still nothing scheduled.
        updater->setAutomaticallyChecksForUpdates(true);
        EXPECT_FALSE(updater->nextScheduledCheck()) << value;
    }
}
