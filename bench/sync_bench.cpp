// Companion sync benchmark: the store of store_bench (20 vehicles, about
// 32,000 records and 52 MB of attachments) sent whole over the real TLS link
// on loopback to a simulated companion, which sends it straight back; the
// desktop decodes it off the GUI thread and merges it into an empty store
// (every record created), then once more into the full store (nothing new).
// The desktop reads and encodes its envelope on the sync worker, as the app does.
// Each run is a fresh process, so its peak memory is its own.
//
// Usage: sync_bench [runs]   (default 3; SYNC_BENCH_PARTS=1 also prints the
// build, encode and decode times of the envelope alone)

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "support/BenchStore.h"
#include "Platform/DefaultsStore.h"
#include "Platform/PeerIdentity.h"
#include "Platform/PeerTrustStore.h"
#include "Platform/TlsPeerTransport.h"
#include "Services/Sync/CompanionImportStore.h"
#include "Services/Sync/CompanionPayload.h"
#include "Services/Sync/CompanionSyncService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <deque>
#include <cstdio>
#include <random>
#include <sys/resource.h>

using namespace dulvo;
using namespace dulvo::bench;

namespace {

// One run: desktop and companion in this process, on 127.0.0.1.
int runPhase(const QString &dir)
{
    auto source = ModelContainer::open(QDir(dir).filePath("bench.sqlite"));
    auto target = ModelContainer::open(QDir(dir).filePath(QStringLiteral("target-%1.sqlite").arg(QCoreApplication::applicationPid())));
    const auto desktop = PeerIdentity::loadOrCreate(QDir(dir).filePath("desktop"), "Bench Desktop");
    const auto companion = PeerIdentity::loadOrCreate(QDir(dir).filePath("companion"), "Bench Phone");
    PeerTrustStore trust(QDir(dir).filePath("desktop/peers.json"));
    trust.remember(certificateFingerprint(companion->certificate), "Bench Phone", Clock::now());
    DefaultsStore deletions(QDir(dir).filePath("prefs.json"));

    TlsPeerTransport::Options options;
    options.address = QHostAddress::LocalHost;
    options.displayName = "Bench Desktop";
    CompanionSyncService service(std::make_unique<TlsPeerTransport>(*desktop, trust, options, nullptr));
    auto *transport = static_cast<TlsPeerTransport *>(&service.transport());
    QElapsedTimer clock;
    double mergedAt = -1;
    int merges = 0;
    std::vector<Vehicle *> sourceVehicles = source->mainContext().fetch<Vehicle>();
    service.setEnvelopeHandler([&](const DulvoSyncEnvelope &e) {
        ++merges;
        const bool ok = merges == 1
            ? CompanionImportStore::importEnvelope(e, target->mainContext(), {}, deletions)
            : CompanionImportStore::importEnvelope(e, source->mainContext(), sourceVehicles, deletions);
        if (merges == 1)
            mergedAt = clock.nsecsElapsed() / 1e6;
        return ok;
    });
    // As the app does it: the envelope read and encoded on the sync worker.
    const QString sourcePath = QDir(dir).filePath("bench.sqlite");
    service.start(CompanionSyncService::PayloadSource([&] {
        const CompanionPayload::Request request = CompanionPayload::request(sourcePath, deletions);
        return CompanionSyncService::PayloadEncoder([request] { return CompanionPayload::encode(request); });
    }));
    if (qEnvironmentVariableIsSet("SYNC_BENCH_PARTS")) {
        QElapsedTimer t;
        t.start();
        auto bytes = CompanionPayload::encode(CompanionPayload::request(sourcePath, deletions));
        const double encoded = t.nsecsElapsed() / 1e6;
        const SyncDatum d = recognizeSyncDatum(std::move(*bytes));
        std::fprintf(stderr, "read and encode %.0f ms, decode %.0f ms (%d)\n", encoded,
                     t.nsecsElapsed() / 1e6 - encoded, int(d.kind));
    }

    // The companion: receives frames, returns the envelope it gets.
    QSslSocket socket;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(companion->certificate);
    config.setPrivateKey(companion->privateKey);
    socket.setSslConfiguration(config);
    QObject::connect(&socket, &QSslSocket::sslErrors, &socket, [&] { socket.ignoreSslErrors(); });
    QByteArray buffer;
    // The companion writes as a well-behaved peer does: a slice at a time as
    // the socket drains, never a whole large frame into the TLS layer at once.
    std::deque<QByteArray> outbox;
    qsizetype sentOfFirst = 0;
    const auto flush = [&] {
        while (!outbox.empty() && socket.bytesToWrite() + socket.encryptedBytesToWrite() < (1 << 20)) {
            const qint64 n = std::min<qint64>(256 * 1024, outbox.front().size() - sentOfFirst);
            socket.write(outbox.front().constData() + sentOfFirst, n);
            sentOfFirst += n;
            if (sentOfFirst >= outbox.front().size()) {
                outbox.pop_front();
                sentOfFirst = 0;
            }
        }
    };
    QObject::connect(&socket, &QSslSocket::encryptedBytesWritten, &socket, flush);
    QObject::connect(&socket, &QIODevice::bytesWritten, &socket, flush);
    double receivedAt = -1;
    qint64 envelopeBytes = 0;
    QObject::connect(&socket, &QSslSocket::readyRead, &socket, [&] {
        buffer += socket.readAll();
        while (buffer.size() >= 4) {
            const quint32 n = qFromBigEndian<quint32>(buffer.constData());
            if (buffer.size() < qsizetype(4 + n))
                return;
            const QByteArray frame = buffer.mid(4, n);
            buffer.remove(0, 4 + n);
            if (frame.startsWith("{\"exportedAt\"")) {
                receivedAt = clock.nsecsElapsed() / 1e6;
                envelopeBytes = frame.size();
                const QByteArray back = encodeFrame(frame);
                outbox.push_back(back); // straight back, bare
                outbox.push_back(back); // and again: nothing new the second time
                flush();
            }
        }
    });
    clock.start();
    socket.connectToHostEncrypted("127.0.0.1", transport->port());
    QObject::connect(&socket, &QSslSocket::encrypted, &socket, [&] {
        socket.write(encodeFrame(R"({"type":"hello","name":"Bench Phone","protocol":1})"));
    });
    QElapsedTimer limit;
    limit.start();
    while (merges < 2 && limit.elapsed() < 300000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        service.waitForDecoding();
    }
    const double total = clock.nsecsElapsed() / 1e6;
    if (merges < 2) {
        std::printf("run did not finish\n");
        return 1;
    }
    int records = 0;
    for (int i = 0; i < kRecordTypeCount; ++i)
        records += target->mainContext().fetchCount(RecordType(i));
    std::printf("%.0f %.0f %.0f %.0f %lld %d %.1f\n", receivedAt, mergedAt - receivedAt,
                total - mergedAt, total, static_cast<long long>(envelopeBytes), records,
                peakRssKb() / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == "--run")
        return runPhase(args[2]);
    const int runs = args.size() >= 2 ? std::max(1, args[1].toInt()) : 3;

    QTemporaryDir tmp;
    {
        auto c = ModelContainer::open(QDir(tmp.path()).filePath("bench.sqlite"));
        for (int v = 0; v < 20; ++v) {
            buildVehicle(c->mainContext(), v, false);
            c->mainContext().save();
        }
        int records = 0;
        for (int i = 0; i < kRecordTypeCount; ++i)
            records += c->mainContext().fetchCount(RecordType(i));
        std::printf("store: %d records in 20 vehicles\n", records);
    }
    std::vector<double> send, merge, remerge, total, peak;
    for (int r = 0; r < runs; ++r) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(app.applicationFilePath(), {"--run", tmp.path()});
        child.waitForFinished(-1);
        const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
        if (f.size() != 7) {
            std::printf("run %d failed\n", r + 1);
            return 1;
        }
        send.push_back(f[0].toDouble());
        merge.push_back(f[1].toDouble());
        remerge.push_back(f[2].toDouble());
        total.push_back(f[3].toDouble());
        peak.push_back(f[6].toDouble());
        if (r == 0)
            std::printf("envelope: %.1f MB of JSON; merged back into an empty store: %s records\n",
                        f[4].toDouble() / (1 << 20), f[5].constData());
    }
    const auto report = [](const char *what, std::vector<double> v, const char *unit) {
        std::sort(v.begin(), v.end());
        std::printf("%-44s min %.0f  median %.0f  max %.0f %s\n", what, v.front(), v[v.size() / 2],
                    v.back(), unit);
    };
    std::printf("%d runs, each in a fresh process:\n", runs);
    report("connect, build, encode, send, receive:", send, "ms");
    report("send back, decode, merge into empty store:", merge, "ms");
    report("again into the full store (nothing new):", remerge, "ms");
    report("whole exchange:", total, "ms");
    report("peak memory of the run:", peak, "MB");
    return 0;
}
