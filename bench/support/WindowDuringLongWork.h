// The window while a long write (a companion merge, a restore, the backfill
// at start) changes the store on a worker: what a user saving in the window
// meanwhile waits for.
//
// While the work runs, the GUI thread's event loop keeps
//  - a heartbeat every 5 ms. The longest GUI-thread event is the longest gap
//    between two beats beyond those 5 ms (the thread ran something else all
//    that time, a save included), with the GUI thread's processor time over
//    that gap;
//  - every 25 ms a save as an editor makes one: one maintenance record's
//    notes gain a mark of their own (" w17"), committed through UnitOfWork.
//    Each save's wall time and the GUI thread's processor time during it are
//    taken;
//  - at every beat, the size of the store's write-ahead log file, which
//    holds its largest extent (the log starts again from its beginning, the
//    file is not cut): the largest log of the work, in pages. A save in the
//    window that finds 1,000 pages or more copies the log back into the file
//    on the GUI thread.
// A few saves just before the work show what a save takes with nothing else
// writing, in the same run. Once the work is over (its take-in on the GUI
// thread included), a connection of its own reads the records back: every
// save made during the work that succeeded must find its mark stored.
//
//   WindowDuringLongWork window(ctx, vehicle->maintenanceEvents());
//   const WindowFigures f = window.run([&](WindowDuringLongWork::Done done) { ...; done({}); });
//   f.print("merge");
#pragma once

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/BackgroundJob.h"
#include "Models/StoreReadConnection.h"
#include "Services/Common/UnitOfWork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace dulvo::bench {

// Processor time of the calling thread, in ms.
inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Saves made before the work, for what a save takes with nothing else writing.
inline constexpr int kQuietSaves = 10;

struct WindowFigures {
    int saves = 0;       // saves begun while the work ran
    int savesFailed = 0; // of them, refused by the store (the window would say so)
    int savesLost = 0;   // of them, committed and yet not found stored afterwards
    bool poolFull = false; // the records ran out of room for marks: saving stopped early
    double longestSaveMs = 0, longestSaveCpuMs = 0;
    double quietSaveMs = 0, quietSaveCpuMs = 0; // the longest of a few saves before the work
    double longestEventMs = 0, longestEventCpuMs = 0;
    double workMs = 0;
    qint64 largestLogPages = 0; // the store's write-ahead log at its largest during the work
    QString problem; // why the work failed; empty when it succeeded

    // "save during <what>: ..." and the counts beneath it.
    void print(const char *what) const
    {
        std::printf("save during %s: longest wait %.1f ms (%.1f ms processor), longest GUI event %.1f ms "
                    "(%.1f ms processor); target <= 50 ms processor (<= 100 ms wall on a quiet machine)\n",
                    what, longestSaveMs, longestSaveCpuMs, longestEventMs, longestEventCpuMs);
        std::printf("  the store's log at its largest: %lld pages; target under 1,000\n",
                    static_cast<long long>(largestLogPages));
        std::printf("  %s took %.0f ms; saves during it: %d, saves lost: %d, saves failed: %d%s\n", what, workMs,
                    saves, savesLost, savesFailed, poolFull ? " (stopped early: the records were full)" : "");
        std::printf("  a save with nothing else writing, the longest of %d before it: %.1f ms (%.1f ms processor)\n",
                    kQuietSaves, quietSaveMs, quietSaveCpuMs);
        if (!problem.isEmpty())
            std::printf("  %s failed: %s\n", what, qPrintable(problem));
        std::fflush(stdout);
    }
};

class WindowDuringLongWork {
public:
    // Called once, on the GUI thread, when the work is over: `problem` is
    // empty when it succeeded.
    using Done = std::function<void(const QString &problem)>;
    // Starts the work on the GUI thread; it calls `done` there when it is over.
    using Start = std::function<void(Done done)>;

    static constexpr int kBeatMs = 5;
    static constexpr int kSaveEveryMs = 25;
    // Room each record's notes give the marks: the saves stay small.
    static constexpr qsizetype kNotesRoom = 4000;

