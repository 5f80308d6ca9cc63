// Companion sync benchmark: the store of store_bench (20 vehicles, about
// 32,000 records and 52 MB of attachments) exchanged over the real TLS link
// on loopback with a simulated companion, each side in a process of its own,
// so each side's peak memory is its own.
//
// Per run, three exchanges:
//  1. The desktop (a copy of the full store, started as the app starts it:
//     CompanionSyncController over the store) admits the phone, reads and
//     encodes its envelope on the sync worker and sends it; the phone sends it
//     straight back; the desktop decodes it and merges it (nothing new).
//     "exchange" is from the phone's admission to its envelope decoded.
//  2. A desktop with an empty store gets that envelope from the phone and
//     merges it: every record created.
//  3. The floor, in processes of its own: RapidJSON alone parsing the same
//     envelope and writing it back, and TLS alone carrying its bytes across
//     loopback from one process to another; the exchange carries them twice.
// Once, after the runs, in a process of its own: that envelope merged as the
// app merges it (CompanionImportStore on a worker, then taken in) into a store
// holding only a vehicle of the window's own, while the window saves one of
// its records every 25 ms (support/WindowDuringLongWork.h): how long a save
// waits during the merge, and that none is lost; then the same with an
// envelope of 600 records, each with a receipt of 400 KB, and the store's log
// at its largest (target under the 1,000 pages at which a save in the window
// would copy it back on the GUI thread).
//
// Usage: sync_bench [runs]   (default 3; SYNC_BENCH_PARTS=1 also prints the
// desktop's memory at each stage)
//
//        sync_bench flood [tries]   (default 15): a phone tries to join every
// 2 s while other processes flood the listener (support/FloodLoads.h), every
// connection they hold opened again the moment it is closed: 100, then
// 1,000 IPv4 addresses each holding one plain connection; the same from 100
// and 1,000 IPv6 addresses of fd00::/64 (only where they are local, as in a
// network namespace with `ip -6 route add local fd00::/64 dev lo`); 50
// addresses running full TLS handshakes without end; 250 addresses holding
// two silent handshakes each (TLS done, no hello); 250 whole ClientHellos
// held, each from an address never used before, in 10 rounds each in an
// app just started (the remembered phone's first try from its kept address,
// which it joined from on an ordinary day before), and again with the phone
// on a new address each try; two half ClientHellos
// from each of 250 addresses, and 250 half ClientHellos each from an
// address never used before (the phone then over a slow network, its
// ClientHello in two pieces); two hellos trickled or two hello lengths from
// each of 250 addresses; 30 addresses holding strangers that wait for the
// user, whom the user turns down a second after each is asked (a new phone
// every 2 s, and in 10 rounds of fresh strangers the first new phone as
// soon as they hold); strangers from fresh addresses at 3.5 a second; a
// stranger every 0.8 s from a fresh address that leaves 2.5 s later (in 10
// rounds, a new phone as they come); and all at once. The remembered phone
// is to be welcomed within 2 s; under the strangers, each try is a new
// phone, to be asked (and admitted) within 5 s. Prints the rate under each
// flood, and the desktop's window (GUI thread): its longest event (wall and
// processor time) and its share of the processor beside the whole
// process's. SYNC_BENCH_ONLY=<text> runs only the floods whose line holds
// that text (say "all of").

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "support/BenchStore.h"
#include "support/FloodLoads.h"
#include "support/SlowLink.h"
#include "Platform/DefaultsStore.h"
#include "Platform/PeerIdentity.h"
#include "Platform/PeerTrustStore.h"
#include "Platform/TlsPeerTransport.h"
#include "Services/Sync/CompanionSyncController.h"
#include "Services/Sync/CompanionImportStore.h"
#include "Services/Sync/CompanionSyncService.h"
#include "support/WindowDuringLongWork.h"
#include "Platform/MemoryAdvice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <utility>
#include <map>
#include <sys/resource.h>
#include <time.h>

using namespace dulvo;
using namespace dulvo::bench;

