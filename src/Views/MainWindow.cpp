#include "Views/MainWindow.h"

#include "Platform/DefaultsStore.h"
#include "Services/Settings/AppSettings.h"
#include "Views/Components/Behaviours/FileDialogs.h"
#include "Views/Components/Fields/SegmentedPicker.h"
#include "Views/Components/Sheets/JobProgressDialog.h"
#include "Views/ContentView.h"
#include "Views/DetailTabs.h"
#include "Views/StoreProblemView.h"

#include <QCloseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>

namespace dulvo {

namespace {

// The window background laid over the content while it fades in; it follows
// its parent's size and lets every click through.
class FadeCover : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal coverOpacity READ coverOpacity WRITE setCoverOpacity)
public:
    explicit FadeCover(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("contentFadeCover"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        parent->installEventFilter(this);
    }
    qreal coverOpacity() const { return m_opacity; }
    void setCoverOpacity(qreal opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(QRect(QPoint(), static_cast<QResizeEvent *>(event)->size()));
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setOpacity(m_opacity);
        p.fillRect(rect(), palette().color(QPalette::Window));
    }

private:
    qreal m_opacity = 1.0;
};

} // namespace

MainWindow::MainWindow(AppState &appState, AppSettings &settings, ErrorReporter &errors,
                       UpdateController *updates, CompanionSyncController *companionSync,
                       QWidget *parent)
    : QMainWindow(parent), m_appState(appState), m_settings(settings), m_errors(errors),
      m_updates(updates), m_companionSync(companionSync), m_root(new QStackedWidget(this))
{
    setWindowTitle(QGuiApplication::applicationDisplayName());
    // Only the window background until the store is ready; the splash shows the progress.
    m_root->addWidget(new QWidget(m_root));
    setCentralWidget(m_root);
    // An explicit minimum: the content's own minimum never overrides it.
    setMinimumSize(minimumWindowSize());
    placeOnScreen();
    restorePlacement();
}

QSize MainWindow::minimumWindowSize()
{
    // A title bar and thin borders come off 853×480.
    return QSize(840, 450);
}

QRect MainWindow::frameFor(const QRect &available, int preferredWidth)
{
    const int width = std::max(available.width() / 2, std::min(preferredWidth, available.width()));
    const int height = available.height();
    const int x = available.left() + (available.width() - width) / 2;
    return QRect(x, available.top(), width, height);
}

int MainWindow::preferredWidth()
{
    SegmentedPicker probe;
    QStringList titles;
    for (DetailTab tab : detailTabDisplayOrder())
        titles << dulvo::title(tab);
    probe.setTitles(titles);
    return kSidebarShare + probe.titlesWidth() + 24 + 32; // sidebar, titles, margins, slack
}

StoreProblemView *MainWindow::storeProblemView() const { return m_problem; }

StoreProblemView *MainWindow::showStoreProblem(const QString &reason, const QString &path)
{
    if (m_content)
        return nullptr;
    if (!m_problem) {
        m_problem = new StoreProblemView(m_root);
        m_root->addWidget(m_problem);
    }
    m_problem->setProblem(reason, path);
    m_problem->setRetrying(false);
    m_root->setCurrentWidget(m_problem);
    return m_problem;
}

void MainWindow::showContent(ModelContainer &container, const ContentView::Parts &parts)
{
    if (m_content)
        return;
    if (m_problem)
        m_problem->deleteLater();
    m_content = new ContentView(container, m_appState, m_settings, m_errors, m_updates,
                                m_companionSync, parts, m_root);
    if (m_restoredSidebarWidth > 0)
        m_content->setSidebarWidth(m_restoredSidebarWidth);
    m_root->addWidget(m_content);
    m_root->setCurrentWidget(m_content);
    // Its open and save dialogs are made while it is idle, not on a click.
    FileDialogs::keepOneReady(this);
    // The content fades in from the window background: a cover of the
    // background's colour over it grows transparent. Drawing the content
    // through an opacity effect would copy the whole of it to a new
    // picture on every step of the fade.
    auto *cover = new FadeCover(m_root);
    cover->setGeometry(m_root->rect());
    cover->show();
    cover->raise();
    auto *fade = new QPropertyAnimation(cover, "coverOpacity", cover);
    fade->setDuration(250);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, cover, &QObject::deleteLater);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void MainWindow::restorePlacement()
{
    const std::optional<WindowPlacement> kept = WindowPlacement::load(m_settings.defaults());
    if (!kept)
        return;
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    if (!kept->fits(areas))
        return;
    m_sized = true;
    // The frame's corner: move() places a window's frame.
    move(kept->frame.topLeft());
    resize(kept->size.expandedTo(minimumSize()));
    if (kept->maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    m_restoredSidebarWidth = kept->sidebarWidth;
}

void MainWindow::requestQuit()
{
    JobProgressDialog::quitOnceStopped(this, m_quit ? m_quit : std::function<void()>([this] { close(); }), m_ending);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!JobProgressDialog::running().isEmpty()) {
        event->ignore();
        requestQuit();
        return;
    }
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    // A maximized window is kept with the place it returns to.
    const QRect inner = isMaximized() ? normalGeometry() : geometry();
    const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    WindowPlacement placement;
    placement.frame = inner.marginsAdded(frame);
    placement.size = inner.size();
    placement.maximized = isMaximized();
    placement.sidebarWidth = m_content ? m_content->sidebarWidth() : m_restoredSidebarWidth;
    placement.store(m_settings.defaults());
}

void MainWindow::placeOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    m_sized = true;
    const QRect target = frameFor(screen->availableGeometry(), preferredWidth());
    // The target is the whole frame; the title bar the window manager adds is
    // not known before the window is mapped, so the style's guess comes off.
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    resize(target.width(), std::max(minimumHeight(), target.height() - titleBar));
    move(target.topLeft());
}

} // namespace dulvo

#include "MainWindow.moc"
