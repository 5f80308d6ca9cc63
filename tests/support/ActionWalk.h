#pragma once

// Every action a main window offers, found by walking it as a user would,
// never from a list: each entry of its menus (first those that show a
// section of the window, checkable ones such as the View menu's, then the
// others); in each section, each button and, for each list, each entry of
// the context menu of its current row (else its first); and in each window,
// sheet or menu these open, its own buttons, row menus and the menus of its
// buttons, once for each kind of window (by its class and title), two levels
// deep. Quit is left out: it ends the app.
//
// Each action is done with QTest's mouse and keys, and what it opens is
// answered as a user would, from a timer, a key at a time: a save dialog
// gets a fresh file name (in the walk's folder, if it has one: the name alone
// where the dialog shows that folder, else its whole path) and Return; an open
// dialog Escape; a question its default button, or Escape where that
// button would destroy records (the walk goes on over them); an alert its
// one button. Windows and sheets it opened are walked, then closed (Escape,
// and Discard when a sheet asks). Links to the outside (web, mail, phone,
// files) are caught and go nowhere while the walk runs.
//
// After each action the walk waits until what it started has ended (the
// work under progress dialogs, the reads on Qt's global pool) and the window
// has had a moment to itself. `measure` wraps each action: it calls `act`
// and takes its figures (a test the GUI thread's longest stretch of work, a
// benchmark its longest event).
//
//   ActionWalk walk(window, [&](const QString &name, const std::function<void()> &act) { ...; act(); ... });
//   walk.run();

#include "Views/Components/Sheets/JobProgressDialog.h"
#include "support/WidgetSupport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <vector>

