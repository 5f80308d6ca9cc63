#include "Services/Common/BackgroundJob.h"

#include "Models/UserError.h"

#include <QThread>

#include <algorithm>
#include <cmath>

namespace dulvo {

void JobControl::checkpoint(double fraction)
{
    checkpoint();
    if (!m_receiver || !std::isfinite(fraction))
        return;
    const int permille = int(std::clamp(fraction, 0.0, 1.0) * 1000);
    if (permille == m_lastPermille)
        return;
    m_lastPermille = permille;
    m_receiver(permille / 1000.0);
}

void JobControl::checkpoint() const
{
    if (isCancelled())
        throw JobCancelled();
}

BackgroundJob::BackgroundJob(QObject *parent) : QObject(parent) {}

BackgroundJob::~BackgroundJob()
{
    m_control.cancel();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void BackgroundJob::start(std::function<void(JobControl &)> work)
{
    if (m_thread || m_outcome != Outcome::running)
        return;
    m_control.setProgressReceiver([this](double fraction) {
        // Delivered on this object's thread; dropped if the job is gone by then.
        QMetaObject::invokeMethod(this, [this, fraction] {
            if (m_outcome == Outcome::running)
                emit progressChanged(fraction);
        }, Qt::QueuedConnection);
    });
    m_thread = QThread::create([this, work = std::move(work)] {
        try {
            work(m_control);
        } catch (const JobCancelled &) {
            m_workCancelled = true;
        } catch (const UserError &e) {
            m_workFailed = true;
            m_workError = e.message();
        } catch (const std::exception &e) {
            m_workFailed = true;
            m_workError = QString::fromUtf8(e.what());
        } catch (...) {
            m_workFailed = true;
            m_workError = QStringLiteral("an unexpected error");
        }
    });
    m_thread->setObjectName(QStringLiteral("BackgroundJob"));
    connect(m_thread, &QThread::finished, this, &BackgroundJob::workEnded, Qt::QueuedConnection);
    m_thread->start();
}

void BackgroundJob::cancel() { m_control.cancel(); }

void BackgroundJob::wait()
{
    if (m_thread)
        m_thread->wait();
}

void BackgroundJob::workEnded()
{
    if (!m_thread)
        return;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    if (m_workCancelled || m_control.isCancelled()) {
        m_outcome = Outcome::cancelled;
    } else if (m_workFailed) {
        m_outcome = Outcome::failed;
        m_error = m_workError;
    } else {
        m_outcome = Outcome::succeeded;
    }
    emit finished(m_outcome);
}

} // namespace dulvo
