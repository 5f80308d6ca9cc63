#pragma once

// Local notifications: the requests the application wants shown at a later
// calendar date and time, and whether the user lets it show them.
//
// A request carries an identifier (adding a request replaces any pending one
// with the same identifier), a title, a body, text user info and a calendar
// trigger: a local date and an hour and minute in the clock's time zone, that
// fires once. The centre's pending list is the only state: callers find,
// replace and remove their requests by identifier.
//
// NotificationCenter keeps the pending list and the authorisation; its
// subclasses decide where they are kept (InMemoryNotificationCenter for tests,
// DesktopNotificationCenter persisted in the app data folder and delivered as
// desktop notifications). Every call is quick and returns at once: the list
// is indexed by identifier and by fire time, so adding, removing and finding
// the request due next take a time that grows with the logarithm of its size.

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace dulvo {

// The values follow the platform convention: 2 and 3 allow notifications.
enum class NotificationAuthorization { notDetermined = 0, denied = 1, authorized = 2, provisional = 3 };

QString rawValue(NotificationAuthorization status);
std::optional<NotificationAuthorization> notificationAuthorizationFromRaw(const QString &raw);

struct NotificationRequest {
    QString identifier;
    QString title;
    QString body;              // plain text
    QMap<QString, QString> userInfo;
    bool playsSound = true;    // the desktop's default notification sound
    QDate date;                // the trigger's local calendar day
    QTime time;                // the trigger's hour and minute (seconds are not matched)

    // The instant, in the clock's time zone now, at which the trigger
    // matches (Clock::fromLocal: a time the clocks skip moves on by the gap;
    // on a day the zone skipped, the first moment after it).
    QDateTime fireTime() const;
    // The same in milliseconds since the epoch, without a date-time made;
    // nothing for no date.
    std::optional<qint64> fireMSecs() const;
    // A trigger matching the year, month, day, hour and minute of `when`.
    void setTrigger(const QDateTime &when);

    bool operator==(const NotificationRequest &) const = default;
};

class NotificationCenter : public QObject {
    Q_OBJECT
public:
    explicit NotificationCenter(QObject *parent = nullptr);
    ~NotificationCenter() override;

    NotificationAuthorization authorizationStatus() const;
    // Asks to show alerts, sounds and badges. A desktop has no per-application
    // prompt, so an undetermined status becomes authorised; a status already
    // decided stays. Returns the status afterwards.
    virtual NotificationAuthorization requestAuthorization();

    // In the order they were added.
    QList<NotificationRequest> pendingRequests() const;
    // Their identifiers alone, in the same order.
    QStringList pendingIdentifiers() const;
    // The same a slice at a time: the identifiers of up to `count` requests
    // added after ticket `*after` and no later than ticket `through`, in the
    // order added; `*after` moves on to the last one given.
    QStringList pendingIdentifiers(quint64 *after, quint64 through, qsizetype count) const;
    // The ticket of the request added last (0 before any): with the above,
    // reads what is pending now and passes over what is added later.
    quint64 latestTicket() const;
    // Adds the request, replacing a pending one with the same identifier.
    // False when it could not be kept (nothing changed then).
    bool add(const NotificationRequest &request);
    // Removes the pending requests with these identifiers; unknown ones are ignored.
    void remove(const QStringList &identifiers);

    // Begins showing requests as they fall due (those already due at once).
    // Centres that show nothing ignore it; later calls do nothing.
    virtual void start() {}

    // Why reminders cannot reach the user now, one sentence for the window
    // (no notification service, no session bus, the reminders cannot be
    // saved); empty while nothing is known to stand in the way.
    virtual QString deliveryProblem() const { return {}; }

    // Many changes, kept once: within a batch the changes are written, and
    // changed() is emitted, when the outermost batch ends. A batch may span
    // turns of the event loop; one that outlives its centre ends nothing.
    class Batch {
    public:
        explicit Batch(NotificationCenter &center);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        QPointer<NotificationCenter> m_center;
    };

    // The centre the application uses. Until one is installed, an in-memory
    // centre whose authorisation is undetermined.
    static NotificationCenter &shared();
    // Installs `center` (not owned; nullptr goes back to the in-memory one).
    static void setShared(NotificationCenter *center);

signals:
    // After every change of the pending list or the authorisation; within a
    // batch, once when it ends.
    void changed();
    // deliveryProblem() changed.
    void deliveryProblemChanged();

protected:
    // A pending request as the centre keeps it. Every request added gets a
    // ticket of its own, so the one pending can be told from a request it
    // replaced under the same identifier.
    struct Pending {
        NotificationRequest request;
        quint64 ticket = 0;
        std::optional<qint64> fireMs; // fireMSecs() when added or last worked out; none for no date
    };

    // Keeps the current state (pending list and authorisation). False when it
    // could not be kept; the caller then returns to the state before.
    virtual bool persist() { return true; }
    // The same where nobody waits for the outcome (the end of a batch, a
    // delivered request): a centre may keep it in the background, a newer
    // state overtaking an older one not kept yet.
    virtual void persistLater() { persist(); }
    // Whether the centre takes a request at all (a refusal fails the add).
    virtual bool accepts(const NotificationRequest &request) const
    {
        Q_UNUSED(request);
        return true;
    }
    // Calls made on the centre, for the in-memory log.
    virtual void note(const QString &call) const { Q_UNUSED(call); }

    // Called first by every public call that reads or changes the pending
    // list or the authorisation: a centre that reads its state in the
    // background has it in place from then on.
    virtual void ensureLoaded() const {}
    // The pending requests and their look-ups. Made from a list on any
    // thread (a centre that loads in the background makes it there), then put
    // in place by restore().
    struct PendingIndex {
        explicit PendingIndex(quint64 firstTicket = 1) : firstTicket(firstTicket), nextTicket(firstTicket) {}
        std::map<quint64, Pending> byTicket;             // tickets grow: the order added
        QHash<QString, quint64> byIdentifier;
        std::set<std::pair<qint64, quint64>> byFireTime; // (fire time, ticket)
        quint64 firstTicket;
        quint64 nextTicket;
        // The index entries of one request.
        void put(Pending pending);
        std::optional<Pending> take(const QString &identifier);
    };
    // `fireMs`, when given, holds each request's fireTime() in ms since the
    // epoch (worked out beforehand). A later request replaces an earlier one
    // with the same identifier, as add() does.
    static PendingIndex indexOf(const QList<NotificationRequest> &pending,
                                const std::vector<std::optional<qint64>> *fireMs = nullptr, quint64 firstTicket = 1);
    // For subclasses that load or deliver.
    void restore(NotificationAuthorization status, const QList<NotificationRequest> &pending,
                 const std::vector<std::optional<qint64>> *fireMs = nullptr);
    void restore(NotificationAuthorization status, PendingIndex index);
    void setAuthorization(NotificationAuthorization status);
    // Removes a request that was delivered, when it is still the one pending.
    void removeDelivered(quint64 ticket);
    // Works out every pending request's fire time again, in the clock's
    // zone now: after a change of the time zone (or a jump of the clock)
    // each comes at its own local hour. Nothing else changes, nothing is
    // written: what is kept is the local date and time.
    void refire();
    // The pending requests in the order they were added.
    const std::map<quint64, Pending> &pendingByTicket() const { return m_index.byTicket; }
    // The pending requests with a fire time, earliest first (those of one
    // instant in the order added), handed to `visit` until it returns false.
    void visitByFireTime(const std::function<bool(const Pending &)> &visit) const;
    NotificationAuthorization currentAuthorization() const { return m_status; }

private:
    bool commit();
    void commitLater();
    void notifyChanged();
    void endBatch();
    // The index entries of one request.
    void put(Pending pending);
    std::optional<Pending> take(const QString &identifier);

    NotificationAuthorization m_status = NotificationAuthorization::notDetermined;
    PendingIndex m_index;
    int m_batchDepth = 0;
    bool m_batchDirty = false;
    bool m_batchChanged = false;
};

// Keeps everything in memory and logs each call, for tests.
class InMemoryNotificationCenter : public NotificationCenter {
    Q_OBJECT
public:
    explicit InMemoryNotificationCenter(QObject *parent = nullptr);

    void setAuthorizationStatus(NotificationAuthorization status) { setAuthorization(status); }
    // Makes every add fail while set.
    void setFailsToAdd(bool fails) { m_failAdds = fails; }

    // "authorization", "request authorization", "pending", "add <id>",
    // "remove <id>,<id>", in call order.
    QStringList calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

protected:
    bool accepts(const NotificationRequest &) const override { return !m_failAdds; }
    void note(const QString &call) const override { m_calls << call; }

private:
    mutable QStringList m_calls;
    bool m_failAdds = false;
};

} // namespace dulvo
