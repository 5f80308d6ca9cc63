// Start-up benchmark: the real window (DulvoApp, as main makes it, on the
// offscreen platform) started on an empty store, a store of 20 vehicles
// (about 32,000 records) and one of 200 (318,200 records: 12,000 compliance
// records, 1,400 pending reminders), each launch a fresh process, the stores
// taking turns, with the splash shown and with it turned off in the
// preferences. Each store's first launch (the one-off repair of old records
// and the first scheduling of every reminder happen there) is printed on a
// line of its own; the launches counted after it are a user's later starts.
//
// Each launch is timed from just before its process starts: to the first
// paint of any window, to the first paint of the window's content (the
// vehicles and the dashboard), and to "usable": the first moment after
// that at which the GUI thread answers an event posted to it within 16 ms. A
// thread of the bench posts such an event every 2 ms; how late each is
// answered is how long the GUI thread was busy. The longest wait over the 5 s
// after the content is painted is the longest stall. Beside it, the longest
// single event the GUI thread handled over the launch (in processor time,
// with its wall time): the application's own work, where a late answer may
// also be time the system gave to others. The window's first screen shows
// the vehicles and the dashboard's frame; its figures follow in the next
// turn of the event loop.
//
// The launches share a private session bus on which no notification service
// runs (when dbus-daemon is installed), so due reminders cannot be delivered.
//
// Every figure is printed as wall time and as processor time (of the GUI
// thread: up to the moment for the moments, during it for a stall or an
// event). Wall time follows the machine's load; the verdict is on processor
// time. The last lines are the verdict figures: the median of the launches'
// ratios of the GUI thread's processor time until usable (largest store /
// empty store), the worse of the two splash settings, and the longest event
// the GUI thread handled over every store and launch, first launches
// included, and before the event loop the window's construction (target:
// none over 50 ms of processor time). The longest stall (wall time) follows.
//
// Before the launches, in a process of its own: the first-start repair of
// maintenance records (MaintenanceBackfill, as the start-up task runs it) on
// a store of 2000 vehicles (3,182,000 records, every other maintenance record
// written without a description, as before the repair), while the window
// saves one of its records every 25 ms (support/WindowDuringLongWork.h): how
// long a save waits during the backfill, and that none is lost. The store is
// built once (kept with --keep) and each run repairs a copy of it.
//
// Usage: startup_bench [--rounds N] [--largest VEHICLES] [--backfill VEHICLES] [--keep DIR]
//            --largest: the vehicles of the largest store (200; 2000 makes
//            3,182,000 records)
//            --backfill: the vehicles of the backfill's store (2000; 0 leaves
//            the backfill out)
//        startup_bench --idle SECONDS [--keep DIR]
//            the window on the largest store left alone that long after its
//            content is painted (due reminders, no notification service);
//            prints every stall over 16 ms and the longest.
// --verbose also prints, for every launch, each stall over 16 ms after the
// content was painted, with when it began.

#include "DulvoApp.h"
#include "Models/ModelContext.h"
#include "Platform/DefaultsStore.h"
#include "Services/Maintenance/MaintenanceBackfill.h"
#include "Services/Session/AppSession.h"
#include "Services/Settings/AppSettings.h"
#include "Views/ContentView.h"
#include "Views/MainWindow.h"
#include "support/BenchStore.h"
#include "support/WindowDuringLongWork.h"
#include "Platform/MemoryAdvice.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <pthread.h>
#include <thread>
#include <time.h>

using namespace dulvo;
using namespace dulvo::bench;