namespace {

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// Resident memory now, in MB (for the stage figures).
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Stage lines of the desktop and the phone share one clock (the wall
// clock's last 100 s, in ms), so the two can be read side by side.
void stage(const char *what)
{
    if (qEnvironmentVariableIsSet("SYNC_BENCH_PARTS"))
        std::fprintf(stderr, "  %6lld ms %-38s now %6.1f MB, peak %6.1f MB\n",
                     static_cast<long long>(QDateTime::currentMSecsSinceEpoch() % 100000), what,
                     residentMb(), peakRssKb() / 1024.0);
}

// Runs the event loop, sleeping while there is nothing to do (a busy loop
// would take the processor from the workers being measured).
bool runUntil(const std::function<bool()> &done, int limitMs = 600000)
{
    QElapsedTimer limit;
    limit.start();
    QTimer wake; // a bound on each wait
    wake.start(100);
    while (!done() && limit.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

// Writes `bytes` a slice at a time as the socket drains, as a well-behaved
// peer does (never a whole large frame into the TLS layer at once).
class SlicedWriter {
public:
    explicit SlicedWriter(QSslSocket &socket) : m_socket(socket)
    {
        QObject::connect(&socket, &QSslSocket::encryptedBytesWritten, &socket, [this] { flush(); });
        QObject::connect(&socket, &QIODevice::bytesWritten, &socket, [this] { flush(); });
    }
    void write(QByteArray bytes)
    {
        m_outbox.push_back(std::move(bytes));
        flush();
    }
    bool idle() const { return m_outbox.empty(); }

private:
    void flush()
    {
        while (!m_outbox.empty() &&
               m_socket.bytesToWrite() + m_socket.encryptedBytesToWrite() < (1 << 20)) {
            const qint64 n = std::min<qint64>(256 * 1024, m_outbox.front().size() - m_sent);
            m_socket.write(m_outbox.front().constData() + m_sent, n);
            m_sent += n;
            if (m_sent >= m_outbox.front().size()) {
                m_outbox.pop_front();
                m_sent = 0;
            }
        }
    }
    QSslSocket &m_socket;
    std::deque<QByteArray> m_outbox;
    qint64 m_sent = 0;
};

// ---- The desktop -------------------------------------------------------------

// Runs the app's sync over `storeFile` until `envelopes` envelopes were
// merged. Prints "port N", then: admitted→decoded ms, merge ms, records in
// the store, peak MB, and the longest the GUI thread went without running
// its event loop while the merge was under way (ms, and its processor ms).
int runDesktop(const QString &dir, const QString &storeFile, int envelopes)
{
    const auto desktop = PeerIdentity::loadOrCreate(QDir(dir).filePath("desktop"), "Bench Desktop");
    const auto phone = PeerIdentity::loadOrCreate(QDir(dir).filePath("phone"), "Bench Phone");
    PeerTrustStore trust(QDir(dir).filePath(QStringLiteral("peers-%1.json").arg(QCoreApplication::applicationPid())));
    trust.remember(certificateFingerprint(phone->certificate), "Bench Phone", Clock::now());
    DefaultsStore prefs(QDir(dir).filePath(QStringLiteral("prefs-%1.json").arg(QCoreApplication::applicationPid())));
    auto store = ModelContainer::open(storeFile);
    stage("desktop: store open");

    TlsPeerTransport::Options options;
    options.address = QHostAddress::LocalHost;
    options.displayName = "Bench Desktop";
    auto transport = std::make_unique<TlsPeerTransport>(*desktop, trust, options, nullptr);
    TlsPeerTransport *link = transport.get();
    CompanionSyncController sync(std::make_unique<CompanionSyncService>(std::move(transport)));
    CompanionSyncService &service = sync.service();

    QElapsedTimer clock;
    double admittedAt = -1, decodedAt = -1, mergedAt = -1;
    int merged = 0;
    // A beat every 5 ms on the GUI thread: the longest gap while merging,
    // and the processor time the GUI thread spent in it.
    bool merging = false;
    double longestStall = 0, stallCpu = 0;
    QElapsedTimer sinceBeat;
    double cpuAtBeat = threadCpuMs();
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, &beat, [&] {
        const double gap = ms(sinceBeat), cpu = threadCpuMs();
        if (merging && gap > longestStall) {
            longestStall = gap;
            stallCpu = cpu - cpuAtBeat;
        }
        sinceBeat.start();
        cpuAtBeat = cpu;
    });
    sinceBeat.start();
    beat.start(5);
    QObject::connect(&service, &CompanionSyncService::statusChanged, &service, [&](const CompanionSyncStatus &s) {
        if (s.state == CompanionSyncState::connected) {
            clock.start();
            admittedAt = 0;
            stage("desktop: phone admitted");
        } else if (s.state == CompanionSyncState::sentVehicles) {
            stage("desktop: envelope encoded, sending");
        } else if (s.state == CompanionSyncState::received) {
            // Set as the merge begins.
            if (decodedAt < 0)
                decodedAt = ms(clock);
            merging = true;
            stage("desktop: envelope decoded");
        } else if (s.state == CompanionSyncState::importFailed) {
            std::fprintf(stderr, "desktop: import failed\n");
        }
    });
    // Each merge ends with the window's store taking its changes in.
    QObject::connect(&store->mainContext(), &ModelContext::takenIn, &service, [&] {
        ++merged;
        mergedAt = ms(clock);
        merging = false;
        stage("desktop: envelope merged");
    });
    sync.start(*store, prefs);
    std::printf("port %d\n", link->port());
    std::fflush(stdout);
    if (!runUntil([&] { return merged >= envelopes; })) {
        std::fprintf(stderr, "desktop: did not finish\n");
        return 1;
    }
    int records = 0;
    for (int i = 0; i < kRecordTypeCount; ++i)
        records += store->mainContext().fetchCount(RecordType(i));
    std::printf("%.0f %.0f %d %.1f %.1f %.1f\n", decodedAt - admittedAt, mergedAt - decodedAt, records,
                peakRssKb() / 1024.0, longestStall, stallCpu);
    return 0;
}

// ---- The phone ---------------------------------------------------------------

// Connects to the desktop at `port`. In "echo" mode it sends back the first
// envelope it gets (and keeps it in `dir`/envelope.json for the floor); in
// "send" mode it sends envelope.json. Prints its own peak MB.
int runPhone(const QString &dir, quint16 port, const QString &mode)
{
    const auto phone = PeerIdentity::loadOrCreate(QDir(dir).filePath("phone"), "Bench Phone");
    const QString saved = QDir(dir).filePath("envelope.json");
    QSslSocket socket;
    socket.setSslConfiguration(tlsFor(*phone));
    SlicedWriter writer(socket);
    QByteArray buffer, received;
    bool done = false;
    QObject::connect(&socket, &QSslSocket::encrypted, &socket, [&] {
        writer.write(encodeFrame(R"({"type":"hello","name":"Bench Phone","protocol":1})"));
    });
    // A frame is read into one buffer of its own size; the echo sends that
    // same buffer (header and all) back, uncopied.
    QObject::connect(&socket, &QSslSocket::readyRead, &socket, [&] {
        while (true) {
            if (buffer.isEmpty()) {
                if (socket.bytesAvailable() < 4)
                    return;
                char header[4];
                socket.read(header, 4);
                buffer.reserve(4 + qFromBigEndian<quint32>(header));
                buffer.append(header, 4);
            }
            const qint64 want = 4 + qFromBigEndian<quint32>(buffer.constData()) - buffer.size();
            const qint64 n = std::min(want, socket.bytesAvailable());
            if (n > 0) {
                const qsizetype at = buffer.size();
                buffer.resize(at + n);
                socket.read(buffer.data() + at, n);
            }
            if (n < want)
                return;
            const QByteArray frame = std::exchange(buffer, QByteArray());
            const QByteArrayView body = QByteArrayView(frame).sliced(4);
            if (mode == "send" && body.contains("\"welcome\"")) {
                QFile file(saved);
                file.open(QIODevice::ReadOnly);
                writer.write(encodeFrame(file.readAll()));
            } else if (mode == "echo" && body.startsWith("{\"exportedAt\"")) {
                stage("phone: envelope received, sent back");
                writer.write(frame);
                received = frame; // kept for the floor once the desktop is done
            }
        }
    });
    // Stays until the desktop has what it needs and closes the link.
    QObject::connect(&socket, &QAbstractSocket::disconnected, &socket, [&] { done = true; });
    socket.connectToHostEncrypted("127.0.0.1", port);
    runUntil([&] { return done; });
    if (!received.isEmpty()) {
        QFile file(saved);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArrayView(received).sliced(4).toByteArray());
    }
    std::printf("%.1f\n", peakRssKb() / 1024.0);
    return 0;
}

// ---- The floor ---------------------------------------------------------------

// RapidJSON alone on envelope.json: parse into its DOM, write the DOM back.
// Then TLS alone: the bytes to a sink process on loopback. Prints parse ms,
// write ms, transfer ms.
int runFloor(const QString &dir, const QString &self)
{
    QFile file(QDir(dir).filePath("envelope.json"));
    file.open(QIODevice::ReadOnly);
    const QByteArray envelope = file.readAll();

    QElapsedTimer t;
    double parseMs = 0, writeMs = 0;
    {
        QByteArray text = envelope;
        text.detach();
        t.start();
        rapidjson::Document doc;
        doc.ParseInsitu<rapidjson::kParseNumbersAsStringsFlag>(text.data());
        parseMs = ms(t);
        if (doc.HasParseError())
            return 1;
        t.start();
        rapidjson::StringBuffer out;
        out.Reserve(size_t(envelope.size()));
        rapidjson::Writer<rapidjson::StringBuffer> w(out);
        doc.Accept(w);
        writeMs = ms(t);
    }

    const auto identity = PeerIdentity::loadOrCreate(QDir(dir).filePath("desktop"), "Bench Desktop");
    QSslServer server;
    server.setSslConfiguration(tlsFor(*identity));
    server.listen(QHostAddress::LocalHost);
    QProcess sink;
    sink.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sink.start(self, {"--sink", dir, QString::number(server.serverPort()), QString::number(envelope.size())});
    double transferMs = -1;
    QSslSocket *socket = nullptr;
    std::unique_ptr<SlicedWriter> writer;
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&] {
        socket = qobject_cast<QSslSocket *>(server.nextPendingConnection());
        QObject::connect(socket, &QSslSocket::readyRead, socket, [&] {
            socket->readAll();
            transferMs = ms(t);
        });
        writer = std::make_unique<SlicedWriter>(*socket);
        t.start();
        writer->write(envelope);
    });
    if (!runUntil([&] { return transferMs >= 0; }))
        return 1;
    sink.waitForFinished();
    std::printf("%.0f %.0f %.0f\n", parseMs, writeMs, transferMs);
    return 0;
}

