/*
 * Fetches a release feed and its detached signature, judges them and reports one result by signal.
 * A check runs from startCheck() through two parallel downloads to replyFinished(), which calls
 * finishCheck() once both have ended. The deadline timer and the size limit set a flag and abort,
 * so those failures arrive by the same path. finishCheck() also stores the time and calls
 * reschedule(), which keeps the single-shot schedule timer going from one check to the next.
 */
#include "Services/Settings/UpdateController.h"

#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Platform/UpdateFeed.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>

namespace dulvo {

namespace {

bool isFeedAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

} // namespace

QUrl UpdateController::buildFeedUrl() { return QUrl(QStringLiteral(DULVO_UPDATE_FEED_URL)); }

QByteArray UpdateController::buildPublicKey() { return QByteArrayLiteral(DULVO_UPDATE_PUBLIC_KEY); }

UpdateController::UpdateController(QObject *parent)
    : UpdateController(buildFeedUrl(), buildPublicKey(), parent)
{
}

UpdateController::UpdateController(const QUrl &feedUrl, const QByteArray &publicKeyBase64, QObject *parent,
                                   DefaultsStore *defaults)
    : QObject(parent),
      m_feedUrl(feedUrl),
      m_publicKey(publicKeyBase64.trimmed()),
      m_defaults(defaults ? defaults : &DefaultsStore::standard()),
      m_currentVersion(QStringLiteral(DULVO_VERSION)),
      m_network(new QNetworkAccessManager(this)),
      m_deadline(new QTimer(this)),
      m_schedule(new QTimer(this))
{
    // Lets checkFinished() carry its result through queued connections.
    qRegisterMetaType<UpdateCheckResult>();

    // Test runs keep the updater from starting; an empty value counts too.
    m_started = !qEnvironmentVariableIsSet("XCTestConfigurationFilePath");

    // An empty address leaves the controller unconfigured without a word; an address that fails a
    // test, or comes with a bad key, does so with a warning.
    const bool hasFeed = !feedUrl.isEmpty();
    m_configured = hasFeed && isFeedAddress(feedUrl) && UpdateFeed::isValidPublicKey(m_publicKey);
    if (hasFeed && !m_configured)
        qWarning("Update feed ignored: it needs an http(s) address and a valid Ed25519 public key");

    m_deadline->setSingleShot(true);
    // The flag is set first because abort() emits finished(), which can run finishCheck() before
    // this slot goes on. That sets both reply pointers to null, hence the fresh test before the
    // second abort.
    connect(m_deadline, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        if (m_feedReply && m_feedReply->isRunning())
            m_feedReply->abort();
        if (m_signatureReply && m_signatureReply->isRunning())
            m_signatureReply->abort();
    });

    m_schedule->setSingleShot(true);
    connect(m_schedule, &QTimer::timeout, this, [this] {
        m_nextCheckMSecs.reset();
        startCheck(false);
    });
    reschedule();
}

UpdateController::~UpdateController() = default;

bool UpdateController::automaticallyChecksForUpdates() const
{
    return m_defaults->boolValue(automaticChecksKey).value_or(true);
}

void UpdateController::setAutomaticallyChecksForUpdates(bool enabled)
{
    // Stored before rescheduling, since reschedule() reads the flag back from the defaults.
    m_defaults->setBool(automaticChecksKey, enabled);
    reschedule();
}

std::optional<QDateTime> UpdateController::nextScheduledCheck() const
{
    if (!m_nextCheckMSecs)
        return std::nullopt;
    return Clock::fromMSecs(*m_nextCheckMSecs);
}

// Replaces any planned check. With the last check 5 hours ago the next is due in 19 hours; with
// one 30 hours ago that time has passed, so the 60-second first delay applies. A stored time later
// than now, as after the clock was set back, is ignored.
void UpdateController::reschedule()
{
    m_schedule->stop();
    m_nextCheckMSecs.reset();
    if (!m_started || !m_configured || !automaticallyChecksForUpdates())
        return;

    using namespace std::chrono;
    const qint64 now = Clock::nowMSecs();
    qint64 due = now + duration_cast<milliseconds>(firstCheckDelay).count();
    if (const auto last = m_defaults->integer(lastCheckKey); last && *last <= now)
        due = std::max(due, *last + duration_cast<milliseconds>(checkInterval).count());
    m_nextCheckMSecs = due;
    m_schedule->start(milliseconds(due - now));
}

void UpdateController::checkForUpdates() { startCheck(true); }

QNetworkReply *UpdateController::get(const QUrl &url, qint64 maxBytes)
{
    QNetworkRequest request(url);
    // Keeps a cached copy from answering, which could hide a new release.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Dulvo/%1").arg(QStringLiteral(DULVO_VERSION)));
    QNetworkReply *reply = m_network->get(request);
    // A feed is a few hundred bytes: anything far larger is not one.
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply, maxBytes](qint64 received, qint64 total) {
        // `total` is -1 while the server has given no length, so the bytes received are tested as
        // well.
        if ((received > maxBytes || total > maxBytes) && reply->isRunning()) {
            m_tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, &UpdateController::replyFinished);
    return reply;
}