namespace {

constexpr qint64 kAnswerNs = 16'000'000;
constexpr int kProbeEveryMs = 2;

qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

qint64 cpuNs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

qint64 threadCpuNs() { return cpuNs(CLOCK_THREAD_CPUTIME_ID); }

// ---- The measured process ----------------------------------------------------

const QEvent::Type kProbeEvent = QEvent::Type(QEvent::registerEventType());
const QEvent::Type kPaintedEvent = QEvent::Type(QEvent::registerEventType());

struct ProbeEvent : QEvent {
    ProbeEvent(qint64 at, qint64 cpu) : QEvent(kProbeEvent), posted(at), postedCpu(cpu) {}
    qint64 posted;
    qint64 postedCpu; // the GUI thread's processor time then
};

// Times every event the GUI thread handles (outside any other): the longest
// one after `since` is the application's own work, where a late answer to a
// probe may also be time the system gave to other programs. With
// DULVO_BENCH_SLOW_EVENTS set, each event over 16 ms is printed with its
// receiver, to find what stalls (=cpu: over 16 ms of processor time).
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    qint64 since = std::numeric_limits<qint64>::max();
    qint64 longestEvent = 0, longestEventCpu = 0; // after `since`
    qint64 longestCpuEvent = 0, longestCpuEventWall = 0; // the longest in processor time over the whole launch, and its wall time

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        const qint64 start = monotonicNs(), cpuStart = threadCpuNs();
        const int type = event->type();
        QByteArray receiverClass;
        QString receiverName;
        if (m_verbose) {
            receiverClass = receiver->metaObject()->className();
            receiverName = receiver->objectName();
        }
        const bool result = QApplication::notify(receiver, event);
        const qint64 took = monotonicNs() - start, cpu = threadCpuNs() - cpuStart;
        --m_depth;
        if (start >= since && took > longestEvent) {
            longestEvent = took;
            longestEventCpu = cpu;
        }
        if (cpu > longestCpuEvent) {
            longestCpuEvent = cpu;
            longestCpuEventWall = took;
        }
        if (m_verbose && (m_byProcessor ? cpu : took) > kAnswerNs)
            std::fprintf(stderr, "SLOW at %.3f s, %.1f ms (processor %.1f ms): event %d to %s %s\n",
                         double(start) / 1e9, double(took) / 1e6, double(cpu) / 1e6, type, receiverClass.constData(),
                         qPrintable(receiverName));
        return result;
    }

private:
    const bool m_verbose = qEnvironmentVariableIsSet("DULVO_BENCH_SLOW_EVENTS");
    // DULVO_BENCH_SLOW_EVENTS=cpu: by processor time, whatever the machine's load.
    const bool m_byProcessor = qgetenv("DULVO_BENCH_SLOW_EVENTS") == "cpu";
    int m_depth = 0;
};

// Watches the GUI thread: paints, and how late the posted probes are answered.
class Watcher : public QObject {
public:
    struct Probe {
        qint64 posted, answered;
        qint64 postedCpu, answeredCpu; // the GUI thread's processor time
    };

    explicit Watcher(DulvoApp &app)
    {
        connect(&app.session(), &AppSession::storeReady, this, [this] { m_storeReady = true; });
        qApp->installEventFilter(this);
        clockid_t gui{};
        pthread_getcpuclockid(pthread_self(), &gui);
        m_ticker = std::thread([this, gui] {
            while (!m_stop) {
                QCoreApplication::postEvent(this, new ProbeEvent(monotonicNs(), cpuNs(gui)));
                std::this_thread::sleep_for(std::chrono::milliseconds(kProbeEveryMs));
            }
        });
    }
    ~Watcher() override { stop(); }

    void stop()
    {
        m_stop = true;
        if (m_ticker.joinable())
            m_ticker.join();
    }

    qint64 firstPaint = 0, contentPainted = 0;
    qint64 firstPaintCpu = 0, contentPaintedCpu = 0; // the GUI thread's processor time then
    std::vector<Probe> probes;
    std::function<void()> onContent;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == kProbeEvent) {
            const auto *probe = static_cast<ProbeEvent *>(e);
            probes.push_back({probe->posted, monotonicNs(), probe->postedCpu, threadCpuNs()});
            return true;
        }
        if (e->type() == kPaintedEvent) {
            // The paint pass that drew the content is over.
            contentPainted = monotonicNs();
            contentPaintedCpu = threadCpuNs();
            if (qEnvironmentVariableIsSet("DULVO_BENCH_SLOW_EVENTS"))
                std::fprintf(stderr, "CONTENT at %.3f s\n", double(contentPainted) / 1e9);
            if (onContent)
                onContent();
            return true;
        }
        return QObject::event(e);
    }

    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() != QEvent::Paint || (firstPaint && contentPainted))
            return false;
        if (!firstPaint) {
            firstPaint = monotonicNs();
            firstPaintCpu = threadCpuNs();
        }
        if (m_storeReady && !m_contentSeen && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            for (QWidget *p = w; p; p = p->parentWidget())
                if (qobject_cast<ContentView *>(p)) {
                    m_contentSeen = true;
                    QCoreApplication::postEvent(this, new QEvent(kPaintedEvent));
                    break;
                }
        }
        return false;
    }

