// Restore memory benchmark: the peak memory of reading a backup archive, as
// the restore reads it (BackupManager::readArchiveFile), each read in a fresh
// process measured by `/usr/bin/time -f %M`.
//
// Archives measured: a valid one of about --records records (the records of
// bench/support/BenchStore.h without attachments, exported as the app
// exports), and malformed ones of about 10 MB: lists of zeros where objects
// or texts belong, a key nobody reads holding a large array, a valid archive
// cut short, one whose last record is bad, and a key given twice. An empty
// archive gives the process's own baseline. Printed per archive: its size,
// the peak resident memory of the read (min/median/max over the rounds), the
// peak over the size, "net": the peak above the baseline over the size, and
// the read's median processor and wall time.
//
// Usage: restore_memory_bench [--records N] [--rounds R]
//        restore_memory_bench --read FILE     (one read; what the others run)

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Services/Backup/BackupManager.h"
#include "support/BenchStore.h"
#include "support/ProcessFigures.h"
#include "Platform/MemoryAdvice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace dulvo;
using namespace dulvo::bench;

namespace {

constexpr qsizetype kMalformedSize = 10 * 1000 * 1000;

int readOnce(const QString &path)
{
    try {
        const DulvoBackupEnvelope e = BackupManager::readArchiveFile(path);
        qint64 records = 0;
        for (const DulvoBackupVehicleSnapshot &v : e.vehicles)
            records += v.recordCount();
        std::printf("read %zu vehicles, %lld records\n", e.vehicles.size(), (long long)records);
    } catch (const UserError &error) {
        std::printf("refused: %s\n", qPrintable(error.message().left(160)));
    }
    return 0;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

// `count` copies of `item` joined by commas.
QByteArray repeated(const QByteArray &item, qsizetype count)
{
    QByteArray out;
    out.reserve((item.size() + 1) * count);
    for (qsizetype i = 0; i < count; ++i) {
        if (i)
            out += ',';
        out += item;
    }
    return out;
}

// An archive of one vehicle without records, in the app's own form.
QByteArray emptyVehicleArchive()
{
    DulvoBackupVehicleSnapshot v;
    v.id = QUuid::createUuid();
    v.make = QStringLiteral("Make");
    v.purchaseDate = Clock::now();
    v.purchaseCurrency = QStringLiteral("GBP");
    v.updatedDate = Clock::now();
    DulvoBackupEnvelope e;
    e.exportedAt = Clock::now();
    e.appVersion = QStringLiteral("1");
    e.vehicles.push_back(v);
    return BackupArchive::toBytes(e);
}

// The empty-vehicle archive with `list` of its vehicle holding `items`.
QByteArray withList(const char *list, const QByteArray &items)
{
    QByteArray bytes = emptyVehicleArchive();
    const QByteArray empty = QByteArray("\"") + list + "\": []";
    const qsizetype at = bytes.indexOf(empty);
    if (at < 0)
        qFatal("no list %s", list);
    return bytes.replace(at, empty.size(), QByteArray("\"") + list + "\": [" + items + "]");
}

struct Case {
    QString name;
    QString path;
};

// One read's peak resident memory (KB), and its wall and processor time (s).
struct Read {
    long peakKb = -1;
    double wallS = 0, processorS = 0;
};

Read measure(const QString &self, const QString &path, QString *said)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/time"), {QStringLiteral("-f"), QStringLiteral("PEAK_KB %M %e %U %S"), self,
                                              QStringLiteral("--read"), path});
    p.waitForFinished(-1);
    *said = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    const QString err = QString::fromUtf8(p.readAllStandardError());
    const qsizetype at = err.lastIndexOf(QLatin1String("PEAK_KB "));
    if (at < 0)
        return {};
    const QStringList f = err.mid(at + 8).simplified().split(u' ');
    return {f.value(0).toLong(), f.value(1).toDouble(), f.value(2).toDouble() + f.value(3).toDouble()};
}

} // namespace