// Reads `bytes` bytes over TLS, then answers one byte.
int runSink(const QString &dir, quint16 port, qint64 bytes)
{
    const auto identity = PeerIdentity::loadOrCreate(QDir(dir).filePath("phone"), "Bench Phone");
    QSslSocket socket;
    socket.setSslConfiguration(tlsFor(*identity));
    qint64 got = 0;
    char chunk[1 << 16];
    QObject::connect(&socket, &QSslSocket::readyRead, &socket, [&] {
        while (qint64 n = socket.read(chunk, sizeof chunk))
            if (n > 0)
                got += n;
            else
                break;
        if (got >= bytes)
            socket.write("k", 1);
    });
    socket.connectToHostEncrypted("127.0.0.1", port);
    runUntil([&] { return got >= bytes && socket.bytesToWrite() == 0 && socket.encryptedBytesToWrite() == 0; });
    socket.waitForBytesWritten(1000);
    return 0;
}

// ---- The window during a merge ------------------------------------------------

// Merges `envelope` into a new store at `path` that holds a vehicle of the
// window's own, as CompanionSyncController merges (deletions on the GUI
// thread, the merge on a worker, the take-in on the GUI thread), with the
// window saving meanwhile. Prints its figures.
int windowMerge(std::shared_ptr<const DulvoSyncEnvelope> envelope, const QString &path, const QString &prefs,
                const char *what)
{
    QFile::remove(path);
    auto store = ModelContainer::open(path);
    ModelContext &ctx = store->mainContext();
    const std::vector<MaintenanceEvent *> records = addWindowVehicle(ctx);
    DefaultsStore deletions(prefs);
    int merged = 0;
    for (int i = 0; i < kRecordTypeCount; ++i)
        merged -= ctx.fetchCount(RecordType(i));

    WindowDuringLongWork window(ctx, records);
    const WindowFigures f = window.run([&](WindowDuringLongWork::Done done) {
        QSet<QUuid> deleted;
        try {
            deleted = CompanionImportStore::prepareMerge(*envelope, ctx, deletions);
        } catch (const std::exception &e) {
            done(QString::fromUtf8(e.what()));
            return;
        }
        auto changes = std::make_shared<StoreChanges>();
        WindowDuringLongWork::onWorker(
            &ctx, [envelope, path, deleted, changes] {
                *changes = CompanionImportStore::mergeIntoStore(*envelope, path, deleted);
            },
            [&ctx, changes] { ctx.takeIn(*changes); }, done);
    });
    for (int i = 0; i < kRecordTypeCount; ++i)
        merged += ctx.fetchCount(RecordType(i));
    std::printf("\n%s merged into a store of the window's own vehicle, %d records created, while the "
                "window saves every %d ms:\n", what, merged, WindowDuringLongWork::kSaveEveryMs);
    f.print("merge");
    return f.problem.isEmpty() ? 0 : 1;
}