private:
    bool m_storeReady = false, m_contentSeen = false;
    std::atomic<bool> m_stop{false};
    std::thread m_ticker;
};

// One launch: prints "RESULT first=… content=… usable=… stall=…" in ms from
// `spawnedNs`, or with `idleSeconds` every stall over 16 ms and the longest.
int launch(int argc, char **argv, qint64 spawnedNs, bool splash, int idleSeconds)
{
    // The offscreen platform cannot fade windows; it says so at every fade.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (!message.contains(QLatin1String("does not support setting window opacity")))
            std::fprintf(stderr, "%s%s\n", type == QtWarningMsg ? "warning: " : "", qPrintable(message));
    });
    TimedApplication qapp(argc, argv);
    DulvoApp::configure(qapp);
    AppSettings(DefaultsStore::standard()).setShowSplashAtLaunch(splash);
    // The window's construction runs on the GUI thread before any event.
    const qint64 constructCpuStart = threadCpuNs(), constructStart = monotonicNs();
    DulvoApp app;
    const qint64 constructCpu = threadCpuNs() - constructCpuStart, construct = monotonicNs() - constructStart;
    Watcher watcher(app);
    const int windowMs = idleSeconds > 0 ? idleSeconds * 1000 : 5000;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, qApp, [] {
        std::fprintf(stderr, "the content was not painted within two minutes\n");
        QCoreApplication::exit(1);
    });
    giveUp.start(120'000);
    watcher.onContent = [windowMs, &giveUp, &qapp, &watcher] {
        giveUp.stop();
        qapp.since = watcher.contentPainted;
        QTimer::singleShot(windowMs, qApp, &QCoreApplication::quit);
    };
    app.launch();
    if (qapp.exec() != 0)
        return 1;
    watcher.stop();

    const auto ms = [spawnedNs](qint64 ns) { return double(ns - spawnedNs) / 1e6; };
    qint64 usable = 0, usableCpu = 0, stall = 0, stallCpu = 0;
    std::vector<Watcher::Probe> stalls;
    for (const Watcher::Probe &p : watcher.probes) {
        if (p.posted < watcher.contentPainted)
            continue;
        const qint64 wait = p.answered - p.posted;
        if (!usable && wait <= kAnswerNs) {
            usable = p.answered;
            usableCpu = p.answeredCpu;
        }
        if (wait > stall) {
            stall = wait;
            stallCpu = p.answeredCpu - p.postedCpu;
        }
        if (wait > kAnswerNs)
            stalls.push_back(p);
    }
    {
        // A long stall is seen by every probe posted during it: the first tells its length.
        qint64 until = 0;
        for (const Watcher::Probe &p : stalls) {
            if (p.posted < until)
                continue;
            until = p.answered;
            std::printf("STALL at=%.3f s wait=%.1f ms processor=%.1f ms\n",
                        double(p.posted - watcher.contentPainted) / 1e9, double(p.answered - p.posted) / 1e6,
                        double(p.answeredCpu - p.postedCpu) / 1e6);
        }
    }
    std::printf("RESULT first=%.2f content=%.2f usable=%.2f stall=%.2f event=%.2f eventcpu=%.2f probes=%zu "
                "firstcpu=%.2f contentcpu=%.2f usablecpu=%.2f stallcpu=%.2f longestcpu=%.2f longestwall=%.2f construct=%.2f "
                "constructcpu=%.2f\n",
                ms(watcher.firstPaint), ms(watcher.contentPainted), ms(usable), double(stall) / 1e6,
                double(qapp.longestEvent) / 1e6, double(qapp.longestEventCpu) / 1e6, watcher.probes.size(),
                double(watcher.firstPaintCpu) / 1e6, double(watcher.contentPaintedCpu) / 1e6, double(usableCpu) / 1e6,
                double(stallCpu) / 1e6, double(qapp.longestCpuEvent) / 1e6, double(qapp.longestCpuEventWall) / 1e6,
                double(construct) / 1e6, double(constructCpu) / 1e6);
    return usable ? 0 : 1;
}

