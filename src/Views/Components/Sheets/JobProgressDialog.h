#pragma once

// A progress dialog with Cancel over one BackgroundJob: the work runs on its
// own thread while the window keeps drawing and the bar follows the work's
// progress. Cancel (its button, Escape or its close) stops the work at its
// next checkpoint; the dialog then says "Stopping…" until the work has
// ended. The dialog comes up only when the work takes longer than a moment,
// or once it is stopped, and goes (and deletes itself) when the work has
// ended.
//
// While it shows, it holds the window it works over as a window-modal sheet
// would: clicks, keys and the window's own commands do nothing there, but
// for two ways out, which a window-modal sheet would drop: the window's
// close and the app's Quit (its menu entry and shortcut). Either asks first
// whether to stop the work (quitOnceStopped).

#include "Services/Common/BackgroundJob.h"

#include <QList>
#include <QProgressDialog>

#include <functional>
#include <memory>

class QPushButton;

namespace dulvo {

class JobProgressDialog : public QProgressDialog {
    Q_OBJECT
public:
    static constexpr int kShowAfterMs = 300;

    JobProgressDialog(const QString &label, QWidget *parent);
    ~JobProgressDialog() override;

    // Runs `work` off the GUI thread; `done` then runs on the GUI thread with
    // the ended job (also when it was cancelled or failed), unless the
    // dialog's parent is gone by then.
    void start(std::function<void(JobControl &)> work, std::function<void(BackgroundJob &)> done);

    BackgroundJob &job() { return *m_job; }

    // The dialogs whose work runs now, in every window, oldest first.
    static QList<JobProgressDialog *> running();
    // Stops the work as Cancel does.
    void stop();
    bool isStopping() const { return m_stopping; }

    // The app is to quit (its window closed, or Quit chosen). With no work
    // running under a dialog of this kind (an import, a restore, an export, a
    // large deletion), `quit` runs at once. Otherwise a question over
    // `parent` names the work and asks: "Stop and Quit" stops each as its
    // Cancel does (nothing of it is kept) and runs `quit` once all have
    // ended; "Keep Running" leaves the work, and the app, running. Work
    // already stopping is not asked about: `quit` waits for it. While the
    // question is open, asking again only brings it forward; work that ends
    // meanwhile leaves it, and once none it asks about is left, the question
    // goes, unanswered (the app runs on, and the work's own end is shown).
    // `ending` runs as the app begins to end: with `quit` when nothing is
    // asked, else once "Stop and Quit" is chosen.
    static void quitOnceStopped(QWidget *parent, std::function<void()> quit, std::function<void()> ending = {});
    // The question, while it is open.
    static QWidget *quitQuestion();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    class Hold;

    BackgroundJob *m_job;
    QPushButton *m_cancel;
    std::unique_ptr<Hold> m_hold; // while shown
    bool m_stopping = false;
};

} // namespace dulvo
