#include "Views/Dashboard/DashboardView.h"

#include "Models/BackgroundStoreRead.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Platform/IconProvider.h"
#include "Platform/WallClockWatcher.h"
#include "Views/Dashboard/DashboardBlocks.h"
#include "Views/Dashboard/DashboardCardContent.h"
#include "Views/Dashboard/DashboardWidgets.h"
#include "Views/Components/Lists/UnavailableView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace dulvo {

namespace {

constexpr int kPageMaxWidth = 1120;
constexpr int kPadding = 20;
constexpr int kSpacing = 16;

void clearLayout(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0))
        delete item; // the widget itself stays; only the layout's hold on it goes
}

std::vector<DashboardWidget> widgetsOf(const QVBoxLayout *layout, const std::map<DashboardWidget, QWidget *> &frames)
{
    std::vector<DashboardWidget> out;
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget *w = layout->itemAt(i)->widget())
            for (const auto &[widget, frame] : frames)
                if (frame == w)
                    out.push_back(widget);
    return out;
}

} // namespace

DashboardView::DashboardView(ModelContext &ctx, DefaultsStore &defaults, QWidget *parent)
    : VehicleTabPage(parent), m_ctx(ctx), m_defaults(defaults)
{
    // One recompute after a burst of changes, once the event loop comes round.
    m_recomputeTimer.setSingleShot(true);
    m_recomputeTimer.setInterval(0);
    connect(&m_recomputeTimer, &QTimer::timeout, this, &DashboardView::recompute);
    m_clockTimer.setSingleShot(true);
    m_clockTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_clockTimer, &QTimer::timeout, this, &DashboardView::clockMayHaveTurned);
    // The timer counts on the monotonic clock; a resume or a change of the
    // wall clock or the time zone makes the figures be worked out again.
    connect(&WallClockWatcher::instance(), &WallClockWatcher::jumped, this, &DashboardView::clockJumped);

    buildPage();
    arrange();
    refreshMenu();

    m_read = new BackgroundStoreRead(m_ctx, this);
    // Each write is looked at alone: whether it concerns the vehicle shown.
    connect(&m_ctx, &ModelContext::fieldWritten, this, [this](Record *record) { noteWrite(record); });
    connect(&m_ctx, &ModelContext::collectionChanged, this, [this](Record *owner) { noteWrite(owner); });
    // What another connection wrote may be the vehicle's: its figures are read again.
    connect(&m_ctx, &ModelContext::takenIn, this, [this] { m_inputsChanged = true; });
    connect(&m_ctx, &ModelContext::changed, this, &DashboardView::recordsMayHaveChanged);
    connect(&m_defaults, &DefaultsStore::valueChanged, this, [this](const QString &key) {
        if (key == kDashboardSectionLayoutKey) {
            arrange();
            refreshMenu();
        }
    });
    setVehicle(nullptr);
}