// ---- The benchmark ------------------------------------------------------------

struct Store {
    QString name;
    QString home; // XDG data and config homes of its launches
    qint64 records = 0;
};

// Builds (or, kept from an earlier run, reuses) a store of `vehicles` vehicles.
Store makeStore(const QString &root, const QString &name, int vehicles)
{
    Store s{name, QDir(root).filePath(name)};
    const QString data = s.home + QStringLiteral("/data/Dulvo");
    QDir().mkpath(data);
    QDir().mkpath(s.home + QStringLiteral("/runtime"));
    QFile::setPermissions(s.home + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                   | QFileDevice::ExeOwner);
    QDir().mkpath(s.home + QStringLiteral("/config"));
    const QString path = data + QStringLiteral("/dulvo.sqlite");
    auto c = ModelContainer::open(path);
    int built = c->mainContext().fetchCount<Vehicle>();
    if (built != vehicles) {
        c.reset();
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
        QFile::remove(data + QStringLiteral("/notifications.json"));
        QFile::remove(s.home + QStringLiteral("/config/Dulvo/defaults.json"));
        for (built = 0; built < vehicles;) {
            auto building = ModelContainer::open(path);
            for (const int upTo = std::min(vehicles, built + 20); built < upTo; ++built) {
                buildScaleVehicle(building->mainContext(), built);
                building->mainContext().save();
            }
        }
        c = ModelContainer::open(path);
    }
    for (int t = 0; t < kRecordTypeCount; ++t)
        s.records += c->mainContext().fetchCount(RecordType(t));
    return s;
}

// ---- The window during the backfill -------------------------------------------

// The first start of the store at `path` (a copy the repair may change), with
// the preferences at `defaults` (none yet: the repair is due): the backfill
// run as the start-up task runs it, with the window saving into the first
// vehicle's maintenance records meanwhile. Prints its figures.
int backfillWindow(const QString &path, const QString &defaults)
{
    QFile::remove(defaults);
    DefaultsStore prefs(defaults);
    auto store = ModelContainer::open(path);
    ModelContext &ctx = store->mainContext();
    qint64 records = 0;
    for (int t = 0; t < kRecordTypeCount; ++t)
        records += ctx.fetchCount(RecordType(t));
    std::printf("the first-start backfill of a store of %lld records (%lld maintenance records), while the window "
                "saves every %d ms:\n",
                (long long)records, (long long)ctx.fetchCount<MaintenanceEvent>(), WindowDuringLongWork::kSaveEveryMs);
    WindowDuringLongWork window(ctx, ctx.fetch<Vehicle>().front()->maintenanceEvents());
    const WindowFigures f = window.run([&](WindowDuringLongWork::Done done) {
        MaintenanceBackfill::start(ctx, prefs, [&prefs, done] {
            const bool marked =
                prefs.integer(MaintenanceBackfill::markerKey()).value_or(0) == MaintenanceBackfill::currentVersion;
            done(marked ? QString() : QStringLiteral("the repair was not stored"));
        });
    });
    f.print("backfill");
    return f.problem.isEmpty() ? 0 : 1;
}

