// An import when the system has no thread to give, at whichever of the
// import's threads it runs out: the job fails with the reason, nothing is
// stored, and nothing waits for work that never began.

#include "Models/LongWrite.h"
#include "Platform/WorkerThread.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Maintenance/MaintenanceImporter.h"
#include "support/NoThreads.h"
#include "support/StoreFixture.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace dulvo;
using namespace dulvo::test;
using namespace std::chrono_literals;

namespace {

class ImportWithoutThreadsTest : public VehicleStoreTest {
protected:
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString file = dir.filePath(name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return file;
    }
};

} // namespace

// Each run grants one thread more than the last, until the import has all
// it needs: the job's own, the reader's, the CSV rows' decider, then the
// copy of the store's log (which, refused, is made in place: the import is
// stored all the same).
TEST_F(ImportWithoutThreadsTest, AThreadThatCannotBeHadFailsTheImportWithItsReasonAndStoresNothing)
{
    Watchdog watchdog(600s, "an import waiting for work that never began");
    constexpr int kRecords = 6000; // pieces enough for a copy of the log beside them
    const QByteArray notes(400, 'n');
    QByteArray csv = "date,mileage,description,notes\n";
    QByteArray json = "{\"events\": [";
    for (int i = 0; i < kRecords; ++i) {
        csv += "2024-01-01," + QByteArray::number(i) + ",Service," + notes + "\n";
        json += QByteArray(i ? "," : "") + "{\"date\": \"2024-01-01\", \"mileage\": " + QByteArray::number(i)
                + ", \"description\": \"Service\", \"notes\": \"" + notes + "\"}";
    }
    json += "]}";
    const struct {
        const char *name;
        QByteArray bytes;
        int refusals; // the runs that find no thread
    } files[] = {{"log.csv", csv, 3}, {"log.json", json, 2}};
    const QString noThread = QString::fromUtf8(WorkerThread::NoThread().what());
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        const QString source = writeFile(QString::fromUtf8(file.name), file.bytes);
        const int before = rowCount("MaintenanceEvent");
        int refusals = 0;
        for (int granted = 0;; ++granted) {
            SCOPED_TRACE(granted);
            ASSERT_LE(granted, 8) << "never stored";
            BackgroundJob job;
            QSignalSpy finished(&job, &BackgroundJob::finished);
            {
                ThreadsRefused refused(granted);
                job.start([&](JobControl &control) {
                    MaintenanceImporter::store(source, vehicle->id(), vehicle->mileageUnit(), path, &control,
                                               ImportFallbacks::store);
                });
                ASSERT_TRUE(finished.wait(300'000)) << "the job never ended";
            }
            LongWrite::finishUndoing(); // returns: nothing is left to undo later
            if (job.outcome() == BackgroundJob::Outcome::failed) {
                ++refusals;
                EXPECT_EQ(job.errorMessage(), noThread);
                EXPECT_EQ(rowCount("MaintenanceEvent"), before) << "something was stored";
                EXPECT_EQ(rowCount("ProvisionalRows"), 0);
                continue;
            }
            ASSERT_EQ(job.outcome(), BackgroundJob::Outcome::succeeded) << job.errorMessage().toStdString();
            EXPECT_EQ(rowCount("MaintenanceEvent"), before + kRecords);
            break;
        }
        EXPECT_EQ(refusals, file.refusals);
    }
}