// The envelope of the runs (envelope.json).
int runWindowMerge(const QString &dir)
{
    QFile file(QDir(dir).filePath("envelope.json"));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QString error;
    const auto decoded = decodeEnvelope(file.readAll(), &error);
    if (!decoded) {
        std::fprintf(stderr, "window merge: %s\n", qPrintable(error));
        return 1;
    }
    return windowMerge(std::make_shared<const DulvoSyncEnvelope>(*decoded), QDir(dir).filePath("window-merge.sqlite"),
                       QDir(dir).filePath("window-merge-prefs.json"), "the envelope");
}

// An envelope of one vehicle with 600 maintenance records, each with a
// receipt of 400 KB, made from a store of its own.
int runWindowMergeReceipts(const QString &dir)
{
    const QString source = QDir(dir).filePath("receipts-source.sqlite");
    QFile::remove(source);
    std::shared_ptr<const DulvoSyncEnvelope> envelope;
    {
        auto c = ModelContainer::open(source);
        Vehicle *v = buildReceiptVehicle(c->mainContext(), 600, 400 * 1024);
        envelope = std::make_shared<const DulvoSyncEnvelope>(DulvoSyncEnvelope::from({v}));
    }
    QFile::remove(source);
    return windowMerge(envelope, QDir(dir).filePath("window-merge.sqlite"),
                       QDir(dir).filePath("window-merge-prefs.json"), "an envelope of receipts of 400 KB");
}

// ---- The runs ----------------------------------------------------------------

struct Child {
    QProcess process;
    explicit Child(const QString &self, const QStringList &args)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(self, args);
    }
    QList<QByteArray> lastLine()
    {
        process.waitForFinished(-1);
        const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
        return lines.last().trimmed().split(' ');
    }
};

// Starts a desktop and a phone against it; their figure lines.
bool exchange(const QString &self, const QString &dir, const QString &store, int envelopes,
              const QString &phoneMode, QList<QByteArray> &desktopFigures, QList<QByteArray> &phoneFigures)
{
    Child desktop(self, {"--desktop", dir, store, QString::number(envelopes)});
    if (!desktop.process.waitForReadyRead(60000))
        return false;
    const QByteArray portLine = desktop.process.readLine().trimmed();
    if (!portLine.startsWith("port "))
        return false;
    Child phone(self, {"--phone", dir, QString::fromLatin1(portLine.mid(5)), phoneMode});
    desktopFigures = desktop.lastLine();
    phoneFigures = phone.lastLine(); // it ends when the desktop closes the link
    return desktopFigures.size() == 6 && desktop.process.exitCode() == 0;
}

struct Figures {
    std::map<std::string, std::vector<double>> values;
    void add(const std::string &name, double v) { values[name].push_back(v); }
};

void report(const char *what, std::vector<double> v, const char *unit)
{
    std::sort(v.begin(), v.end());
    std::printf("%-52s min %7.0f  median %7.0f  max %7.0f %s\n", what, v.front(), v[v.size() / 2],
                v.back(), unit);
}


// ---- Floods ------------------------------------------------------------------

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// `tries` tries, `everyMs` apart, each given `windowMs` to be welcomed.
// "known": the remembered phone from 127.0.0.2, the address it joined from;
// "newaddr": the remembered phone, each try from an address it never used
// (a new lease, 127.0.31.x); "slow": the same over a slow network, its TLS
// ClientHello in two pieces 200 ms apart (support/SlowLink.h); "new": each
// try a phone never seen before, with a certificate and an address
// (127.0.30.x) of its own, which the desktop's user admits as soon as it is
// asked; closed before that (pushed out), it tries again a second later from
// the same address. Tries are numbered from `first` (their addresses and
// certificates), the first after `startAfterMs`. Prints "welcomed tries
// longest-ms" (the longest a welcomed try took).
int runFloodPhone(const QString &dir, quint16 port, int tries, const QString &mode, int windowMs, int everyMs,
                  int startAfterMs, int first)
{
    if (startAfterMs > 0)
        runUntil([] { return false; }, startAfterMs);
    const auto phone = PeerIdentity::loadOrCreate(QDir(dir).filePath("phone"), "Bench Phone");
    const bool newPhones = mode == QLatin1String("new");
    const bool slow = mode == QLatin1String("slow");
    int welcomed = 0;
    double longest = 0;
    for (int i = first; i < first + tries; ++i) {
        QElapsedTimer clock;
        clock.start();
        {
            const auto key = newPhones ? PeerIdentity::loadOrCreate(QDir(dir).filePath(QStringLiteral("new-phone-%1-%2").arg(windowMs).arg(i)), "New Phone")
                                       : phone;
            const QHostAddress from(newPhones             ? QStringLiteral("127.0.30.%1").arg(1 + i % 250)
                                    : mode == "newaddr" || slow ? QStringLiteral("127.0.31.%1").arg(1 + i % 250)
                                                                : QStringLiteral("127.0.0.2"));
            std::unique_ptr<SlowLink> slowLink = slow ? std::make_unique<SlowLink>(port, from, 200) : nullptr;
            QByteArray got;
            std::unique_ptr<QSslSocket> socket;
            std::function<void()> open;
            QObject retries; // goes first, and its timers with it
            open = [&] {
                socket = std::make_unique<QSslSocket>();
                socket->setSslConfiguration(tlsFor(*key));
                QSslSocket *s = socket.get();
                QObject::connect(s, &QSslSocket::encrypted, s, [s, newPhones] {
                    s->write(encodeFrame(newPhones ? R"({"type":"hello","name":"New Phone","protocol":1})"
                                                   : R"({"type":"hello","name":"Bench Phone","protocol":1})"));
                });
                QObject::connect(s, &QSslSocket::readyRead, s, [&got, s] { got += s->readAll(); });
                if (newPhones)
                    QObject::connect(s, &QAbstractSocket::disconnected, &retries, [&] {
                        QTimer::singleShot(1000, &retries, [&] { open(); });
                    });
                if (slowLink) {
                    s->connectToHostEncrypted(QStringLiteral("127.0.0.1"), slowLink->port());
                    return;
                }
                s->bind(from);
                s->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
            };
            QElapsedTimer sinceConnect;
            sinceConnect.start();
            open();
            if (runUntil([&] { return got.contains("\"welcome\""); }, windowMs)) {
                ++welcomed;
                longest = std::max(longest, ms(sinceConnect));
            }
            socket->disconnect();
            socket->abort();
        }
        runUntil([&] { return clock.elapsed() >= everyMs; }, everyMs);
    }
    std::printf("%d %d %.0f\n", welcomed, tries, longest);
    return 0;
}

