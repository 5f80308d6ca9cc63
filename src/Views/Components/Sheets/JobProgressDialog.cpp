#include "Views/Components/Sheets/JobProgressDialog.h"

#include "Views/Components/Sheets/Alert.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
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
    : QProgressDialog(label, tr("Cancel"), 0, 1000, parent), m_job(new BackgroundJob(this))
{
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
    connect(this, &QProgressDialog::canceled, m_job, &BackgroundJob::cancel);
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
        if (done)
            done(*m_job);
        deleteLater();
    });
    m_job->start(std::move(work));
}

QList<JobProgressDialog *> JobProgressDialog::running() { return runningDialogs(); }

void JobProgressDialog::stop()
{
    m_job->cancel();
    cancel(); // hides the dialog, as its Cancel button does
}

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

void JobProgressDialog::quitOnceStopped(QWidget *parent, std::function<void()> quit)
{
    if (runningDialogs().isEmpty()) {
        quit();
        return;
    }
    if (QMessageBox *open = openQuitQuestion(); open && open->isVisible()) {
        open->raise();
        open->activateWindow();
        return;
    }
    QStringList names;
    for (const JobProgressDialog *d : runningDialogs())
        names << d->labelText();
    Question question;
    question.icon = QMessageBox::Warning;
    question.title = QCoreApplication::applicationName();
    question.headline = tr("Stop the work in progress and quit?");
    question.message = names.join(u'\n') + u'\n'
                       + tr("Stopping keeps nothing of it, as Cancel does. Keep it running to let it finish.");
    question.confirm = tr("Stop and Quit");
    question.confirmRole = QMessageBox::DestructiveRole;
    question.cancel = tr("Keep Running");
    openQuitQuestion() = ask(parent, question, [quit = std::move(quit)](bool stop) {
        if (!stop)
            return;
        const QList<JobProgressDialog *> dialogs = runningDialogs();
        if (dialogs.isEmpty()) { // ended while asked
            QMetaObject::invokeMethod(qApp, quit, Qt::QueuedConnection);
            return;
        }
        auto left = std::make_shared<qsizetype>(dialogs.size());
        const auto oneEnded = [left, quit] {
            if (--*left == 0)
                QMetaObject::invokeMethod(qApp, quit, Qt::QueuedConnection);
        };
        for (JobProgressDialog *d : dialogs) {
            connect(d, &QObject::destroyed, qApp, oneEnded);
            d->stop();
        }
    });
}

} // namespace dulvo