void DashboardView::buildPage()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_loadingView = new UnavailableView(tr("Loading\u2026"), QStringLiteral("clock"), this);
    m_loadingView->hide();
    root->addWidget(m_loadingView);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    root->addWidget(m_scroll);

    auto *outer = new QWidget(m_scroll);
    auto *centring = new QHBoxLayout(outer);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addStretch(1);
    m_page = new QWidget(outer);
    m_page->setMaximumWidth(kPageMaxWidth);
    m_page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centring->addWidget(m_page, 1000);
    centring->addStretch(1);
    m_scroll->setWidget(outer);

    auto *column = new QVBoxLayout(m_page);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kSpacing);

    // 1. The spending header.
    DashboardCardContent *spending = createSpendingHeaderContent();
    m_contents.push_back(spending);
    m_spendingCard = new DashboardCard(QStringLiteral("Spending"), QStringLiteral("chart.bar.fill"), spending, m_page);
    column->addWidget(m_spendingCard);

    // 2. The arrangement bar, its menu at the trailing edge.
    auto *bar = new QHBoxLayout;
    bar->addStretch(1);
    m_arrangeButton = new QToolButton(m_page);
    m_arrangeButton->setText(QStringLiteral("Arrange sections"));
    m_arrangeButton->setIcon(IconProvider::icon(QStringLiteral("rectangle.3.group")));
    m_arrangeButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_arrangeButton->setPopupMode(QToolButton::InstantPopup);
    m_arrangeButton->setAutoRaise(true);
    m_arrangeButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_arrangeMenu = new QMenu(m_arrangeButton);
    for (DashboardSectionLayout layout : allCases<DashboardSectionLayout>()) {
        QAction *action = m_arrangeMenu->addAction(menuTitle(layout));
        action->setData(int(layout));
        connect(action, &QAction::triggered, this, [this, layout] { chooseLayout(layout); });
    }
    m_arrangeButton->setMenu(m_arrangeMenu);
    bar->addWidget(m_arrangeButton, 0, Qt::AlignVCenter);
    column->addLayout(bar);

    // 3. The two columns of widget cards, equal in width, aligned to the top.
    auto *columns = new QHBoxLayout;
    columns->setSpacing(kSpacing);
    m_left = new QVBoxLayout;
    m_right = new QVBoxLayout;
    for (QVBoxLayout *c : {m_left, m_right}) {
        c->setSpacing(kSpacing);
        columns->addLayout(c, 1);
    }
    column->addLayout(columns);
    for (DashboardWidget widget : allCases<DashboardWidget>()) {
        const DashboardWidgetCard frame = widgetCard(widget);
        auto *slot = new QWidget(m_page);
        slot->setMinimumHeight(frame.minimumHeight);
        slot->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
        auto *slotLayout = new QVBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        DashboardCardContent *content = createWidgetContent(widget);
        m_contents.push_back(content);
        auto *card = new DashboardCard(frame.title, frame.icon, content, slot);
        card->setObjectName(rawValue(widget));
        slotLayout->addWidget(card);
        slotLayout->addStretch(1);
        m_slots[widget] = slot;
        m_cards[widget] = card;
    }

    // 4. The recent activity.
    DashboardCardContent *recent = createRecentActivityContent();
    m_contents.push_back(recent);
    m_recentCard = new DashboardCard(QStringLiteral("Recent activity"), QStringLiteral("clock.arrow.circlepath"),
                                     recent, m_page);
    column->addWidget(m_recentCard);
    column->addStretch(1);
}

DashboardSectionLayout DashboardView::currentLayout() const { return storedDashboardLayout(m_defaults); }

void DashboardView::chooseLayout(DashboardSectionLayout layout)
{
    // The write announces itself through valueChanged, which rearranges every
    // dashboard; a failed write leaves the stored layout and the page as they were.
    storeDashboardLayout(m_defaults, layout);
}

void DashboardView::arrange()
{
    const DashboardColumns placed = columns(currentLayout());
    if (leftColumn() == std::vector<DashboardWidget>(placed.left.begin(), placed.left.end())
        && rightColumn() == std::vector<DashboardWidget>(placed.right.begin(), placed.right.end()))
        return;
    clearLayout(m_left);
    clearLayout(m_right);
    for (DashboardWidget w : placed.left)
        m_left->addWidget(m_slots.at(w));
    for (DashboardWidget w : placed.right)
        m_right->addWidget(m_slots.at(w));
    m_left->addStretch(1);
    m_right->addStretch(1);
}

void DashboardView::refreshMenu()
{
    const DashboardSectionLayout current = currentLayout();
    for (QAction *action : m_arrangeMenu->actions()) {
        const auto layout = DashboardSectionLayout(action->data().toInt());
        const QString symbol = layout == current ? QStringLiteral("checkmark") : menuIcon(layout);
        action->setProperty("symbol", symbol);
        action->setIcon(IconProvider::icon(symbol));
    }
}

std::vector<DashboardWidget> DashboardView::leftColumn() const { return widgetsOf(m_left, m_slots); }
std::vector<DashboardWidget> DashboardView::rightColumn() const { return widgetsOf(m_right, m_slots); }

DashboardCard *DashboardView::card(DashboardWidget widget) const { return m_cards.at(widget); }
QWidget *DashboardView::slot(DashboardWidget widget) const { return m_slots.at(widget); }

Vehicle *DashboardView::liveVehicle() const
{
    return m_vehicle && !m_vehicle->isDeleted() ? m_vehicle : nullptr;
}

void DashboardView::setVehicle(Vehicle *vehicle)
{
    const bool same = vehicle == m_vehicle && vehicle;
    m_vehicle = vehicle;
    if (same)
        return;
    m_read->cancel();
    m_hasContent = false;
    m_stale = true;
    m_scroll->setVisible(false);
    m_loadingView->setVisible(false);
    if (isVisible())
        recompute();
}