// The backfill's store of `vehicles` vehicles, built once into `root` (every
// other maintenance record with parts and without a description, as records
// were written before the repair); a fresh copy of it each call, whose path
// is returned.
QString backfillStore(const QString &root, int vehicles)
{
    const QString dir = QDir(root).filePath(QStringLiteral("backfill-%1-vehicles").arg(vehicles));
    QDir().mkpath(dir);
    const QString built = QDir(dir).filePath(QStringLiteral("built.sqlite"));
    const bool ready = QFile::exists(built) && ModelContainer::open(built)->mainContext().fetchCount<Vehicle>() == vehicles;
    if (!ready) {
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(built + QLatin1String(suffix));
        std::printf("building the backfill's store of %d vehicles…\n", vehicles);
        std::fflush(stdout);
        QElapsedTimer took;
        took.start();
        for (int made = 0; made < vehicles;) {
            auto building = ModelContainer::open(built);
            ModelContext &ctx = building->mainContext();
            for (const int upTo = std::min(vehicles, made + 20); made < upTo; ++made) {
                buildScaleVehicle(ctx, made);
                const std::vector<MaintenanceEvent *> events = ctx.fetch<Vehicle>().back()->maintenanceEvents();
                for (std::size_t i = 1; i < events.size(); i += 2) {
                    events[i]->setEventDescription(QString());
                    events[i]->setJobs({});
                }
                ctx.save();
            }
        }
        std::printf("  built in %.0f s\n", double(took.elapsed()) / 1000.0);
        std::fflush(stdout);
    }
    const QString work = QDir(dir).filePath(QStringLiteral("first-start.sqlite"));
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(work + QLatin1String(suffix));
    return QFile::copy(built, work) ? work : QString();
}

// A session bus of our own with no services; its address, or empty without dbus-daemon.
QString startBus(QProcess &daemon, const QString &dir)
{
    const QString config = QDir(dir).filePath(QStringLiteral("session.conf"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>\n"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    f.close();
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                  QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000))
        return {};
    return QString::fromUtf8(daemon.readLine()).trimmed();
}

bool g_verbose = false;

std::map<QString, double> runLaunch(const Store &store, bool splash, const QString &bus, int idleSeconds = 0,
                                    QString *output = nullptr)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), store.home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), store.home + QStringLiteral("/config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), store.home + QStringLiteral("/runtime"));
    if (bus.isEmpty())
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    else
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 spawned = monotonicNs();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--launch"), QString::number(spawned), splash ? QStringLiteral("1") : QStringLiteral("0"),
                 QString::number(idleSeconds)});
    child.waitForFinished(-1);
    const QString text = QString::fromUtf8(child.readAllStandardOutput());
    if (output)
        *output = text;
    if (g_verbose && idleSeconds == 0)
        for (const QString &line : text.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("STALL ")))
                std::printf("    %s, splash %s: %s\n", qPrintable(store.name), splash ? "on" : "off",
                            qPrintable(line.mid(6)));
    std::map<QString, double> out;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("RESULT ")))
            continue;
        for (const QString &pair : line.mid(7).split(QLatin1Char(' ')))
            out[pair.section(QLatin1Char('='), 0, 0)] = pair.section(QLatin1Char('='), 1).toDouble();
    }
    if (out.empty() || child.exitCode() != 0)
        std::fprintf(stderr, "launch on %s failed: %s\n", qPrintable(store.name), qPrintable(text));
    return out;
}

struct Figures {
    std::vector<double> v;
    double at(double q) const
    {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        return s[std::size_t(q * double(s.size() - 1) + 0.5)];
    }
    QString text() const
    {
        return v.empty() ? QStringLiteral("-") : QStringLiteral("%1 %2 %3").arg(at(0), 7, 'f', 1).arg(at(0.5), 7, 'f', 1).arg(at(1), 7, 'f', 1);
    }
};

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).section(QLatin1Char(' '), 0, 2) : QStringLiteral("?");
}

} // namespace

