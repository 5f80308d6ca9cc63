#include "Views/Components/Sheets/JobProgressDialog.h"

#include "Views/Components/Sheets/Alert.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>

#include <cmath>
#include <vector>

namespace dulvo {

namespace {

// The dialogs whose work runs, oldest first.
QList<JobProgressDialog *> &runningDialogs()
{
    static QList<JobProgressDialog *> dialogs;
    return dialogs;
}

// The question quitOnceStopped() keeps open.
QPointer<QMessageBox> &openQuitQuestion()
{
    static QPointer<QMessageBox> box;
    return box;
}

// A quit waits for work that is stopping.
bool &quitPending()
{
    static bool pending = false;
    return pending;
}

// The work the quit question asks about: what runs and is not stopping yet.
QList<JobProgressDialog *> workToAskAbout()
{
    QList<JobProgressDialog *> out;
    for (JobProgressDialog *d : runningDialogs())
        if (!d->isStopping())
            out << d;
    return out;
}

// What the quit question says under its headline: the work, a line each.
QString quitQuestionMessage(const QList<JobProgressDialog *> &work)
{
    QStringList names;
    for (const JobProgressDialog *d : work)
        names << d->labelText();
    return names.join(u'\n') + u'\n'
           + JobProgressDialog::tr("Stopping keeps nothing of it, as Cancel does. Keep it running to let it finish.");
}

QString quitQuestionHeadline() { return JobProgressDialog::tr("Stop the work in progress and quit?"); }

// Runs `quit` once every dialog whose work runs now has gone, from the event
// loop; once.
void quitOnceEnded(std::function<void()> quit)
{
    quitPending() = true;
    const auto run = [quit] {
        quitPending() = false;
        quit();
    };
    const QList<JobProgressDialog *> dialogs = runningDialogs();
    if (dialogs.isEmpty()) {
        QMetaObject::invokeMethod(qApp, run, Qt::QueuedConnection);
        return;
    }
    auto left = std::make_shared<qsizetype>(dialogs.size());
    for (JobProgressDialog *d : dialogs)
        QObject::connect(d, &QObject::destroyed, qApp, [left, run] {
            if (--*left == 0)
                QMetaObject::invokeMethod(qApp, run, Qt::QueuedConnection);
        });
}

// The quit question once work has ended: it names only the work still to
// ask about, and goes, unanswered, once none is left.
void followEndedWork()
{
    QMessageBox *box = openQuitQuestion();
    if (!box || !box->isVisible())
        return;
    const QList<JobProgressDialog *> work = workToAskAbout();
    if (work.isEmpty())
        box->reject();
    else
        setAlertText(box, quitQuestionHeadline(), quitQuestionMessage(work));
}

bool isQuit(const QAction *action) { return action && action->menuRole() == QAction::QuitRole; }

// The menu commands of `bar`, into its menus, but for their separators.
void collectCommands(const QList<QAction *> &actions, std::vector<QAction *> &into)
{
    for (QAction *a : actions) {
        if (a->isSeparator())
            continue;
        if (QMenu *menu = a->menu())
            collectCommands(menu->actions(), into);
        else
            into.push_back(a);
    }
}

// The windows held now, each with how many dialogs hold it and the commands
// of its menus that it turned off.
struct Held {
    int holds = 0;
    std::vector<QPointer<QAction>> turnedOff;
};
QHash<const QWidget *, Held> &heldWindows()
{
    static QHash<const QWidget *, Held> held;
    return held;
}

// Drops what the user aims at a held window: clicks, keys, the wheel,
// touches, drops and shortcuts, but for its menu bar (whose commands but
// Quit are off meanwhile) and the app's Quit. Its close is no input: it
// reaches the window.
class InputGuard : public QObject {
public:
    static InputGuard &instance()
    {
        static InputGuard *guard = new InputGuard; // lives with the application
        return *guard;
    }

protected:
    bool eventFilter(QObject *target, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::InputMethod:
            return isHeld(qobject_cast<QWidget *>(target));
        case QEvent::Shortcut:
            return shortcutIsHeld(target);
        default:
            return false;
        }
    }

private:
    // Whether `widget` is in a held window, outside its menu bar.
    static bool isHeld(const QWidget *widget)
    {
        if (!widget || !heldWindows().contains(widget->window()))
            return false;
        for (const QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget())
            if (qobject_cast<const QMenuBar *>(w))
                return false;
        return true;
    }
    static bool shortcutIsHeld(QObject *target)
    {
        if (auto *action = qobject_cast<QAction *>(target)) {
            if (isQuit(action))
                return false;
            for (QObject *o : action->associatedObjects())
                if (auto *w = qobject_cast<QWidget *>(o); w && !qobject_cast<QMenu *>(w) && isHeld(w))
                    return true;
            return false;
        }
        if (auto *shortcut = qobject_cast<QShortcut *>(target))
            return isHeld(qobject_cast<QWidget *>(shortcut->parent()));
        return isHeld(qobject_cast<QWidget *>(target));
    }
};

} // namespace

