#pragma once

// Tells the user whether a newer Dulvo has been released.
//
// Dulvo is installed from packages, so updating is the package manager's
// job. When a release feed is built in (DULVO_UPDATE_FEED_URL together with
// its Ed25519 public key DULVO_UPDATE_PUBLIC_KEY), the controller fetches the
// feed and its detached signature, verifies the signature, compares the
// released version with this one and reports the outcome through
// checkFinished(). It never downloads or runs anything else. Without a feed,
// a check answers that updates come through the system's package manager.
//
// The updater is not started (no scheduled checks) when the environment
// holds XCTestConfigurationFilePath, whatever its value; manual checks still
// answer.

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace dulvo {

class DefaultsStore;

struct UpdateCheckResult {
    enum class Outcome {
        newer,         // a newer version is out: latestVersion, pageUrl, notes
        upToDate,      // this version is the newest (or newer than the feed's)
        failed,        // message tells why
        notConfigured, // no feed built in: updates come from the package manager
    };

    Outcome outcome = Outcome::failed;
    // False for scheduled checks: those are worth showing only when newer.
    bool userInitiated = true;
    QString currentVersion;
    QString latestVersion;
    QUrl pageUrl;
    QString notes;   // record text: show as plain text
    QString message; // one sentence for the user, for every outcome
};

class UpdateController : public QObject {
    Q_OBJECT
public:
    // The feed and key this build was configured with (may be empty).
    static QUrl buildFeedUrl();
    static QByteArray buildPublicKey();

    explicit UpdateController(QObject *parent = nullptr);
    // `defaults` keeps the automatic-check flag and the time of the last
    // check; DefaultsStore::standard() when none is given.
    UpdateController(const QUrl &feedUrl, const QByteArray &publicKeyBase64, QObject *parent = nullptr,
                     DefaultsStore *defaults = nullptr);
    ~UpdateController() override;

    QString currentVersion() const { return m_currentVersion; }
    // Tests pretend to be another version.
    void setCurrentVersion(const QString &version) { m_currentVersion = version; }

    // False when XCTestConfigurationFilePath was set at construction.
    bool isStarted() const { return m_started; }
    // A feed address (http or https) and a valid public key are built in.
    bool isConfigured() const { return m_configured; }
    // Every answer about a newer version comes from a signature-checked
    // feed; the settings sheet shows its sentence about verification then.
    bool feedIsVerified() const { return m_configured; }
    bool isChecking() const { return m_checking; }

    // The user asked to check now ("Check for Updates…", "Check now").
    // While a check runs, it is not started again; its result then counts
    // as asked for by the user.
    void checkForUpdates();

    // Scheduled checks, once a day while the application runs. The settings
    // sheet passes the "Check automatically" preference on; the flag is kept
    // with the updater's own state and is on until it is first set.
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool enabled);
    // When the next scheduled check runs; nothing when none is scheduled.
    std::optional<QDateTime> nextScheduledCheck() const;

    // How long one check may take before it fails (default 10 seconds).
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // Opens a release page in the browser; only http and https addresses.
    // False when the address was refused or could not be opened.
    static bool openPage(const QUrl &url);

    static constexpr std::chrono::hours checkInterval{24};
    static constexpr std::chrono::seconds firstCheckDelay{60};
    static inline const QString automaticChecksKey = QStringLiteral("updates.automaticallyChecksForUpdates");
    static inline const QString lastCheckKey = QStringLiteral("updates.lastCheckTime");

signals:
    void checkFinished(const dulvo::UpdateCheckResult &result);

private:
    void startCheck(bool userInitiated);
    void replyFinished();
    void finishCheck();
    void reschedule();
    void emitResult(UpdateCheckResult result);
    QNetworkReply *get(const QUrl &url, qint64 maxBytes);

    QUrl m_feedUrl;
    QByteArray m_publicKey;
    DefaultsStore *m_defaults;
    QString m_currentVersion;
    bool m_started = false;
    bool m_configured = false;
    std::chrono::milliseconds m_timeout{10000};

    QNetworkAccessManager *m_network = nullptr;
    QTimer *m_deadline = nullptr;
    QTimer *m_schedule = nullptr;
    std::optional<qint64> m_nextCheckMSecs;

    // The check in progress.
    bool m_checking = false;
    QNetworkReply *m_feedReply = nullptr;
    QNetworkReply *m_signatureReply = nullptr;
    bool m_checkUserInitiated = false;
    bool m_timedOut = false;
    bool m_tooLarge = false;
    QString m_networkError;
    QByteArray m_feedBytes;
    QByteArray m_signatureBytes;
};

} // namespace dulvo

Q_DECLARE_METATYPE(dulvo::UpdateCheckResult)
