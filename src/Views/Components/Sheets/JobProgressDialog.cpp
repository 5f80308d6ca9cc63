#include "Views/Components/Sheets/JobProgressDialog.h"

#include <QProgressBar>

#include <cmath>

namespace dulvo {

JobProgressDialog::JobProgressDialog(const QString &label, QWidget *parent)
    : QProgressDialog(label, tr("Cancel"), 0, 1000, parent), m_job(new BackgroundJob(this))
{
    setWindowTitle(label);
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(380);
    // The work decides when it is over, not the bar reaching its end.
    setAutoReset(false);
    setAutoClose(false);
    auto *bar = new QProgressBar(this);
    bar->setRange(0, 1000);
    setBar(bar);
    // Starts the moment after which the dialog shows itself.
    setMinimumDuration(kShowAfterMs);
    setValue(0);
    // Straight to the bar: the dialog's own setValue() would turn the event
    // loop in the middle of a progress report.
    connect(m_job, &BackgroundJob::progressChanged, bar,
            [bar](double fraction) { bar->setValue(int(std::lround(fraction * 1000))); });
    connect(this, &QProgressDialog::canceled, m_job, &BackgroundJob::cancel);
}

void JobProgressDialog::start(std::function<void(JobControl &)> work,
                              std::function<void(BackgroundJob &)> done)
{
    connect(m_job, &BackgroundJob::finished, this, [this, done = std::move(done)] {
        reset(); // no later showing
        hide();
        if (done)
            done(*m_job);
        deleteLater();
    });
    m_job->start(std::move(work));
}

} // namespace dulvo