    // `records` (saved ones of `ctx`, on the GUI thread) take the saves in
    // turn, each until its notes are full.
    WindowDuringLongWork(ModelContext &ctx, std::vector<MaintenanceEvent *> records)
        : m_ctx(ctx), m_records(std::move(records))
    {
    }

    // Runs the work to its end (at most `limitMs`) with the window saving.
    WindowFigures run(const Start &start, int limitMs = 3'600'000)
    {
        WindowFigures f;
        QEventLoop loop;
        bool working = false, over = false;
        QElapsedTimer sinceBeat, work;
        double cpuAtBeat = threadCpuMs();
        const QString log = m_ctx.container()->path() + QStringLiteral("-wal");
        const auto sampleLog = [&] {
            // A page and the header of its frame.
            constexpr qint64 kFrameBytes = 4096 + 24;
            f.largestLogPages = std::max(f.largestLogPages, QFileInfo(log).size() / kFrameBytes);
        };
        const auto closeGap = [&] {
            const double gap = double(sinceBeat.nsecsElapsed()) / 1e6, cpu = threadCpuMs();
            if (working && gap - kBeatMs > f.longestEventMs) {
                f.longestEventMs = gap - kBeatMs;
                f.longestEventCpuMs = cpu - cpuAtBeat;
            }
            sinceBeat.start();
            cpuAtBeat = cpu;
        };
        QTimer beat;
        beat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&beat, &QTimer::timeout, &beat, [&] {
            closeGap();
            if (working)
                sampleLog();
        });

        // A few saves before the work: what a save takes when nothing else writes.
        for (int i = 0; i < kQuietSaves; ++i) {
            const Save quiet = saveMark(QStringLiteral("q%1").arg(i));
            if (quiet.record && quiet.ms > f.quietSaveMs) {
                f.quietSaveMs = quiet.ms;
                f.quietSaveCpuMs = quiet.cpuMs;
            }
        }

        QTimer save;
        save.setTimerType(Qt::PreciseTimer);
        QObject::connect(&save, &QTimer::timeout, &save, [&] {
            if (!working || f.poolFull)
                return;
            const Save made = saveMark(QStringLiteral("w%1").arg(f.saves));
            if (!made.record) {
                f.poolFull = true;
                return;
            }
            if (made.ms > f.longestSaveMs) {
                f.longestSaveMs = made.ms;
                f.longestSaveCpuMs = made.cpuMs;
            }
            if (!made.stored)
                ++f.savesFailed;
            ++f.saves;
        });

        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, &loop, [&] {
            f.problem = QStringLiteral("not over within %1 s").arg(limitMs / 1000);
            loop.quit();
        });

        // The work may end after a bound gave up on it: by then it finds nothing to tell.
        const auto alive = std::make_shared<bool>(true);
        QTimer::singleShot(0, &loop, [&, alive] {
            working = true;
            work.start();
            sinceBeat.start();
            cpuAtBeat = threadCpuMs();
            beat.start(kBeatMs);
            save.start(kSaveEveryMs);
            giveUp.start(limitMs);
            start([&, alive](const QString &problem) {
                if (!*alive || over)
                    return;
                over = true;
                closeGap(); // the take-in that ended the work is an event of its own
                sampleLog();
                f.workMs = double(work.nsecsElapsed()) / 1e6;
                working = false;
                f.problem = problem;
                loop.quit();
            });
        });
        loop.exec();
        *alive = false;
        beat.stop();
        save.stop();
        if (over)
            f.savesLost = lostMarks();
        return f;
    }

    // Runs `work` on a thread of its own (a BackgroundJob, as the app's long
    // work runs), then, when it succeeded, `then` back on the GUI thread, and
    // calls `done`. An exception of either is the work's failure.
    static void onWorker(QObject *owner, std::function<void()> work, std::function<void()> then, Done done)
    {
        auto *job = new BackgroundJob(owner);
        QObject::connect(job, &BackgroundJob::finished, owner,
                         [job, then = std::move(then), done = std::move(done)] {
                             QString problem = job->succeeded() ? QString() : job->errorMessage();
                             if (problem.isEmpty())
                                 try {
                                     then();
                                 } catch (const std::exception &e) {
                                     problem = QString::fromUtf8(e.what());
                                 }
                             job->deleteLater();
                             done(problem);
                         });
        job->start([work = std::move(work)](JobControl &) { work(); });
    }