void UpdateController::startCheck(bool userInitiated)
{
    // This answer is emitted before the call returns, so a listener has to be connected
    // beforehand.
    if (!m_configured) {
        UpdateCheckResult result;
        result.outcome = UpdateCheckResult::Outcome::notConfigured;
        result.userInitiated = userInitiated;
        result.message = tr("Updates for Dulvo come through your system's package manager.");
        emitResult(std::move(result));
        return;
    }
    if (m_checking) {
        // A user's request marks a running scheduled check as asked for; a scheduled one does not
        // take that mark away.
        m_checkUserInitiated = m_checkUserInitiated || userInitiated;
        return;
    }

    // finishCheck() judges by these flags and buffers, so nothing of the previous check may
    // remain.
    m_checking = true;
    m_checkUserInitiated = userInitiated;
    m_timedOut = false;
    m_tooLarge = false;
    m_networkError.clear();
    m_feedBytes.clear();
    m_signatureBytes.clear();
    m_schedule->stop();
    m_nextCheckMSecs.reset();

    // One deadline covers both downloads together.
    m_deadline->start(m_timeout);
    m_feedReply = get(m_feedUrl, UpdateFeed::maxFeedBytes);
    m_signatureReply = get(UpdateFeed::signatureUrl(m_feedUrl), UpdateFeed::maxSignatureBytes);
}

void UpdateController::replyFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    // Also keeps a null sender and a reply of no current check away from the code below.
    if (!reply || (reply != m_feedReply && reply != m_signatureReply))
        return;
    if (reply->error() == QNetworkReply::NoError) {
        const qint64 maxBytes = reply == m_feedReply ? UpdateFeed::maxFeedBytes : UpdateFeed::maxSignatureBytes;
        QByteArray &bytes = reply == m_feedReply ? m_feedBytes : m_signatureBytes;
        // Reading one byte past the limit is enough to tell: with a limit of 100, getting 101
        // bytes means too large.
        bytes = reply->read(maxBytes + 1);
        if (bytes.size() > maxBytes) {
            m_tooLarge = true;
            bytes.clear();
        }
    } else if (m_networkError.isEmpty()) {
        // The first error is kept. It does not abort the other download, so the check goes on
        // until that one ends too.
        m_networkError = reply->errorString();
    }
    if (m_feedReply->isFinished() && m_signatureReply->isFinished())
        finishCheck();
}

void UpdateController::finishCheck()
{
    m_deadline->stop();
    const bool failed = !m_networkError.isEmpty();
    // This runs inside a reply's own finished() signal, so the replies must not be deleted on the
    // spot.
    m_feedReply->deleteLater();
    m_signatureReply->deleteLater();
    m_feedReply = nullptr;
    m_signatureReply = nullptr;
    // Cleared before the result is emitted, so a slot may start the next check.
    m_checking = false;

    UpdateCheckResult result;
    // Failure is the starting point; just the last two branches change it.
    result.outcome = UpdateCheckResult::Outcome::failed;
    result.userInitiated = m_checkUserInitiated;
    // Timeout and size come before the network error, because their abort leaves an error text too
    // and would otherwise be reported as an unreachable server.
    if (m_timedOut) {
        result.message = tr("The update server did not answer in time.");
    } else if (m_tooLarge) {
        result.message = tr("The update server sent more than an update feed.");
    } else if (failed) {
        result.message = tr("The update server could not be reached: %1").arg(m_networkError);
    } else if (!UpdateFeed::verify(m_feedBytes, m_signatureBytes, m_publicKey)) {
        // Nothing in an unverified feed is read.
        result.message = tr("The update feed's signature is not valid.");
    } else if (const auto entry = UpdateFeed::parse(m_feedBytes); !entry) {
        result.message = tr("The update feed could not be read.");
    } else if (const auto order = UpdateFeed::compareVersions(entry->version, m_currentVersion); !order) {
        result.message = tr("This version of Dulvo cannot be compared with the released one.");
    } else if (*order > 0) {
        result.outcome = UpdateCheckResult::Outcome::newer;
        result.latestVersion = entry->version;
        result.pageUrl = entry->pageUrl;
        result.notes = entry->notes;
        result.message = tr("Dulvo %1 is available. You have version %2.").arg(entry->version, m_currentVersion);
    } else {
        result.outcome = UpdateCheckResult::Outcome::upToDate;
        result.latestVersion = entry->version;
        result.message = tr("You're up to date: Dulvo %1 is the newest version available.").arg(m_currentVersion);
    }

    // Stored after a failed check as well, so the next scheduled try waits the full interval.
    m_defaults->setInteger(lastCheckKey, Clock::nowMSecs());
    // Done before emitting, so a slot that asks for nextScheduledCheck() gets the new time.
    reschedule();
    emitResult(std::move(result));
}

void UpdateController::emitResult(UpdateCheckResult result)
{
    result.currentVersion = m_currentVersion;
    emit checkFinished(result);
}

bool UpdateController::openPage(const QUrl &url)
{
    if (!UpdateFeed::isOpenablePageUrl(url))
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace dulvo