// The desktop's link and its controller on this process's GUI thread, as
// the app starts them over the remembered companions of `trustFile`. Its
// user turns a stranger ("Mallory") down a second after it is asked and
// admits any other at once.
struct FloodDesktop {
    FloodDesktop(const PeerIdentity &identity, const QString &trustFile, bool ipv6) : trust(trustFile)
    {
        TlsPeerTransport::Options options;
        options.address = ipv6 ? QHostAddress(QHostAddress::Any) : QHostAddress(QHostAddress::LocalHost);
        options.displayName = QStringLiteral("Bench Desktop");
        auto t = std::make_unique<TlsPeerTransport>(identity, trust, options, nullptr);
        link = t.get();
        sync = std::make_unique<CompanionSyncController>(std::make_unique<CompanionSyncService>(std::move(t)));
        CompanionSyncController &c = *sync;
        QObject::connect(&c, &CompanionSyncController::admissionAsked, &c, [&c](const PeerInvitation &inv) {
            if (inv.displayName != QLatin1String("Mallory")) {
                c.answerAdmission(inv, true);
                return;
            }
            QTimer::singleShot(1000, &c, [&c, inv] { c.answerAdmission(inv, false); });
        });
        c.service().start([] {
            return CompanionSyncService::PayloadEncoder([](qint64, const WorkerThread::Control &) {
                DulvoSyncEnvelope e;
                e.exportedAt = QDateTime::currentDateTimeUtc();
                return CompanionSyncService::Payload{encodeEnvelope(e), false, {}};
            });
        });
    }
    QString port() const { return QString::number(link->port()); }

    PeerTrustStore trust;
    TlsPeerTransport *link = nullptr;
    std::unique_ptr<CompanionSyncController> sync;
};