private:
    struct Save {
        MaintenanceEvent *record = nullptr; // none when every record's notes are full
        bool stored = false;
        double ms = 0, cpuMs = 0;
    };

    // One save as an editor makes it: the next record with room gains ` mark`
    // in its notes, in one unit of work. Its wall time and the processor time
    // of the calling thread during it.
    Save saveMark(const QString &mark)
    {
        Save made;
        while (m_current < m_records.size() && m_records[m_current]->notes().size() + mark.size() + 1 > kNotesRoom)
            ++m_current;
        if (m_current == m_records.size())
            return made;
        made.record = m_records[m_current];
        const double cpu = threadCpuMs();
        QElapsedTimer wall;
        wall.start();
        made.stored = true;
        try {
            UnitOfWork::run(m_ctx, [&] { made.record->setNotes(made.record->notes() + QLatin1Char(' ') + mark); });
        } catch (const std::exception &) {
            made.stored = false;
        }
        made.ms = double(wall.nsecsElapsed()) / 1e6;
        made.cpuMs = threadCpuMs() - cpu;
        if (made.stored)
            m_marks[made.record->id()].push_back(mark);
        return made;
    }

    // The marks of committed saves that the store, read afresh, lacks.
    int lostMarks() const
    {
        int lost = 0;
        StoreReadConnection store(m_ctx.container()->path());
        std::map<QUuid, QString> stored;
        QSet<QUuid> vehicles;
        for (const MaintenanceEvent *r : m_records)
            if (r->vehicle())
                vehicles.insert(r->vehicle()->id());
        for (Vehicle *v : store.context().fetch<Vehicle>())
            if (vehicles.contains(v->id()))
                for (const MaintenanceEvent *e : v->maintenanceEvents())
                    stored[e->id()] = e->notes();
        for (const auto &[id, marks] : m_marks) {
            const auto it = stored.find(id);
            const QStringList found = it == stored.end() ? QStringList() : it->second.split(QLatin1Char(' '));
            const QSet<QString> have(found.begin(), found.end());
            for (const QString &mark : marks)
                lost += have.contains(mark) ? 0 : 1;
        }
        return lost;
    }

    ModelContext &m_ctx;
    std::vector<MaintenanceEvent *> m_records;
    std::size_t m_current = 0; // the record the next save writes, until it is full
    std::map<QUuid, QStringList> m_marks; // per record, the marks of its committed saves
};

// A vehicle of the window's own, with `records` maintenance records whose
// notes the window's saves write, saved; its records.
inline std::vector<MaintenanceEvent *> addWindowVehicle(ModelContext &ctx, int records = 40)
{
    auto *v = ctx.create<Vehicle>(QStringLiteral("Window"), "Model", "Trim", 2020, "ENG", 1598, "WINDOW1",
                                  "WI20 NDW", Transmission::manual, "Grey", FuelType::petrol, 20000,
                                  MileageUnit::miles, Clock::now().addDays(-900), 0, Decimal(15000), "GBP");
    for (int i = 0; i < records; ++i) {
        auto *e = ctx.create<MaintenanceEvent>(Clock::now().addDays(-i * 20), 20000 - i * 300,
                                               MaintenanceCategory::engine, "Oil change", *Decimal::parse("89.00"),
                                               "GBP", PerformedBy::garage);
        v->appendMaintenanceEvent(e);
    }
    ctx.save();
    return v->maintenanceEvents();
}

} // namespace dulvo::bench