void DashboardView::showEvent(QShowEvent *event)
{
    VehicleTabPage::showEvent(event);
    // Catches up with what changed while the page was hidden, if anything did.
    if (isUpToDate())
        return;
    // A page that has shown nothing yet (the window's first screen, as it
    // fades in) starts when the event loop next comes round: the window is
    // put together in one turn of the loop and the figures asked for in the next.
    if (!m_hasContent)
        m_recomputeTimer.start();
    else
        recompute();
}

bool DashboardView::isLoading() const { return m_read->isReading(); }

bool DashboardView::isUpToDate() const
{
    if (m_stale || m_inputsChanged)
        return false;
    const Vehicle *v = liveVehicle();
    if (!v)
        return !m_hasContent;
    // Figures on their way were asked for after the last change.
    if (m_read->isReading())
        return true;
    return m_hasContent && m_content.isCurrentAt(Clock::now());
}

void DashboardView::noteWrite(const Record *record)
{
    if (!m_inputsChanged && m_vehicle && DashboardInputs::concerns(*record, *m_vehicle))
        m_inputsChanged = true;
}

void DashboardView::recordsMayHaveChanged()
{
    // Figures worked out from changes not saved then are worked out again
    // once those are saved or rolled back.
    if (m_fromUnsaved && !m_ctx.hasChanges())
        m_inputsChanged = true;
    // A hidden page compares when it is shown again.
    if (isVisible() && !isUpToDate())
        m_recomputeTimer.start();
}

void DashboardView::clockMayHaveTurned()
{
    // A timer may fire a little early; then it is set again for what is left.
    if (isVisible() && !isUpToDate())
        recompute();
    else
        scheduleClockCheck();
}

void DashboardView::clockJumped()
{
    // A new time zone moves every local day; a jump of the time alone is
    // caught by the content's own interval.
    if (m_zone != Clock::timeZone().id())
        m_stale = true;
    clockMayHaveTurned();
}

void DashboardView::scheduleClockCheck()
{
    // Until figures are shown there is nothing for the clock to turn: their
    // arrival sets the timer.
    if (!liveVehicle() || !m_hasContent) {
        m_clockTimer.stop();
        return;
    }
    const QDateTime now = Clock::now();
    const qint64 wait = now.msecsTo(m_content.inputs.changesAt);
    m_clockTimer.start(int(std::clamp<qint64>(wait, 0, std::numeric_limits<int>::max())));
}

void DashboardView::recompute()
{
    m_recomputeTimer.stop();
    m_stale = false;
    m_inputsChanged = false;
    Vehicle *v = liveVehicle();
    if (!v) {
        m_read->cancel();
        m_hasContent = false;
        m_scroll->setVisible(false);
        m_loadingView->setVisible(false);
        scheduleClockCheck();
        return;
    }
    m_zone = Clock::timeZone().id();
    if (m_ctx.hasChanges() || v->storeKey() <= 0) {
        // A unit of work under way: its changes are not in the store yet.
        m_read->cancel();
        showFigures(DashboardContent::compute(*v), *v);
        m_fromUnsaved = true;
        return;
    }
    if (!m_hasContent) {
        m_scroll->setVisible(false);
        m_loadingView->setVisible(true);
    }
    m_read->start<DashboardContent>(
        [key = v->storeKey()](ModelContext &snapshot) {
            for (const Vehicle *stored : snapshot.fetch<Vehicle>())
                if (stored->storeKey() == key)
                    return DashboardContent::compute(*stored);
            throw StoreError(QStringLiteral("The vehicle is no longer stored."));
        },
        [this, v](std::optional<DashboardContent> content) {
            if (v != liveVehicle())
                return;
            // The snapshot could not be read: worked out the ordinary way.
            showFigures(content ? std::move(*content) : DashboardContent::compute(*v), *v);
            m_fromUnsaved = false;
        });
}

void DashboardView::showFigures(DashboardContent content, Vehicle &vehicle)
{
    m_content = std::move(content);
    m_hasContent = true;
    m_fromUnsaved = false;
    m_loadingView->setVisible(false);
    m_scroll->setVisible(true);
    scheduleClockCheck();
    ++m_recomputes;
    for (DashboardCardContent *c : m_contents)
        c->showContent(m_content, vehicle);
}

} // namespace dulvo
