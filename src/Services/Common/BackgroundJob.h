#pragma once

// Long work (imports, exports) off the GUI thread. The work gets a JobControl
// through which it reports how far it got and learns whether the user gave
// up; BackgroundJob runs it on a thread of its own and reports progress and
// the end on the thread it lives on (the GUI thread), where anything that
// touches the store happens afterwards.
//
//   auto *job = new BackgroundJob(this);
//   connect(job, &BackgroundJob::progressChanged, dialog, ...);
//   connect(job, &BackgroundJob::finished, this, [job] { if (job->succeeded()) ... });
//   job->start([prepared](JobControl &control) { ...; control.setProgress(0.5); ... });

#include <QObject>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>

class QThread;

namespace dulvo {

// Thrown by JobControl::checkpoint() once the job has been cancelled.
class JobCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};

class JobControl {
public:
    JobControl() = default;
    JobControl(const JobControl &) = delete;
    JobControl &operator=(const JobControl &) = delete;

    // Any thread.
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

    // From the work: how far it got (0 to 1); throws JobCancelled once the
    // job was cancelled, so work stops at its next checkpoint.
    void checkpoint(double fraction);
    void checkpoint() const;

    // Who hears of the progress (called on the working thread, at most once
    // per thousandth). Set before the work starts.
    void setProgressReceiver(std::function<void(double)> receiver) { m_receiver = std::move(receiver); }

private:
    std::atomic<bool> m_cancelled{false};
    int m_lastPermille = -1; // the working thread's own
    std::function<void(double)> m_receiver;
};

// `control` may be null: the work then runs to its end unreported.
inline void checkpoint(JobControl *control, double fraction)
{
    if (control)
        control->checkpoint(fraction);
}

class BackgroundJob : public QObject {
    Q_OBJECT
public:
    enum class Outcome { running, succeeded, failed, cancelled };

    explicit BackgroundJob(QObject *parent = nullptr);
    // Cancels the work and waits for it to stop.
    ~BackgroundJob() override;

    // Runs `work` on a thread of its own; once. An exception out of the work
    // makes the job fail with its message (a UserError's own message).
    void start(std::function<void(JobControl &)> work);
    // The work stops at its next checkpoint; finished() reports `cancelled`,
    // also when the work had already completed but finished() was not out yet.
    void cancel();

    Outcome outcome() const { return m_outcome; }
    bool succeeded() const { return m_outcome == Outcome::succeeded; }
    QString errorMessage() const { return m_error; }
    bool isRunning() const { return m_thread != nullptr; }

    // Blocks until the work has stopped (for shutting down, never on a user's action).
    void wait();

signals:
    // On this object's thread.
    void progressChanged(double fraction);
    void finished(dulvo::BackgroundJob::Outcome outcome);

private:
    void workEnded();

    JobControl m_control;
    QThread *m_thread = nullptr;
    Outcome m_outcome = Outcome::running;
    QString m_error;
    // Written by the working thread before it ends.
    QString m_workError;
    bool m_workFailed = false;
    bool m_workCancelled = false;
};

} // namespace dulvo