int main(int argc, char **argv)
{
    dulvo::MemoryAdvice::startWithLargePagesForLargeBlocks(argv); // as the app's process starts
    dulvo::MemoryAdvice::keepFreedMemory();
    if (argc == 5 && qstrcmp(argv[1], "--launch") == 0)
        return launch(argc, argv, QByteArray(argv[2]).toLongLong(), qstrcmp(argv[3], "1") == 0, atoi(argv[4]));

    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--backfill-window"))
        return backfillWindow(args[2], args[3]);
    int rounds = 5, idleSeconds = 0, largest = 200, backfillVehicles = 2000;
    bool verbose = args.contains(QLatin1String("--verbose"));
    QTemporaryDir tmp;
    QString root = tmp.path();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--largest"))
            largest = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--backfill"))
            backfillVehicles = std::max(0, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--idle"))
            idleSeconds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--keep"))
            root = args[i + 1];
        else
            --i; // a flag without a value
    }
    QDir().mkpath(root);
    g_verbose = verbose;

    if (idleSeconds == 0 && backfillVehicles > 0) {
        const QString store = backfillStore(root, backfillVehicles);
        if (store.isEmpty())
            return 1;
        QProcess backfill;
        backfill.setProcessChannelMode(QProcess::ForwardedChannels);
        backfill.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--backfill-window"), store, QDir(root).filePath(QStringLiteral("backfill-defaults.json"))});
        backfill.waitForFinished(-1);
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(store + QLatin1String(suffix));
        if (backfill.exitCode() != 0)
            return 1;
        std::printf("\n");
    }

    std::printf("building the stores…\n");
    std::fflush(stdout);
    std::vector<Store> stores;
    if (idleSeconds == 0) {
        stores.push_back(makeStore(root, QStringLiteral("empty"), 0));
        stores.push_back(makeStore(root, QStringLiteral("20-vehicles"), 20));
    }
    stores.push_back(makeStore(root, QStringLiteral("%1-vehicles").arg(largest), largest));
    QProcess daemon;
    const QString bus = startBus(daemon, root);
    std::printf("session bus: %s\n", bus.isEmpty() ? "none (dbus-daemon missing)" : "private, no notification service");

    if (idleSeconds > 0) {
        const Store &s = stores.front();
        std::printf("idle window on %lld records for %d s after its content is painted; load average %s\n",
                    (long long)s.records, idleSeconds, qPrintable(loadAverage()));
        std::fflush(stdout);
        runLaunch(s, false, bus); // the first start schedules the reminders
        QString output;
        const auto r = runLaunch(s, false, bus, idleSeconds, &output);
        for (const QString &line : output.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("STALL ")))
                std::printf("  %s\n", qPrintable(line.mid(6)));
        std::printf("heartbeat probes answered: %.0f (one posted every %d ms)\n", r.count("probes") ? r.at("probes") : 0.0,
                    kProbeEveryMs);
        std::printf("longest event the GUI thread handled: %.1f ms (processor %.1f ms); a longer stall is time "
                    "the system gave to other programs\n", r.count("event") ? r.at("event") : -1.0,
                    r.count("eventcpu") ? r.at("eventcpu") : -1.0);
        std::printf("load average after: %s\n", qPrintable(loadAverage()));
        std::printf("Longest stall: %.0f ms\n", r.count("stall") ? r.at("stall") : -1.0);
        daemon.kill();
        daemon.waitForFinished();
        return r.empty() ? 1 : 0;
    }

    std::printf("%d launches per store and splash setting after the first, the stores taking turns; "
                "load average %s\n", rounds, qPrintable(loadAverage()));
    std::fflush(stdout);
    // Wall time, then the GUI thread's processor time, min median max.
    const auto both = [](const Figures &wall, const Figures &cpu) {
        return wall.text() + QStringLiteral(" (cpu ") + cpu.text() + QStringLiteral(")");
    };
    double verdictRatio = 0, verdictStall = 0, verdictEventCpu = 0;
    const auto noteEvents = [&verdictEventCpu](const std::map<QString, double> &f) {
        verdictEventCpu = std::max({verdictEventCpu, f.at("longestcpu"), f.at("constructcpu")});
    };
    for (const bool splash : {true, false}) {
        std::map<QString, Figures> first, content, usable, stall, event, firstCpu, contentCpu, usableCpu, stallCpu,
            eventCpu;
        Figures ratio;
        // Each store's first launch (with the splash shown: the store's very
        // first start) on a line of its own; with the splash off, only warming up.
        if (splash)
            std::printf("\nfirst launch of each store (ms from the process start; processor time of the GUI thread "
                        "in brackets):\n");
        for (const Store &s : stores) {
            const auto f = runLaunch(s, splash, bus);
            if (f.empty())
                return 1;
            noteEvents(f);
            verdictStall = std::max(verdictStall, f.at("stall"));
            if (splash)
                std::printf("  %-30s first paint %.1f (%.1f)  content %.1f (%.1f)  usable %.1f (%.1f)  "
                            "longest stall %.1f (%.1f)  longest event %.1f (%.1f)  window made in %.1f (%.1f)\n",
                            qPrintable(QStringLiteral("%1 (%2 records)").arg(s.name).arg(s.records)), f.at("first"),
                            f.at("firstcpu"), f.at("content"), f.at("contentcpu"), f.at("usable"), f.at("usablecpu"),
                            f.at("stall"), f.at("stallcpu"), f.at("longestwall"), f.at("longestcpu"), f.at("construct"),
                            f.at("constructcpu"));
        }
        for (int r = 0; r < rounds; ++r) {
            std::map<QString, double> usableNow;
            for (const Store &s : stores) {
                const auto f = runLaunch(s, splash, bus);
                if (f.empty())
                    return 1;
                first[s.name].v.push_back(f.at("first"));
                content[s.name].v.push_back(f.at("content"));
                usable[s.name].v.push_back(f.at("usable"));
                stall[s.name].v.push_back(f.at("stall"));
                event[s.name].v.push_back(f.at("longestwall"));
                firstCpu[s.name].v.push_back(f.at("firstcpu"));
                contentCpu[s.name].v.push_back(f.at("contentcpu"));
                usableCpu[s.name].v.push_back(f.at("usablecpu"));
                stallCpu[s.name].v.push_back(f.at("stallcpu"));
                eventCpu[s.name].v.push_back(f.at("longestcpu"));
                usableNow[s.name] = f.at("usablecpu");
                verdictStall = std::max(verdictStall, f.at("stall"));
                noteEvents(f);
            }
            ratio.v.push_back(usableNow[stores.back().name] / usableNow[stores.front().name]);
        }
        std::printf("\nsplash %s (ms from the process start, min median max; the GUI thread's processor time "
                    "in brackets):\n", splash ? "shown" : "turned off");
        for (const Store &s : stores) {
            std::printf("  %s (%lld records)\n", qPrintable(s.name), (long long)s.records);
            std::printf("    %-24s %s\n", "first paint", qPrintable(both(first[s.name], firstCpu[s.name])));
            std::printf("    %-24s %s\n", "content painted", qPrintable(both(content[s.name], contentCpu[s.name])));
            std::printf("    %-24s %s\n", "usable", qPrintable(both(usable[s.name], usableCpu[s.name])));
            std::printf("    %-24s %s\n", "longest stall after it", qPrintable(both(stall[s.name], stallCpu[s.name])));
            std::printf("    %-24s %s\n", "longest event", qPrintable(both(event[s.name], eventCpu[s.name])));
        }
        std::printf("  usable, largest / empty in processor time, launch by launch: min %.3f median %.3f max %.3f\n",
                    ratio.at(0), ratio.at(0.5), ratio.at(1));
        verdictRatio = std::max(verdictRatio, ratio.at(0.5));
        std::fflush(stdout);
    }
    daemon.kill();
    daemon.waitForFinished();
    std::printf("\nload average at the end %s\n", qPrintable(loadAverage()));
    std::printf("Usable ratio (largest/empty, processor time): %.2f\n", verdictRatio);
    std::printf("Longest GUI-thread event (processor time, first launches included): %.1f ms (target < 50 ms) %s\n",
                verdictEventCpu, verdictEventCpu < 50 ? "ok" : "SLOW");
    std::printf("Longest stall (wall time, follows the machine's load): %.0f ms\n", verdictStall);
    return 0;
}