// The desktop under each flood in turn, with a beat every 5 ms on its GUI
// thread.
int runFloods(const QString &self, int tries)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    const auto identity = PeerIdentity::loadOrCreate(QDir(dir).filePath("desktop"), "Bench Desktop");
    const auto phone = PeerIdentity::loadOrCreate(QDir(dir).filePath("phone"), "Bench Phone");
    PeerIdentity::loadOrCreate(QDir(dir).filePath("stranger"), "Mallory");
    // The strangers' keys are made once, here: the floods only read them.
    strangerKeys(dir, QStringLiteral("fresh"), 200);
    strangerKeys(dir, QStringLiteral("hold"), 60);
    const QString trustFile = QDir(dir).filePath("peers.json");
    PeerTrustStore(trustFile).remember(certificateFingerprint(phone->certificate), "Bench Phone",
                                       QDateTime::currentDateTimeUtc());
    const bool ipv6 = ipv6FloodsLocal();
    auto desktop = std::make_unique<FloodDesktop>(*identity, trustFile, ipv6);

    // The beat: the longest wall time between two, and the longest processor
    // time the GUI thread spent between two.
    double longestGap = 0, longestBusy = 0, cpuAtBeat = threadCpuMs();
    QElapsedTimer sinceBeat;
    sinceBeat.start();
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, &beat, [&] {
        const double cpu = threadCpuMs();
        longestBusy = std::max(longestBusy, cpu - cpuAtBeat);
        cpuAtBeat = cpu;
        longestGap = std::max(longestGap, ms(sinceBeat));
        sinceBeat.start();
    });
    beat.start(5);

    // A scenario: its loads (each a process of its own), and the phones
    // that try meanwhile (each a process): mode, window, every.
    struct Phone {
        const char *mode;
        const char *what;
        int windowMs;
        int everyMs;
        int startAfterMs = 0;
        int laterEachRoundMs = 0; // round r starts r times this later still
    };
    struct Scenario {
        const char *what;
        QStringList loads;
        std::vector<Phone> phones;
        int tries = 0; // 0: as asked
        // > 0: that many rounds, each with its loads from addresses of its own
        // ("-<round>" after their kind) and its phones' tries numbered from the round
        int rounds = 0;
        // Each round in an app started afresh, after the remembered phone
        // joined once from its kept address on an ordinary day.
        bool freshApp = false;
    };
    const Phone known{"known", "phone (its kept address)", 2000, 2000};
    const Phone newAddress{"newaddr", "phone (a new address each try)", 2000, 2000};
    const Phone newPhone{"new", "new phone asked and", 5000, 2000};
    const Phone slowPhone{"slow", "phone (a new address each try, over a slow network: its ClientHello in two "
                                  "pieces 200 ms apart)", 2000, 2000};
    std::vector<Scenario> scenarios{{"100 IPv4 addresses, one plain connection each", {"plain4-100"}, {known}},
                                    {"1,000 IPv4 addresses, one plain connection each", {"plain4-1000"}, {known}}};
    if (ipv6) {
        scenarios.push_back({"100 IPv6 addresses (fd00::/64), one plain connection each", {"plain6-100"}, {known}});
        scenarios.push_back({"1,000 IPv6 addresses (fd00::/64), one plain connection each", {"plain6-1000"}, {known}});
    }
    scenarios.push_back({"50 addresses running full TLS handshakes", {"handshake"}, {known}});
    scenarios.push_back({"250 addresses x 2 silent handshakes (TLS done, no hello)", {"silent"}, {known}});
    scenarios.push_back({"250 whole TLS ClientHellos held, each from an address never used before; in 10 rounds, "
                         "each in an app just started",
                         {"wholehello"}, {Phone{"known", "phone (its kept address, its first try in the app)", 2000, 0}},
                         1, 10, true});
    scenarios.push_back({"250 whole TLS ClientHellos held, each from an address never used before", {"wholehello"},
                         {newAddress}});
    scenarios.push_back({"250 addresses x 2 half TLS ClientHellos, held", {"halfhello"}, {slowPhone}});
    scenarios.push_back({"250 half TLS ClientHellos held, each from an address never used before", {"halfrotate"},
                         {slowPhone}});
    scenarios.push_back({"250 addresses x 2 hellos trickled a byte every 2 s", {"trickle"}, {newAddress}});
    scenarios.push_back({"250 addresses x 2 hello lengths, then nothing", {"slowloris"}, {newAddress}});
    scenarios.push_back({"30 addresses holding strangers (fresh certificates) that wait for the user; a new phone "
                         "every 2 s", {"strangers"}, {newPhone}});
    scenarios.push_back({"30 addresses holding strangers as above, each round from addresses of its own: the first "
                         "new phone as soon as they hold, in 10 rounds", {"strangers"},
                         {Phone{"new", "first new phone asked and", 5000, 0}}, 1, 10});
    scenarios.push_back({"strangers at 3.5 hello/s, each from a fresh address with a fresh certificate",
                         {"fresh"}, {Phone{"new", "new phone asked within 30 s and", 30000, 2000}}});
    scenarios.push_back({"a stranger saying hello every 0.8 s, each from a fresh address with a fresh certificate, "
                         "leaving 2.5 s later; in 10 rounds, a new phone as they come",
                         // The phone comes 80 ms later in each round: the ten rounds
                         // meet the strangers' 0.8 s at every phase.
                         {"hello08"}, {Phone{"new", "new phone asked within 5 s and", 5000, 0, 0, 80}}, 1, 10});
    scenarios.push_back({"all of the storms above at once, for 3 minutes",
                         {"plain4-1000", "handshake", "silent", "halfhello", "trickle", "slowloris", "strangers", "fresh"},
                         // The one remembered phone, on its kept address and on a new one in
                         // turn: a phone is on one network at a time, and a connection with its
                         // certificate takes the place of the one before.
                         {Phone{"known", "phone (its kept address)", 2000, 5450},
                          Phone{"newaddr", "phone (a new address each try)", 2000, 5450, 2725}},
                         33});
    std::printf("phones try to join under each flood, %d times unless said (the remembered one welcomed within "
                "2 s; a new phone asked and admitted within 5 s, or 30 s where said); every connection the floods "
                "hold is opened again the moment it is closed:\n",
                tries);
    const QByteArray only = qgetenv("SYNC_BENCH_ONLY");
    for (const Scenario &sc : scenarios) {
        if (!only.isEmpty() && !QByteArray(sc.what).contains(only))
            continue;
        struct PhoneFigures {
            int welcomed = 0, tries = 0;
            double longest = 0;
        };
        std::vector<PhoneFigures> figures(sc.phones.size());
        double wallMs = 0, guiMs = 0, allMs = 0, gap = 0, busy = 0;
        if (sc.freshApp) { // an ordinary day: the phone joins from its kept address
            Child before(self, {"--flood-phone", dir, desktop->port(), "1", "known", "2000", "0", "0", "0"});
            runUntil([&] { return before.process.state() == QProcess::NotRunning; });
        }
        for (int round = 0; round < std::max(1, sc.rounds); ++round) {
            if (sc.freshApp) {
                desktop.reset();
                desktop = std::make_unique<FloodDesktop>(*identity, trustFile, ipv6);
            }
            const QString port = desktop->port();
            std::vector<std::unique_ptr<QProcess>> loads;
            for (const QString &kind : sc.loads) {
                auto &load = loads.emplace_back(std::make_unique<QProcess>());
                load->setProcessChannelMode(QProcess::ForwardedErrorChannel);
                load->start(self, {"--flood-load", sc.rounds > 0 ? kind + '-' + QString::number(round) : kind, port, dir});
            }
            runUntil([] { return false; }, 3000); // the flood fills the listener
            longestGap = longestBusy = 0;
            cpuAtBeat = threadCpuMs();
            sinceBeat.start();
            const double guiCpu = threadCpuMs(), allCpu = processCpuMs();
            QElapsedTimer wall;
            wall.start();
            std::vector<std::unique_ptr<Child>> phones;
            const int scTries = sc.tries > 0 ? sc.tries : tries;
            for (const Phone &p : sc.phones)
                phones.push_back(std::make_unique<Child>(
                    self, QStringList{"--flood-phone", dir, port, QString::number(scTries), QString::fromLatin1(p.mode),
                                      QString::number(p.windowMs), QString::number(p.everyMs),
                                      QString::number(p.startAfterMs + round * p.laterEachRoundMs),
                                      QString::number(round * scTries)}));
            runUntil([&] {
                return std::all_of(phones.begin(), phones.end(),
                                   [](const auto &c) { return c->process.state() == QProcess::NotRunning; });
            });
            wallMs += ms(wall);
            guiMs += threadCpuMs() - guiCpu;
            allMs += processCpuMs() - allCpu;
            gap = std::max(gap, longestGap);
            busy = std::max(busy, longestBusy);
            for (auto &load : loads) {
                load->kill();
                load->waitForFinished();
            }
            for (std::size_t i = 0; i < phones.size(); ++i) {
                const QList<QByteArray> line = phones[i]->lastLine();
                figures[i].welcomed += line.value(0).toInt();
                figures[i].tries += line.value(1).toInt();
                figures[i].longest = std::max(figures[i].longest, line.value(2).toDouble());
            }
            TlsPeerTransport &link = *desktop->link;
            runUntil([&] { return link.connectionCount() == 0; }, 15000); // the flood's leftovers time out
        }
        std::printf("%s:\n", sc.what);
        for (std::size_t i = 0; i < figures.size(); ++i)
            std::printf("  %s welcomed %d of %d %s (%.0f %%), the longest %.0f ms\n", sc.phones[i].what,
                        figures[i].welcomed, figures[i].tries, sc.rounds > 0 ? "rounds" : "tries",
                        100.0 * figures[i].welcomed / std::max(1, figures[i].tries), figures[i].longest);
        std::printf("  window (GUI thread): longest event %.0f ms wall, %.1f ms processor; %.0f %% of a processor "
                    "(the whole desktop process, link thread included: %.0f %%)\n",
                    gap, busy, 100.0 * guiMs / wallMs, 100.0 * allMs / wallMs);
        std::fflush(stdout);
    }
    if (!ipv6)
        std::printf("(IPv6: fd00::/64 is not local here, only ::1; those floods were not run)\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    dulvo::MemoryAdvice::startWithLargePagesForLargeBlocks(argv); // as the app's process starts
    dulvo::MemoryAdvice::keepFreedMemory();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString self = app.applicationFilePath();
    if (args.size() == 5 && args[1] == "--desktop")
        return runDesktop(args[2], args[3], args[4].toInt());
    if (args.size() == 5 && args[1] == "--phone")
        return runPhone(args[2], quint16(args[3].toUInt()), args[4]);
    if (args.size() == 3 && args[1] == "--floor")
        return runFloor(args[2], self);
    if (args.size() == 5 && args[1] == "--sink")
        return runSink(args[2], quint16(args[3].toUInt()), args[4].toLongLong());
    if (args.size() == 3 && args[1] == "--window-merge")
        return runWindowMerge(args[2]);
    if (args.size() == 3 && args[1] == "--window-merge-receipts")
        return runWindowMergeReceipts(args[2]);
    if (args.size() == 5 && args[1] == "--flood-load") {
        const quint16 port = quint16(args[3].toUInt());
        if (args[2] == "handshake")
            return runHandshakeFlood(args[4], port, 50, 1, AfterHandshake::leave, 5);
        if (args[2] == "silent")
            return runHandshakeFlood(args[4], port, 250, 2, AfterHandshake::hold, 6);
        if (args[2] == "trickle")
            return runHandshakeFlood(args[4], port, 250, 2, AfterHandshake::trickleHello, 7);
        if (args[2] == "slowloris")
            return runHandshakeFlood(args[4], port, 250, 2, AfterHandshake::helloLength, 8);
        if (args[2] == "halfhello")
            return runHalfHelloFlood(port);
        if (args[2] == "halfrotate")
            return runRotatingHolders(port, 128, halfClientHello());
        if (args[2].startsWith("wholehello")) // a round's from addresses of its own ("-<round>")
            return runRotatingHolders(port, 64 + 4 * args[2].section('-', 1).toInt(), tlsClientHello());
        if (args[2] == "fresh")
            return runFreshStrangers(args[4], port, 1000 / 3.5, 1);
        if (args[2].startsWith("hello08-")) {
            // Each round with certificates of its own: one turned down is closed at once after.
            const int round = args[2].section('-', 1).toInt();
            return runFreshStrangers(args[4], port, 800, 2 + round, 2500, 20 * round);
        }
        if (args[2] == "strangers")
            return runStrangerFlood(args[4], port, 20);
        if (args[2].startsWith("strangers-")) // a round's, from addresses of its own
            return runStrangerFlood(args[4], port, 40 + args[2].section('-', 1).toInt());
        return runPlainFlood(args[2].startsWith("plain6"), args[2].section('-', 1).toInt(), port);
    }
    if (args.size() == 10 && args[1] == "--flood-phone")
        return runFloodPhone(args[2], quint16(args[3].toUInt()), args[4].toInt(), args[5], args[6].toInt(),
                             args[7].toInt(), args[8].toInt(), args[9].toInt());
    if (args.size() >= 2 && args[1] == "flood")
        return runFloods(self, args.size() >= 3 ? std::max(1, args[2].toInt()) : 15);
    const int runs = args.size() >= 2 ? std::max(1, args[1].toInt()) : 3;

    QTemporaryDir tmp;
    const QString full = QDir(tmp.path()).filePath("bench.sqlite");
    int records = 0;
    {
        auto c = ModelContainer::open(full);
        for (int v = 0; v < 20; ++v) {
            buildVehicle(c->mainContext(), v, false);
            c->mainContext().save();
        }
        for (int i = 0; i < kRecordTypeCount; ++i)
            records += c->mainContext().fetchCount(RecordType(i));
        std::printf("store: %d records in 20 vehicles\n", records);
    }
    Figures f;
    double envelopeMb = 0;
    for (int r = 0; r < runs; ++r) {
        // A fresh copy each run: the merge touches the vehicles.
        const QString copy = QDir(tmp.path()).filePath(QStringLiteral("desktop-%1.sqlite").arg(r));
        QFile::copy(full, copy);
        QList<QByteArray> desktop, phone;
        if (!exchange(self, tmp.path(), copy, 1, "echo", desktop, phone)) {
            std::printf("run %d: the exchange failed\n", r + 1);
            return 1;
        }
        envelopeMb = double(QFileInfo(QDir(tmp.path()).filePath("envelope.json")).size()) / (1 << 20);
        f.add("exchange", desktop[0].toDouble());
        f.add("merge", desktop[1].toDouble());
        f.add("desktop peak", desktop[3].toDouble());
        f.add("merge stall", desktop.value(4).toDouble());
        f.add("merge stall cpu", desktop.value(5).toDouble());
        f.add("phone peak", phone.value(0).toDouble());

        const QString empty = QDir(tmp.path()).filePath(QStringLiteral("empty-%1.sqlite").arg(r));
        if (!exchange(self, tmp.path(), empty, 1, "send", desktop, phone)) {
            std::printf("run %d: the merge into an empty store failed\n", r + 1);
            return 1;
        }
        if (r == 0) {
            std::printf("envelope: %.1f MB of JSON; merged into an empty store: %s records\n",
                        envelopeMb, desktop[2].constData());
            // The envelope is one frame: the cap on a frame bounds the store
            // that can be sent, at this store's bytes a record.
            const double bytesPerRecord = envelopeMb * (1 << 20) / std::max(records, 1);
            std::printf("largest store it can sync: about %.0f records (%.0f bytes a record, %lld-byte cap "
                        "on one message)\n",
                        double(CompanionSyncService::kMaxFrameBytes) / bytesPerRecord, bytesPerRecord,
                        static_cast<long long>(CompanionSyncService::kMaxFrameBytes));
        }
        f.add("empty decode", desktop[0].toDouble());
        f.add("empty merge", desktop[1].toDouble());
        f.add("empty peak", desktop[3].toDouble());
        f.add("empty merge stall", desktop.value(4).toDouble());
        f.add("empty merge stall cpu", desktop.value(5).toDouble());

        Child floor(self, {"--floor", tmp.path()});
        const QList<QByteArray> fl = floor.lastLine();
        if (fl.size() != 3) {
            std::printf("run %d: the floor failed\n", r + 1);
            return 1;
        }
        const double floorMs = fl[0].toDouble() + fl[1].toDouble() + 2 * fl[2].toDouble();
        f.add("floor parse", fl[0].toDouble());
        f.add("floor write", fl[1].toDouble());
        f.add("floor transfer", fl[2].toDouble());
        f.add("floor", floorMs);
        f.add("exchange ratio", 100.0 * f.values["exchange"].back() / floorMs);
        f.add("peak ratio", 100.0 * f.values["desktop peak"].back() / envelopeMb);
        f.add("empty peak ratio", 100.0 * f.values["empty peak"].back() / envelopeMb);
        QFile::remove(copy);
        QFile::remove(empty);
    }
    std::printf("%d runs, each side in a fresh process:\n", runs);
    report("exchange: phone admitted -> its envelope decoded", f.values["exchange"], "ms");
    report("  then merged into the full store (nothing new)", f.values["merge"], "ms");
    report("  longest GUI-thread stall during that merge", f.values["merge stall"], "ms");
    report("    processor time of the GUI thread in that stall", f.values["merge stall cpu"], "ms");
    report("floor: RapidJSON parse", f.values["floor parse"], "ms");
    report("floor: RapidJSON write", f.values["floor write"], "ms");
    report("floor: TLS transfer of the bytes, one way", f.values["floor transfer"], "ms");
    report("floor: parse + write + transfer both ways", f.values["floor"], "ms");
    report("exchange / floor (target under 200)", f.values["exchange ratio"], "%");
    report("desktop peak memory, exchange", f.values["desktop peak"], "MB");
    report("desktop peak / envelope (target under 250)", f.values["peak ratio"], "%");
    report("phone peak memory", f.values["phone peak"], "MB");
    report("empty store: phone admitted -> envelope decoded", f.values["empty decode"], "ms");
    report("empty store: merged (every record created)", f.values["empty merge"], "ms");
    report("empty store: longest GUI-thread stall during the merge", f.values["empty merge stall"], "ms");
    report("  processor time of the GUI thread in that stall", f.values["empty merge stall cpu"], "ms");
    report("empty store: desktop peak memory", f.values["empty peak"], "MB");
    report("empty store: desktop peak / envelope", f.values["empty peak ratio"], "%");
    std::fflush(stdout);
    const auto inProcess = [&](const char *phase) {
        QProcess window;
        window.setProcessChannelMode(QProcess::ForwardedChannels);
        window.start(self, {phase, tmp.path()});
        window.waitForFinished(-1);
        return window.exitStatus() == QProcess::NormalExit ? window.exitCode() : 1;
    };
    const int envelope = inProcess("--window-merge");
    const int receipts = inProcess("--window-merge-receipts");
    return envelope != 0 ? envelope : receipts;
}
