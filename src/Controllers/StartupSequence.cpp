/*
 * Opens the store on a worker, counts its records for the splash, hands the store over and ends
 * the splash. Each step on the GUI thread schedules the next through pause(), so the event loop
 * keeps running between them. A failed opening goes to fail(), and retry() enters again at
 * prepareDatabase(). m_attempt numbers the openings, so that callbacks left from an earlier one
 * can be told apart and ignored. Both outcomes end in dismiss() and finish().
 */
#include "Controllers/StartupSequence.h"

#include "Services/Session/SplashState.h"
#include "Models/ModelContext.h"
#include "Services/Vehicles/VehicleOrder.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <exception>

namespace dulvo {

namespace {

// The five kinds counted after the vehicles, with the words the splash uses.
struct CountedKind {
    RecordType type;
    const char *label;
};
// Array order is the order on the splash, and m_counts uses the same index. The divisor 5 in
// analyzeNext() is the size of this array, so the two must change together.
constexpr std::array<CountedKind, 5> kCountedKinds{{
    {RecordType::MaintenanceEvent, "maintenance events"},
    {RecordType::FuelEntry, "fuel entries"},
    {RecordType::InventoryItem, "inventory parts"},
    {RecordType::ComplianceRecord, "compliance records"},
    {RecordType::DiagnosticReading, "diagnostic readings"},
}};

} // namespace

SystemStartupTimer::SystemStartupTimer() { m_clock.start(); }

qint64 SystemStartupTimer::elapsedMs() const { return m_clock.elapsed(); }

void SystemStartupTimer::singleShot(qint64 ms, QObject *context, std::function<void()> fn)
{
    // A negative delay counts as zero, and the call is dropped if `context` is destroyed first.
    QTimer::singleShot(std::chrono::milliseconds(std::max<qint64>(0, ms)), context, std::move(fn));
}

void SystemStartupTimer::runOffThread(QObject *context, std::function<void()> work,
                                      std::function<void()> done)
{
    // `work` and `done` are copied here, not moved, because the fallback below still needs them.
    // The connections are made before start(), so that a quick worker cannot finish unnoticed;
    // `done` runs in the thread of `context`.
    QThread *worker = QThread::create(work);
    QObject::connect(worker, &QThread::finished, context, done);
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    // isFinished() is tested as well, because a short job may already be over, which is not a
    // failed start.
    if (!worker->isRunning() && !worker->isFinished()) {
        // The system had no thread to give (it said so): opened here, then,
        // while the splash waits.
        delete worker;
        StartupTimer::runOffThread(context, std::move(work), std::move(done));
    }
}

// Adapts an opener that takes no options, which therefore never reports a wait for the lock. An
// empty opener stays empty: wrapped, it would look set, and the null test in prepareDatabase()
// would miss it.
StartupSequence::StartupSequence(SplashState &state, StartupTimer &timer, StoreOpener openStore,
                                 QObject *parent)
    : StartupSequence(state, timer,
                      openStore ? WaitingStoreOpener([open = std::move(openStore)](
                                                         const ModelContainer::OpenOptions &) {
                          return open();
                      })
                                : WaitingStoreOpener(),
                      parent)
{
}

StartupSequence::StartupSequence(SplashState &state, StartupTimer &timer,
                                 WaitingStoreOpener openStore, QObject *parent)
    : QObject(parent), m_state(state), m_timer(timer), m_openStore(std::move(openStore))
{
}

StartupSequence::WaitingStoreOpener StartupSequence::defaultStoreOpener()
{
    return [](const ModelContainer::OpenOptions &options) {
        return ModelContainer::open(ModelContainer::defaultStorePath(), options);
    };
}

QString StartupSequence::lockWaitText()
{
    return QStringLiteral("Waiting for another program to release the database…");
}

void StartupSequence::start()
{
    // A second start() does nothing, even after a failure; another attempt goes through retry().
    if (m_started)
        return;
    m_started = true;
    pause(120, &StartupSequence::prepareDatabase);
}

void StartupSequence::pause(qint64 ms, void (StartupSequence::*next)())
{
    m_timer.singleShot(ms, this, [this, next] { (this->*next)(); });
}

void StartupSequence::prepareDatabase()
{
    m_state.setStage(QStringLiteral("Preparing database…"));
    m_state.setProgress(0.1);
    // The callbacks below carry this number, and one whose number is no longer m_attempt is
    // ignored.
    const int attempt = ++m_attempt;
    // What the worker hands back; it outlives the sequence if need be.
    struct Opening {
        std::unique_ptr<ModelContainer> container;
        QString error;
    };
    auto opening = std::make_shared<Opening>();
    ModelContainer::OpenOptions options;
    options.discardProvisional = true; // what an import cut short by the app's end left
    // Called on the worker; the splash says so on the GUI thread.
    QPointer<StartupSequence> self(this);
    // Posted through the application object, because the sequence may be gone by then. The guarded
    // pointer is tested only inside the queued call, on the GUI thread.
    options.waiting = [self, attempt] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, attempt] {
            if (self)
                self->showLockWait(attempt);
        }, Qt::QueuedConnection);
    };
    // The splash keeps repainting while a worker opens the file.
    QThread *guiThread = thread();
    // The work captures copies and not `this`, since the worker may still be running when the
    // sequence is destroyed.
    m_timer.runOffThread(
        this,
        [opener = m_openStore, options, opening, guiThread] {
            try {
                // A missing opener and one that returns null both end as a StoreError, which the
                // outer catch turns into the error text.
                std::unique_ptr<ModelContainer> opened = opener ? opener(options) : nullptr;
                if (!opened)
                    throw StoreError("The store could not be opened.");
                // Only a StoreError is tolerated here. Another standard exception reaches the
                // outer catch and makes the whole opening fail.
                try {
                    readFirstVehicleRecords(opened->mainContext());
                } catch (const StoreError &) {
                    // Read again when first shown, where a failure is reported.
                }
                // A QObject can only be pushed to another thread from its own.
                if (opened->mainContext().thread() != guiThread)
                    opened->mainContext().moveToThread(guiThread);
                // Set last, so that an exception on the way leaves the container null, which
                // databaseOpened() takes as failure.
                opening->container = std::move(opened);
            } catch (const std::exception &e) {
                opening->error = QString::fromUtf8(e.what());
            }
        },
        [this, opening, attempt] {
            if (attempt != m_attempt)
                return;
            m_opened = std::move(opening->container);
            m_openError = opening->error;
            databaseOpened();
        });
}