// One dialog's hold on the window it works over.
class JobProgressDialog::Hold {
public:
    explicit Hold(const QWidget *window) : m_window(window)
    {
        Held &held = heldWindows()[window];
        if (held.holds++ > 0)
            return;
        if (heldWindows().size() == 1)
            qApp->installEventFilter(&InputGuard::instance());
        std::vector<QAction *> commands;
        if (auto *bar = window->findChild<QMenuBar *>())
            collectCommands(bar->actions(), commands);
        for (QAction *a : commands)
            if (a->isEnabled() && !isQuit(a)) {
                a->setEnabled(false);
                held.turnedOff.emplace_back(a);
            }
    }
    ~Hold()
    {
        const auto it = heldWindows().find(m_window);
        if (it == heldWindows().end() || --it->holds > 0)
            return;
        for (const QPointer<QAction> &a : it->turnedOff)
            if (a)
                a->setEnabled(true);
        heldWindows().erase(it);
        if (heldWindows().isEmpty())
            qApp->removeEventFilter(&InputGuard::instance());
    }
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

private:
    const QWidget *m_window;
};

JobProgressDialog::JobProgressDialog(const QString &label, QWidget *parent)
    : QProgressDialog(label, QString(), 0, 1000, parent), m_job(new BackgroundJob(this)),
      m_cancel(new QPushButton(tr("Cancel"), this))
{
    setCancelButton(m_cancel);
    // Cancel stops the work and keeps the dialog up until it has ended,
    // rather than hiding it as a progress dialog's own cancel does.
    disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
    connect(this, &QProgressDialog::canceled, this, &JobProgressDialog::stop);
    setWindowTitle(label);
    // Not modal to the window: it holds the window itself while it shows,
    // so that the window's close and Quit still reach the window.
    setWindowModality(Qt::NonModal);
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
}

JobProgressDialog::~JobProgressDialog() { runningDialogs().removeAll(this); }

void JobProgressDialog::start(std::function<void(JobControl &)> work,
                              std::function<void(BackgroundJob &)> done)
{
    runningDialogs().append(this);
    connect(m_job, &BackgroundJob::finished, this, [this, done = std::move(done)] {
        runningDialogs().removeAll(this);
        reset(); // no later showing
        hide();
        followEndedWork(); // before what the work's end shows
        if (done)
            done(*m_job);
        deleteLater();
    });
    m_job->start(std::move(work));
}

QList<JobProgressDialog *> JobProgressDialog::running() { return runningDialogs(); }

void JobProgressDialog::stop()
{
    if (m_stopping || !runningDialogs().contains(this))
        return;
    m_stopping = true;
    m_job->cancel();
    // Over the window, saying so, until the work has ended.
    setLabelText(tr("Stopping\u2026"));
    m_cancel->setEnabled(false);
    if (auto *bar = findChild<QProgressBar *>())
        bar->setRange(0, 0); // busy, with no figure
    show();
    followEndedWork();
}

void JobProgressDialog::closeEvent(QCloseEvent *event)
{
    event->ignore();
    stop();
}

void JobProgressDialog::reject() { stop(); }

void JobProgressDialog::showEvent(QShowEvent *event)
{
    QProgressDialog::showEvent(event);
    if (!m_hold && parentWidget())
        m_hold = std::make_unique<Hold>(parentWidget()->window());
}

void JobProgressDialog::hideEvent(QHideEvent *event)
{
    m_hold.reset();
    QProgressDialog::hideEvent(event);
}

QWidget *JobProgressDialog::quitQuestion()
{
    QMessageBox *open = openQuitQuestion();
    return open && open->isVisible() ? open : nullptr;
}

void JobProgressDialog::quitOnceStopped(QWidget *parent, std::function<void()> quit, std::function<void()> ending)
{
    if (quitPending())
        return; // the app ends once the work stopping has ended
    if (QMessageBox *open = openQuitQuestion(); open && open->isVisible()) {
        open->raise();
        open->activateWindow();
        return;
    }
    const QList<JobProgressDialog *> work = workToAskAbout();
    if (work.isEmpty()) {
        if (ending)
            ending();
        if (runningDialogs().isEmpty())
            quit();
        else
            quitOnceEnded(std::move(quit));
        return;
    }
    Question question;
    question.icon = QMessageBox::Warning;
    question.title = QCoreApplication::applicationName();
    question.headline = quitQuestionHeadline();
    question.message = quitQuestionMessage(work);
    question.confirm = tr("Stop and Quit");
    question.confirmRole = QMessageBox::DestructiveRole;
    question.cancel = tr("Keep Running");
    openQuitQuestion() = ask(parent, question, [quit = std::move(quit), ending = std::move(ending)](bool stop) {
        if (!stop)
            return;
        if (ending)
            ending();
        quitOnceEnded(quit);
        for (JobProgressDialog *d : runningDialogs())
            d->stop();
    });
}

} // namespace dulvo
