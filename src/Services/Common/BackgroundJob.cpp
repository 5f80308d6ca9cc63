#include "Services/Common/BackgroundJob.h"

#include "Models/UserError.h"

namespace dulvo {

void JobControl::checkpoint(double fraction)
{
    checkpoint();
    if (m_receiver && m_state.setProgress(fraction))
        m_receiver(m_state.progress());
}

void JobControl::checkpoint() const
{
    if (isCancelled())
        throw JobCancelled();
}

BackgroundJob::BackgroundJob(QObject *parent) : QObject(parent) {}

BackgroundJob::~BackgroundJob() = default; // the worker cancels the work and waits for it

void BackgroundJob::start(std::function<void(JobControl &)> work)
{
    if (m_worker.isRunning() || m_outcome != Outcome::running)
        return;
    try {
        m_worker.start([this, work = std::move(work)](WorkerThread::Control &state) {
            JobControl control(state);
            control.setProgressReceiver([this](double fraction) {
                // Delivered on this object's thread; dropped if the job is gone by then.
                QMetaObject::invokeMethod(this, [this, fraction] {
                    if (m_outcome == Outcome::running)
                        emit progressChanged(fraction);
                }, Qt::QueuedConnection);
            });
            work(control);
        }, [this] {
            // The end is told on this object's thread once the work and what
            // it held are gone and its memory is back with the system, so
            // that thread's wait for the worker is a moment. Dropped if the
            // job is gone by then; its destructor waits instead.
            QMetaObject::invokeMethod(this, [this] { workEnded(); }, Qt::QueuedConnection);
        });
    } catch (const WorkerThread::NoThread &e) {
        // Told as the end of a work that failed at once.
        m_outcome = Outcome::failed;
        m_error = QString::fromUtf8(e.what());
        QMetaObject::invokeMethod(this, [this] { emit finished(m_outcome); }, Qt::QueuedConnection);
    }
}

void BackgroundJob::cancel() { m_worker.cancel(); }

void BackgroundJob::workEnded()
{
    if (!m_worker.isRunning())
        return;
    QString error;
    bool failed = false;
    bool cancelled = false;
    try {
        m_worker.wait();
    } catch (const JobCancelled &) {
        cancelled = true;
    } catch (const UserError &e) {
        failed = true;
        error = e.message();
    } catch (const std::exception &e) {
        failed = true;
        error = QString::fromUtf8(e.what());
    } catch (...) {
        failed = true;
        error = QStringLiteral("an unexpected error");
    }
    if (cancelled || m_worker.control().isCancelled()) {
        m_outcome = Outcome::cancelled;
    } else if (failed) {
        m_outcome = Outcome::failed;
        m_error = error;
    } else {
        m_outcome = Outcome::succeeded;
    }
    emit finished(m_outcome);
}

} // namespace dulvo