void StartupSequence::showLockWait(int attempt)
{
    // The notice is queued and can arrive after the opening has ended, when it would overwrite a
    // later stage or the failure message.
    if (attempt == m_attempt && !m_opened && !m_failed && !m_finished)
        m_state.setStage(lockWaitText());
}

void StartupSequence::databaseOpened()
{
    if (!m_opened) {
        fail(m_openError);
        return;
    }
    m_state.setStage(QStringLiteral("Loading vehicles…"));
    m_state.setProgress(0.3);
    pause(150, &StartupSequence::loadVehicles);
}

void StartupSequence::loadVehicles()
{
    ModelContext &context = m_opened->mainContext();
    // The counts only feed the splash, so one that fails shows as 0 and start-up goes on.
    const auto countOf = [&context](RecordType type) -> qint64 {
        try {
            return context.fetchCount(type);
        } catch (const std::exception &) {
            return 0;
        }
    };
    m_state.setFilesAnalyzed(countOf(RecordType::Vehicle));
    // Every count is taken before the first one is shown.
    for (std::size_t i = 0; i < kCountedKinds.size(); ++i)
        m_counts[i] = countOf(kCountedKinds[i].type);
    m_analyzed = 0;
    analyzeNext();
}

// Shows one kind per call and schedules itself until all five are done. The number on the splash
// is a running total: 3 vehicles and then 40 maintenance events give 43, while the stage text
// names the 40.
void StartupSequence::analyzeNext()
{
    const int i = m_analyzed++;
    const qint64 count = m_counts[static_cast<std::size_t>(i)];
    m_state.setFilesAnalyzed(m_state.filesAnalyzed() + count);
    m_state.setStage(QStringLiteral("Analyzing %1 %2…")
                         .arg(QString::number(count),
                              QLatin1String(kCountedKinds[static_cast<std::size_t>(i)].label)));
    // Progress goes from 0.49 for the first kind (0.09 + 0.4) to 0.85 for the fifth (0.45 + 0.4),
    // which stays below the 0.92 of prepareInterface().
    m_state.setProgress(double(i + 1) * 0.45 / 5 + 0.4);
    pause(130, m_analyzed < int(kCountedKinds.size()) ? &StartupSequence::analyzeNext
                                                        : &StartupSequence::prepareInterface);
}

void StartupSequence::prepareInterface()
{
    m_state.setStage(QStringLiteral("Preparing interface…"));
    m_state.setProgress(0.92);
    pause(180, &StartupSequence::publish);
}

void StartupSequence::publish()
{
    m_succeeded = true;
    // The store changes hands before storeReady() is emitted, so slots run after the handover.
    // m_opened is empty from here on.
    if (m_handover)
        m_handover(std::move(m_opened));
    else
        m_kept = std::move(m_opened);
    emit storeReady();
    m_state.setStage(QStringLiteral("Ready"));
    m_state.setProgress(1.0);
    dismiss();
}

void StartupSequence::fail(const QString &description)
{
    m_failed = true;
    m_state.setStage(QStringLiteral("Failed: ") + description);
    m_state.setProgress(1.0);
    emit storeFailed(description);
    const int attempt = m_attempt;
    // The message stays up for this long before the splash goes. A retry() in the meantime raises
    // m_attempt, and this dismissal then does nothing.
    m_timer.singleShot(kFailureDisplayMs, this, [this, attempt] {
        if (attempt == m_attempt)
            dismiss();
    });
}

void StartupSequence::retry()
{
    // Works only after a failure. Clearing m_failed and m_finished lets showLockWait() report
    // again, and prepareDatabase() takes the progress back from 1.0 to 0.1.
    if (!m_failed)
        return;
    m_failed = false;
    m_finished = false;
    m_openError.clear();
    m_counts = {};
    m_state.setFilesAnalyzed(0);
    prepareDatabase();
}

void StartupSequence::dismiss()
{
    if (!m_splashShown) {
        finish();
        return;
    }
    // The time runs from the start of the timer's clock, not from the moment the splash appeared.
    // With a minimum of 2000 ms and 1400 ms gone, the fade would wait another 600 ms. The pauses
    // of a successful run alone take 120 + 150 + 5 × 130 + 180 = 1100 ms.
    const qint64 remaining = kMinimumDisplayMs - m_timer.elapsedMs();
    if (remaining > 0) {
        m_timer.singleShot(remaining, this, [this] {
            emit fadeRequested();
            finish();
        });
        return;
    }
    emit fadeRequested();
    finish();
}

void StartupSequence::finish()
{
    // Reached once per completed attempt, so finished(false) can be followed by finished(true)
    // after a retry. m_succeeded is set only in publish().
    m_finished = true;
    emit finished(m_succeeded);
}

} // namespace dulvo
