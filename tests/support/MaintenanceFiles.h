#pragma once

// Shared ground of the maintenance import and export tests: a store in a
// temporary folder holding one vehicle, files written beside it, and the
// importer's two entry points (reading a file's bytes, storing a file).

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Services/Interchange/ImportFile.h"
#include "Services/Maintenance/MaintenanceImporter.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <ostream>
#include <string>

// Readable failures.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace dulvo::test {

// A list as one line, for failures.
inline std::string show(const QStringList &l) { return ("[" + l.join(QLatin1Char('|')) + "]").toStdString(); }

// The start of a local calendar day, in the clock's time zone.
inline QDateTime localDay(int y, int m, int d) { return Clock::startOfDay(QDate(y, m, d)); }

// The records an import makes of a file's bytes, as the import reads them.
inline MaintenanceImporter::Prepared readFile(const QByteArray &bytes, ImportFile::Format format)
{
    return MaintenanceImporter::read(ImportFile::fromBytes(bytes, format));
}
inline MaintenanceImporter::Prepared readCsv(const QByteArray &bytes) { return readFile(bytes, ImportFile::Format::csv); }
inline MaintenanceImporter::Prepared readJson(const QByteArray &bytes) { return readFile(bytes, ImportFile::Format::json); }

class MaintenanceFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Clock::setNow(QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC));
        container = ModelContainer::open(dir.filePath(QStringLiteral("dulvo.sqlite")));
        vehicle = ctx().create<Vehicle>(QStringLiteral("Acme"), QStringLiteral("Road Star"), QString(), 2019, QString(),
                                        1598, QString(), QStringLiteral("AB12 CDE"), Transmission::manual, QString(), FuelType::petrol,
                                        42000, MileageUnit::miles, localDay(2019, 1, 1), 0, Decimal(0), QStringLiteral("GBP"));
        ctx().save();
        Clock::advance(60'000);
    }
    void TearDown() override { Clock::reset(); }

    ModelContext &ctx() { return container->mainContext(); }
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Rows of the table, counted by SQLite itself.
    int storedRows(const char *table)
    {
        sqlite3_stmt *st = nullptr;
        const QByteArray sql = QByteArray("SELECT count(*) FROM ") + table;
        sqlite3_prepare_v2(container->nativeHandle(), sql.constData(), -1, &st, nullptr);
        sqlite3_step(st);
        const int n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        return n;
    }
    // Stores the file as the maintenance tab does (on this thread) and takes
    // in what was stored.
    MaintenanceImporter::Stored storeFile(const QString &path, ImportFallbacks fallbacks = ImportFallbacks::store)
    {
        MaintenanceImporter::Stored stored =
            MaintenanceImporter::store(path, vehicle->id(), vehicle->mileageUnit(), container->path(), nullptr, fallbacks);
        ctx().takeIn(stored.changes);
        return stored;
    }
    MaintenanceImporter::Result importFile(const QString &name, const QByteArray &bytes)
    {
        return storeFile(write(name, bytes)).result;
    }

    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;
    Vehicle *vehicle = nullptr;
};


} // namespace dulvo::test
