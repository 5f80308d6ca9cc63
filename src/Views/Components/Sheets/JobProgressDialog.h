#pragma once

// A window-modal progress dialog with Cancel over one BackgroundJob: the work
// runs on its own thread while the window keeps drawing and the bar follows
// the work's progress. Cancel stops the work at its next checkpoint. The
// dialog comes up only when the work takes longer than a moment, and goes
// (and deletes itself) when the work has ended.

#include "Services/Common/BackgroundJob.h"

#include <QProgressDialog>

#include <functional>

namespace dulvo {

class JobProgressDialog : public QProgressDialog {
    Q_OBJECT
public:
    static constexpr int kShowAfterMs = 300;

    JobProgressDialog(const QString &label, QWidget *parent);

    // Runs `work` off the GUI thread; `done` then runs on the GUI thread with
    // the ended job (also when it was cancelled or failed), unless the
    // dialog's parent is gone by then.
    void start(std::function<void(JobControl &)> work, std::function<void(BackgroundJob &)> done);

    BackgroundJob &job() { return *m_job; }

private:
    BackgroundJob *m_job;
};

} // namespace dulvo