int main(int argc, char **argv)
{
    dulvo::MemoryAdvice::startWithLargePagesForLargeBlocks(argv); // as the app's process starts
    dulvo::MemoryAdvice::keepFreedMemory();
    QCoreApplication app(argc, argv);
    app.setApplicationVersion(QStringLiteral(DULVO_VERSION));
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == "--read")
        return readOnce(args[2]);
    int records = 100'000;
    int rounds = 3;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--records")
            records = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--rounds")
            rounds = std::max(1, args[i + 1].toInt());
    }
    if (!QFileInfo(QStringLiteral("/usr/bin/time")).isExecutable()) {
        std::fprintf(stderr, "needs /usr/bin/time (Debian package \"time\")\n");
        return 1;
    }

    QTemporaryDir tmp;
    const QString keep = qEnvironmentVariable("RESTORE_BENCH_DIR"); // keeps the files there
    if (!keep.isEmpty())
        QDir().mkpath(keep);
    const QDir dir(keep.isEmpty() ? tmp.path() : keep);
    std::vector<Case> cases;
    const auto add = [&](const QString &name, const QString &file, const QByteArray &bytes) {
        writeFile(dir.filePath(file), bytes);
        cases.push_back({name, dir.filePath(file)});
    };

    // The valid archive: the bench store's vehicles, without attachments,
    // until there are enough records; on the way, a valid archive of just
    // under 10 MB for the malformed cases built from one.
    const QString store = dir.filePath("memory.sqlite");
    const QString valid = dir.filePath("valid.dulvoarchive.json");
    const QString small = dir.filePath("small.dulvoarchive.json");
    QFile::remove(store);
    {
        auto c = ModelContainer::open(store);
        ModelContext &ctx = c->mainContext();
        qint64 made = 0;
        for (int v = 0; made < records; ++v) {
            buildVehicle(ctx, v, false, false);
            ctx.save();
            if (!QFileInfo::exists(small) || QFileInfo(small).size() < kMalformedSize * 9 / 10)
                BackupManager::exportStore(store, small, Clock::now(), BackupManager::appVersion(), {});
            made = 0;
            for (int t = 0; t < kRecordTypeCount; ++t)
                if (RecordType(t) != RecordType::Vehicle)
                    made += ctx.fetchCount(RecordType(t));
        }
        std::printf("valid archive: %lld records\n", (long long)made);
    }
    BackupManager::exportStore(store, valid, Clock::now(), BackupManager::appVersion(), {});
    QFile::remove(store);
    const QByteArray validBytes = readFile(valid);
    const QByteArray smallBytes = readFile(small);
    if (smallBytes.size() > kMalformedSize)
        qFatal("the small archive is over 10 MB");

    DulvoBackupEnvelope none;
    none.exportedAt = Clock::now();
    add("empty archive (baseline)", "empty.json", BackupArchive::toBytes(none));
    cases.push_back({QStringLiteral("valid archive"), valid});
    cases.push_back({QStringLiteral("valid archive under 10 MB"), small});

    const QByteArray head = R"({"appVersion": "1", "exportedAt": "2025-01-01T00:00:00Z", "schemaVersion": 1, )";
    add("\"vehicles\": [0,0,…]", "zeros.json", head + "\"vehicles\": [" + repeated("0", kMalformedSize / 2) + "]}");
    add("\"fuelEntries\": [0,0,…]", "record-zeros.json", withList("fuelEntries", repeated("0", kMalformedSize / 2)));
    add("\"fuelEntries\": [{},{},…]", "empty-records.json",
        withList("fuelEntries", repeated("{}", kMalformedSize / 3)));
    {
        // One maintenance record whose jobs are numbers.
        QByteArray record = R"({"category": "engine", "cost": 1, "currency": "GBP", "date": "2025-01-01T00:00:00Z",
            "eventDescription": "", "id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "mileage": 1, "notes": "",
            "performedBy": "diy", "updatedDate": "2025-01-01T00:00:00Z", "workshopName": "", "laborHours": 0,
            "jobs": [)";
        add("\"jobs\": [0,0,…]", "job-zeros.json",
            withList("maintenance", record + repeated("0", kMalformedSize / 2) + "]}"));
    }
    add("an unread key holding [[0],[0],…]", "unread-key.json",
        head + "\"extra\": [" + repeated("[0]", kMalformedSize / 4) + "], \"vehicles\": []}");
    add("a valid archive cut at 10 MB", "cut.json", validBytes.left(kMalformedSize));
    {
        // A valid archive of about 10 MB whose last record is bad: every
        // record before it is read.
        QByteArray bytes = smallBytes;
        bytes.replace(bytes.lastIndexOf("\"currency\": \"GBP\""), 17, "\"currency\": 5    ");
        add("10 MB whose last record is bad", "bad-last.json", bytes);
    }
    add("\"vehicles\" given twice", "twice.json",
        head + "\"vehicles\": [], " + smallBytes.mid(smallBytes.indexOf("\"vehicles\"")));

    const QString self = app.applicationFilePath();
    std::printf("command: /usr/bin/time -f \"%%M %%e %%U %%S\" %s --read FILE\n", qPrintable(self));
    std::printf("%-36s %8s %26s %7s %7s %19s  %s\n", "archive", "size MB", "peak MB (min/median/max)", "× size",
                "net ×", "s processor / wall", "outcome");
    const auto mb = [](long kb) { return kb * 1024 / 1e6; }; // MB of 10^6 bytes, as the size
    double baseline = 0; // the empty archive's median, measured first
    for (const Case &c : cases) {
        std::vector<long> peaks;
        std::vector<double> processor, wall;
        QString said;
        for (int r = 0; r < rounds; ++r) {
            const Read read = measure(self, c.path, &said);
            peaks.push_back(read.peakKb);
            processor.push_back(read.processorS);
            wall.push_back(read.wallS);
        }
        std::sort(peaks.begin(), peaks.end());
        const double size = QFileInfo(c.path).size() / 1e6;
        const double median = mb(peaks[peaks.size() / 2]);
        if (baseline == 0)
            baseline = median;
        // "net": above what the process holds for an empty archive.
        // The read's median processor and wall time.
        std::printf("%-36s %8.2f %8.1f /%7.1f /%7.1f %7.2f %7.2f %9.2f / %7.2f  %s\n", qPrintable(c.name), size,
                    mb(peaks.front()), median, mb(peaks.back()), size > 0.001 ? median / size : 0.0,
                    size > 0.001 ? (median - baseline) / size : 0.0, spreadOf(processor).median,
                    spreadOf(wall).median, qPrintable(said.left(90)));
    }
    return 0;
}
