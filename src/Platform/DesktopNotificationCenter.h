#pragma once

// The notification centre of the desktop: pending requests and the
// authorisation are kept in one JSON file in the app data folder (read on a
// thread of its own when the centre is made, and in place from the first
// call that needs it, or once read, whichever comes first; written
// atomically on every change, so they survive a restart; at the end of a
// batch and after a delivery by a thread of its own, so the window never
// waits for it), and requests are shown as freedesktop notifications over
// D-Bus (org.freedesktop.Notifications).
//
// Delivery begins with start(): requests that fell due while the application
// was closed are shown then, later ones when their minute comes (one timer,
// armed for the next due request, and a look after every jump of the wall
// clock or change of the time zone, see WallClockWatcher, each request's
// moment worked out again from its local date and time then, so it comes at
// its local hour in the new zone). A request leaves the pending list once the
// notification service has taken it, so it is shown once. A few requests are
// on their way at a time. While no service answers, due requests stay
// pending: the same timer tries one of them again after a minute, then after
// twice as long each time it fails (up to a quarter of an hour), and once one
// goes through the others follow. Without a session bus or a notification
// service the centre keeps working and says so in serviceStatus() and
// deliveryProblem(), from start() on (it asks the service then); nothing is
// shown and nothing fails. A reminders file that cannot be written is told
// there too, with the system's reason.
//
// Bodies are plain text: where the service reads markup in bodies (its
// "body-markup" capability) they are sent escaped.

#include "Platform/NotificationCenter.h"
#include "Platform/WorkerThread.h"

#include <QDBusConnection>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>

namespace dulvo {

class DesktopNotificationCenter : public NotificationCenter {
    Q_OBJECT
public:
    enum class ServiceStatus { unknown, available, noSessionBus, noService };

    // Reads what `filePath` holds, on a thread of its own. A file that cannot
    // be read is moved aside (see loadProblem()) and the centre starts empty.
    explicit DesktopNotificationCenter(const QString &filePath,
                                       const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                       QObject *parent = nullptr);
    ~DesktopNotificationCenter() override;

    // "notifications.json" in the app data folder.
    static QString defaultFilePath();

    // Starts delivering: what is due now at once, the rest when it falls due.
    // Later calls do nothing.
    void start() override;
    bool isStarted() const { return m_started; }
    // Sends every request that is due now and not on its way yet.
    void deliverDue();

    ServiceStatus serviceStatus() const { return m_service; }
    // A sentence for the user: empty while the status is unknown.
    QString serviceStatusText() const;
    QString deliveryProblem() const override;
    // Set when the file could not be read and was moved aside.
    QString loadProblem() const;
    // Calls `f` on this centre's thread once the file is read and in place
    // (on the next turn of the event loop when it already is); not after
    // `context` is gone.
    void whenLoaded(QObject *context, std::function<void()> f);
    // Requests sent to the service and not answered yet.
    int deliveriesInFlight() const { return int(m_inFlight.size()); }
    // At most this many at a time.
    static constexpr int kMaxInFlight = 8;
    // Blocks until every write handed to the background is done (tests).
    void waitForWrites();

signals:
    // What the file holds is in place.
    void loaded();
    // The notification service took the request.
    void delivered(const QString &identifier);
    void serviceStatusChanged();

protected:
    bool persist() override;
    void persistLater() override;
    void ensureLoaded() const override;

private:
    class Writer;
    struct Loaded;

    // Reads and decodes the file; on the loader's thread.
    static void load(const QString &path, Loaded &into);
    // Puts what the loader read in place, waiting for it if need be. Once.
    void applyLoaded();
    // Hands the current state to the writer: written now, or in the background.
    bool keep(bool now);
    void arm();
    void send(const Pending &pending);
    void notify(const Pending &pending, bool escapeMarkup);
    void finished(quint64 ticket, const QString &identifier, bool ok, const QString &errorName);
    void setServiceStatus(ServiceStatus status);
    // How many more requests may be sent now.
    int room() const;
    void probe();
    void setSaveProblem(const QString &reason);
    // How a state handed to the writer was written (error empty when it was).
    void written(quint64 generation, const QString &error);

    QString m_path;
    QDBusConnection m_bus;
    QTimer m_timer;
    bool m_started = false;
    QSet<quint64> m_inFlight; // tickets of the requests on their way
    qint64 m_retryAfter = 0;  // no delivery attempts before this instant (ms) after a failure
    int m_failures = 0;       // failed attempts in a row
    ServiceStatus m_service = ServiceStatus::unknown;
    QString m_loadProblem;
    QString m_saveProblem; // the system's reason the file could not be written
    std::unique_ptr<Writer> m_writer;
    std::shared_ptr<Loaded> m_loaded; // until put in place
    // Reads the file from construction; waited for when what it read is put
    // in place (applyLoaded) and before this object goes. `m_loaded` is the
    // loader's alone until then.
    WorkerThread m_loader;
    bool m_isLoaded = false;
    quint64 m_generation = 0; // of the states handed to the writer
    quint64 m_reported = 0;   // the newest generation whose write was told
};

} // namespace dulvo