namespace dulvo::test {

// Takes the links the app opens while it lives (QDesktopServices), so none
// leaves the process.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    LinkCatcher()
    {
        for (const char *scheme : kSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~LinkCatcher() override
    {
        for (const char *scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }

private:
    static constexpr const char *kSchemes[] = {"http", "https", "mailto", "tel", "file", "maps", "geo"};
};

class ActionWalk {
public:
    using Measure = std::function<void(const QString &name, const std::function<void()> &act)>;

    ActionWalk(QMainWindow &window, Measure measure) : m_window(window), m_measure(std::move(measure))
    {
        m_watch.setInterval(10);
        QObject::connect(&m_watch, &QTimer::timeout, [this] { answer(); });
    }

    // The longest an action may take to end, its work included.
    void setSettleLimit(int ms) { m_settleLimitMs = ms; }
    // Where the files a save dialog is answered with go (by default, the
    // folder it proposes).
    void setSaveFolder(const QString &folder) { m_saveFolder = folder; }

    void run()
    {
        LinkCatcher links;
        m_watch.start();
        // What the window shows first (the entries that are checked to show
        // a section), then what opens over it (every other entry).
        walkMenus(true);
        walkMenus(false);
        m_watch.stop();
    }

    // What the walk could not do, one line each.
    const QStringList &problems() const { return m_problems; }
    // How many actions it did.
    int actions() const { return m_actions; }
    // The files it answered save dialogs with, in order.
    const QStringList &savedFiles() const { return m_saved; }

private:
    static constexpr int kDeepest = 2; // windows opened from windows opened by the main window

    // The entries of the menu bar's menus that show a section of the window
    // (`checkable`) or the others, each followed by a walk over the window.
    void walkMenus(bool checkable)
    {
        QMenuBar *bar = m_window.menuBar();
        for (QAction *top : bar->actions()) {
            QMenu *menu = top->menu();
            if (!menu)
                continue;
            for (QAction *entry : menu->actions()) {
                if (entry->isSeparator() || entry->menu() || !entry->isVisible() || !entry->isEnabled()
                    || entry->menuRole() == QAction::QuitRole || entry->isCheckable() != checkable)
                    continue;
                const QString name = shownText(top->text()) + QStringLiteral(" › ") + shownText(entry->text());
                const QPoint title = bar->actionGeometry(top).center();
                const QString text = shownText(entry->text());
                const auto open = [this, bar, title, text] {
                    return chooseMenuEntry([&] { return click(bar, title); }, text);
                };
                act(name, open, 0);
                // What the entry shows in the window (a section) is walked there.
                walkSurface(QStringLiteral("window"), [this](bool) -> QWidget * { return &m_window; }, 0);
            }
        }
    }

    // One control of a window: a button, or a list's first row menu.
    struct Control {
        QString name;
        QPointer<QAbstractButton> button;
        QPointer<QAbstractItemView> list;
    };

    // The windows shown now, other than those the walk answers.
    static QList<QPointer<QWidget>> shownWindows()
    {
        QList<QPointer<QWidget>> out;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || qobject_cast<QMenu *>(w) || qobject_cast<QFileDialog *>(w)
                || qobject_cast<QMessageBox *>(w) || qobject_cast<QProgressDialog *>(w))
                continue;
            const Qt::WindowType type = w->windowType();
            if (type == Qt::ToolTip || type == Qt::Popup || type == Qt::Desktop || type == Qt::SplashScreen)
                continue;
            out.append(w);
        }
        return out;
    }

    static QString labelOf(const QWidget *w)
    {
        if (const auto *b = qobject_cast<const QAbstractButton *>(w); b && !shownText(b->text()).isEmpty())
            return shownText(b->text());
        if (!w->accessibleName().isEmpty())
            return w->accessibleName();
        if (!w->toolTip().isEmpty())
            return w->toolTip();
        if (!w->objectName().isEmpty())
            return w->objectName();
        return QString::fromLatin1(w->metaObject()->className());
    }

    // What shows now, for a problem's line.
    static QString stateNow()
    {
        QStringList shown;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                shown << windowName(w);
        const auto name = [](const QWidget *w) { return w ? windowName(w) : QStringLiteral("none"); };
        return QStringLiteral(" (showing %1; active %2, modal %3, popup %4)")
            .arg(shown.join(QStringLiteral(", ")), name(QApplication::activeWindow()),
                 name(QApplication::activeModalWidget()), name(QApplication::activePopupWidget()));
    }

    static QString windowName(const QWidget *w)
    {
        return QString::fromLatin1(w->metaObject()->className())
               + (w->windowTitle().isEmpty() ? QString() : QStringLiteral(" \"") + w->windowTitle() + u'"');
    }

    // The buttons and lists that show in `root`'s window, top to bottom, left to right.
    static std::vector<Control> controlsOf(QWidget *root, const QString &prefix)
    {
        std::vector<std::pair<QPoint, Control>> found;
        QWidget *window = root->window();
        for (QAbstractButton *b : root->findChildren<QAbstractButton *>())
            if (b->window() == window && b->isVisible() && b->isEnabled())
                found.push_back({b->mapTo(window, QPoint()), Control{labelOf(b), b, {}}});
        for (QAbstractItemView *v : root->findChildren<QAbstractItemView *>())
            if (v->window() == window && v->isVisible() && v->model() && v->model()->rowCount() > 0
                && v->contextMenuPolicy() == Qt::CustomContextMenu)
                found.push_back({v->mapTo(window, QPoint()), Control{labelOf(v) + QStringLiteral(" row"), {}, v}});
        std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
            return a.first.y() != b.first.y() ? a.first.y() < b.first.y() : a.first.x() < b.first.x();
        });
        std::vector<Control> out;
        QHash<QString, int> seen;
        for (auto &[at, c] : found) {
            const int n = ++seen[c.name];
            c.name = prefix + QStringLiteral(" › ") + c.name + (n > 1 ? QStringLiteral(" #%1").arg(n) : QString());
            out.push_back(std::move(c));
        }
        return out;
    }

    // Does `open` as an action named `name`: measured, answered and waited
    // for; the windows it opened are walked at `level` + 1, then closed.
    // False when it could not be done; with `quiet` that is no problem.
    bool act(const QString &name, const std::function<bool()> &open, int level, bool quiet = false)
    {
        const QList<QPointer<QWidget>> before = shownWindows();
        bool done = false;
        ++m_actions;
        m_measure(name, [&] {
            done = open();
            settle(name);
        });
        if (!done && !quiet)
            m_problems << name + QStringLiteral(": could not be done") + stateNow();
        QList<QPointer<QWidget>> opened;
        for (const QPointer<QWidget> &w : shownWindows())
            if (!before.contains(w))
                opened.append(w);
        for (const QPointer<QWidget> &w : opened) {
            if (!w)
                continue;
            const QString kind = windowName(w);
            // The window the walk is in: opened again when an action closed it.
            auto current = std::make_shared<QPointer<QWidget>>(w);
            if (level + 1 <= kDeepest && !m_walkedWindows.contains(kind)) {
                m_walkedWindows.insert(kind);
                walkSurface(kind, [this, current, open, kind](bool again) -> QWidget * {
                    if (*current && (*current)->isVisible())
                        return *current;
                    if (!again)
                        return nullptr;
                    // The same action, not measured twice.
                    const QList<QPointer<QWidget>> was = shownWindows();
                    if (!open())
                        return nullptr;
                    settle(kind);
                    for (const QPointer<QWidget> &now : shownWindows())
                        if (now && !was.contains(now) && windowName(now) == kind)
                            *current = now;
                    return *current && (*current)->isVisible() ? current->data() : nullptr;
                }, level + 1);
            }
            closeWindow(*current);
            closeWindow(w);
        }
        return done;
    }

    // Each control of a window not done yet, as the window shows it after
    // the one before (an action may show others): a button is clicked (the
    // entries of its menu chosen one by one), a list's first row menu opened
    // and each of its entries chosen. `window(again)` gives the window while
    // it shows; when an action closed it, null, or with `again` the window
    // opened anew.
    void walkSurface(const QString &prefix, const std::function<QWidget *(bool again)> &window, int level)
    {
        constexpr int kMostControls = 200; // of one window: labels that count something never end the walk
        QStringList listed; // the controls the window showed last
        for (int walked = 0; walked < kMostControls; ++walked) {
            QWidget *surface = window(false);
            if (!surface) {
                if (std::all_of(listed.begin(), listed.end(), [&](const QString &n) { return m_done.contains(n); }))
                    return;
                surface = window(true);
            }
            if (!surface) {
                m_problems << prefix + QStringLiteral(": did not open again") + stateNow();
                return;
            }
            const std::vector<Control> now = controlsOf(surface, prefix);
            listed.clear();
            for (const Control &c : now)
                listed << c.name;
            const auto next = std::find_if(now.begin(), now.end(), [&](const Control &c) { return !m_done.contains(c.name); });
            if (next == now.end())
                return;
            const Control c = *next;
            m_done.insert(c.name);
            if (c.list) {
                walkRowMenu(c, level);
            } else if (QMenu *menu = menuOf(c.button)) {
                for (QAction *entry : menu->actions()) {
                    if (entry->isSeparator() || !entry->isVisible() || !entry->isEnabled())
                        continue;
                    QPointer<QAbstractButton> button = c.button;
                    const QString text = shownText(entry->text());
                    act(c.name + QStringLiteral(" › ") + text,
                        [this, button, text] { return button && chooseMenuEntry([&] { return click(button); }, text); },
                        level);
                }
            } else {
                QPointer<QAbstractButton> button = c.button;
                act(c.name, [button] { return button && clickButton(button); }, level);
            }
        }
    }

    static QMenu *menuOf(QAbstractButton *button)
    {
        if (auto *tool = qobject_cast<QToolButton *>(button); tool && tool->menu())
            return tool->menu();
        if (auto *push = qobject_cast<QPushButton *>(button); push && push->menu())
            return push->menu();
        return nullptr;
    }

    // Scrolls each scroll area around `widget` until `rect` of it shows, as
    // the user scrolls to what they click.
    static void scrollTo(QWidget *widget, QRect rect)
    {
        for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
            auto *area = qobject_cast<QScrollArea *>(w);
            if (!area || !area->widget() || !area->widget()->isAncestorOf(widget))
                continue;
            const QPoint centre = widget->mapTo(area->widget(), rect.center());
            area->ensureVisible(centre.x(), centre.y(), rect.width() / 2 + 1, rect.height() / 2 + 1);
        }
    }

    static bool clickButton(QAbstractButton *button)
    {
        scrollTo(button, button->rect());
        if (auto *box = qobject_cast<QCheckBox *>(button))
            return click(box);
        return click(button);
    }

    // The current row, else the first that has a context menu (a section's
    // title has none): the menu opened (an action), then each of its entries
    // chosen (one action each). A row's menu makes its row current: the
    // current one keeps what the window shows.
    void walkRowMenu(const Control &c, int level)
    {
        QPointer<QAbstractItemView> list = c.list;
        QStringList entries;
        int row = -1;
        std::vector<int> rows;
        if (list->currentIndex().isValid())
            rows.push_back(list->currentIndex().row());
        for (int r = 0; r < std::min(3, list->model()->rowCount()); ++r)
            rows.push_back(r);
        for (int r : rows) {
            if (!list || !entries.isEmpty())
                break;
            const QModelIndex index = list->model()->index(r, 0);
            list->scrollTo(index);
            const QPoint at = list->visualRect(index).center();
            if (act(c.name + QStringLiteral(" menu"), [this, list, at, &entries] {
                    return list && chooseMenuEntry([&] { return rightClick(list->viewport(), at); }, QString(), &entries);
                }, level, true))
                row = r;
        }
        if (row < 0)
            m_problems << c.name + QStringLiteral(": no row of it opened a menu");
        for (const QString &entry : entries) {
            act(c.name + QStringLiteral(" › ") + entry, [this, list, row, entry] {
                if (!list || row >= list->model()->rowCount())
                    return false;
                const QModelIndex index = list->model()->index(row, 0);
                list->scrollTo(index);
                const QPoint at = list->visualRect(index).center();
                return chooseMenuEntry([&] { return rightClick(list->viewport(), at); }, entry);
            }, level);
        }
    }

    static bool rightClick(QWidget *widget, QPoint pos)
    {
        if (!widget->isVisible())
            return false;
        scrollTo(widget, QRect(pos, QSize(1, 1)));
        QWindow *window = widget->window()->windowHandle();
        QTest::mouseClick(window, Qt::RightButton, {}, window->mapFromGlobal(widget->mapToGlobal(pos)));
        return true;
    }

    // Runs `open`, which opens a menu, and chooses `entry` in it with the
    // mouse; with an empty `entry` only reads its entries into `entries` and
    // closes it with Escape (true when a menu opened).
    bool chooseMenuEntry(const std::function<bool()> &open, const QString &entry, QStringList *entries = nullptr)
    {
        m_menuExpected = true;
        bool result = false;
        if (!entries) {
            result = chooseInMenuOpenedBy(open, entry);
        } else {
            // A row without a menu (a section's title) opens none.
            result = withMenuOpenedBy(
                open,
                [&](QMenu *menu) {
                    for (QAction *a : menu->actions())
                        if (!a->isSeparator() && a->isVisible() && a->isEnabled() && !a->menu())
                            entries->append(shownText(a->text()));
                    QTest::keyClick(menu, Qt::Key_Escape);
                },
                1000);
        }
        m_menuExpected = false;
        return result;
    }

    // Waits until the work the action started has ended and the window has
    // had a moment to itself.
    void settle(const QString &name)
    {
        QElapsedTimer t;
        t.start();
        int quiet = 0;
        while (quiet < 3) {
            const bool busy = !JobProgressDialog::running().isEmpty()
                              || QThreadPool::globalInstance()->activeThreadCount() > 0 || m_fileDialog;
            QTest::qWait(busy ? 10 : 30);
            quiet = busy ? 0 : quiet + 1;
            if (t.elapsed() > m_settleLimitMs) {
                m_problems << name + QStringLiteral(": its work did not end");
                return;
            }
        }
    }

    // From the timer: answers the file dialog, question or alert the action opened.
    void answer()
    {
        if (m_closing)
            return;
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            dialog && dialog->isVisible()) {
            answerFileDialog(dialog);
            return;
        }
        m_fileDialog = nullptr;
        if (!m_menuExpected)
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                QTest::keyClick(menu, Qt::Key_Escape);
                return;
            }
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible())
                continue;
            QAbstractButton *choice = box->defaultButton();
            if (!choice || box->buttonRole(choice) == QMessageBox::DestructiveRole)
                choice = box->escapeButton();
            if (!choice && !box->buttons().isEmpty())
                choice = box->buttons().front();
            if (choice)
                QTest::mouseClick(choice, Qt::LeftButton);
            return;
        }
    }

    // A key a tick: a save dialog's file name typed over the proposed one,
    // then Return (again, while a completion list takes the first); Escape
    // for an open dialog.
    void answerFileDialog(QFileDialog *dialog)
    {
        if (dialog != m_fileDialog) {
            m_fileDialog = dialog;
            m_typed.clear();
            const QString proposed = QFileInfo(dialog->selectedFiles().value(0)).suffix();
            const bool inFolder = m_saveFolder.isEmpty()
                                  || dialog->directory().canonicalPath() == QDir(m_saveFolder).canonicalPath();
            m_toType = (inFolder ? QString() : m_saveFolder + u'/') + QStringLiteral("walk%1").arg(++m_files)
                       + (proposed.isEmpty() ? QString() : u'.' + proposed);
            if (dialog->acceptMode() == QFileDialog::AcceptSave)
                m_saved << QDir(dialog->directory()).absoluteFilePath(m_toType);
            QApplication::setActiveWindow(dialog);
        }
        QWindow *window = dialog->windowHandle();
        if (dialog->acceptMode() != QFileDialog::AcceptSave) {
            QTest::keyClick(window, Qt::Key_Escape);
        } else if (m_typed.isNull()) {
            m_typed = QStringLiteral("");
            QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        } else if (m_typed.size() < m_toType.size()) {
            const QChar c = m_toType[m_typed.size()];
            m_typed += c;
            QTest::keyClick(window, c.toLatin1());
        } else {
            QTest::keyClick(window, Qt::Key_Return);
        }
    }

    // Closes a window the walk opened: Escape (Discard when a sheet asks), or
    // its window's close.
    void closeWindow(QWidget *w)
    {
        if (!w || !w->isVisible())
            return;
        QPointer<QWidget> open(w);
        m_closing = true;
        bool gone = false;
        if (auto *dialog = qobject_cast<QDialog *>(w)) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            gone = QTest::qWaitFor([&] {
                if (!open || !open->isVisible())
                    return true;
                discard(open);
                return false;
            }, 1000);
        }
        if (!gone && open && open->isVisible())
            open->close();
        if (!QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 2000))
            m_problems << windowName(w) + QStringLiteral(": did not close");
        m_closing = false;
        settle(QStringLiteral("closing ") + (open ? windowName(open) : QString()));
    }

    // Clicks Discard in a question over `w`, when one shows.
    static void discard(QWidget *w)
    {
        for (QMessageBox *box : w->findChildren<QMessageBox *>()) {
            if (!box->isVisible())
                continue;
            for (QAbstractButton *b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::DestructiveRole) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    return;
                }
        }
    }

    QMainWindow &m_window;
    Measure m_measure;
    QTimer m_watch;
    int m_settleLimitMs = 600'000;
    QString m_saveFolder;
    bool m_menuExpected = false;
    bool m_closing = false;
    QPointer<QFileDialog> m_fileDialog;
    QString m_typed;
    QString m_toType;
    int m_files = 0;
    int m_actions = 0;
    QSet<QString> m_done;
    QSet<QString> m_walkedWindows;
    QStringList m_problems;
    QStringList m_saved;
};

} // namespace dulvo::test
