/*
 * Shows one section of a vehicle at a time and decides when a section's page is built and when it
 * holds the vehicle. A choice in the picker goes to AppState, whose change signal leads back to
 * showTab(); that method raises the section's page, takes the vehicle from the previous page and
 * hands it to the new one. Pages still to be made are worked off one per event-loop turn by
 * makeNextPage(). Two numberings meet here: slots and stack positions follow the DetailTab value,
 * while the picker follows displayOrder(). The companion sync status drives the re-sync button's
 * text and spinner.
 */
#include "Views/Vehicles/VehicleDetailView.h"

#include "Models/ModelContext.h"
#include "Platform/IconProvider.h"
#include "Services/Settings/AppState.h"
#include "Views/DetailTabs.h"
#include "Views/Components/Fields/SegmentedPicker.h"
#include "Views/Vehicles/VehicleBanner.h"
#include "Views/Vehicles/VehicleOverviewTab.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace dulvo {

namespace {

// The enum value is the index into m_slots and into the stack, so the DetailTab values must stay
// within 0 to 8. It is not the picker position, which comes from displayOrder().
std::size_t slotIndex(DetailTab tab) { return static_cast<std::size_t>(tab); }

// The label is the button's text and the help its tool tip; they differ where the short label
// leaves the section out, as in "Add Record" and "Add Compliance Record".
struct AddAction {
    QString label;
    QString help;
};

// The add form a section offers; none for dashboard, health and overview.
std::optional<AddAction> addActionFor(DetailTab tab, PlanningSubTab planning)
{
    // The switch has no default, so a compiler's switch warning can point out a section added to
    // the enum but not here.
    switch (tab) {
    case DetailTab::maintenance:
        return AddAction{QStringLiteral("Add Maintenance"), QStringLiteral("Add Maintenance")};
    case DetailTab::fuel:
        return AddAction{QStringLiteral("Add Fuel Entry"), QStringLiteral("Add Fuel Entry")};
    case DetailTab::inventory:
        return AddAction{QStringLiteral("Add Item"), QStringLiteral("Add Item")};
    case DetailTab::compliance:
        return AddAction{QStringLiteral("Add Record"), QStringLiteral("Add Compliance Record")};
    case DetailTab::diagnostics:
        return AddAction{QStringLiteral("Add Reading"), QStringLiteral("Add Diagnostic Reading")};
    case DetailTab::planning:
        if (planning == PlanningSubTab::todo)
            return AddAction{QStringLiteral("Add To-Do"), QStringLiteral("Add To-Do")};
        return AddAction{QStringLiteral("Add to Shopping List"),
                         QStringLiteral("Add to Shopping List")};
    case DetailTab::dashboard:
    case DetailTab::overview:
    case DetailTab::health:
        break;
    }
    // No value both hides the add button in updateAddButton() and makes performAddForCurrentTab()
    // do nothing.
    return std::nullopt;
}

// One frame of a small spinning progress indicator: a three-quarter arc.
QIcon spinnerFrame(int angle, const QColor &color, qreal dpr)
{
    // The frame is painted in device pixels: at a ratio of 2 the pixmap is 32 wide, the pen 4 and
    // the margin 5, which leaves a 22 pixel box for the arc. The margin is wider than half the
    // pen, so the round caps are not cut off.
    const int side = qRound(16 * dpr);
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 2 * dpr);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const qreal m = 2.5 * dpr;
    // QPainter counts angles in sixteenths of a degree and counter-clockwise, so the negated start
    // angle makes the arc turn clockwise as the angle grows.
    p.drawArc(QRectF(m, m, side - 2 * m, side - 2 * m), -angle * 16, 270 * 16);
    p.end();
    // Set only after painting; set earlier, it would make the painter scale the coordinates, which
    // already include the ratio, a second time.
    pm.setDevicePixelRatio(dpr);
    return QIcon(pm);
}

} // namespace

QWidget *VehicleDetailView::Slot::widget() const
{
    return page ? static_cast<QWidget *>(page.data()) : empty;
}

const std::array<DetailTab, 9> &VehicleDetailView::displayOrder()
{
    return detailTabDisplayOrder();
}

QString VehicleDetailView::sectionTitle(DetailTab tab) { return title(tab); }

VehicleDetailView::VehicleDetailView(ModelContext &context, AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    m_banner = new VehicleBanner(context, this);

    // The actions at the banner's trailing edge.
    auto *actions = new QWidget(m_banner);
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(6);
    m_resync = new QToolButton(actions);
    m_resync->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_resync->setAutoRaise(true);
    m_resync->setToolTip(QStringLiteral("Ask DULVO Companion to send the latest vehicle data"));
    m_add = new QToolButton(actions);
    m_add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_add->setAutoRaise(true);
    m_add->setIcon(IconProvider::icon(QStringLiteral("plus")));
    actionRow->addWidget(m_resync);
    actionRow->addWidget(m_add);
    // Hidden until setCompanionSyncAvailable() says that there is a service to ask.
    m_resync->setVisible(false);
    m_banner->setAccessoryWidget(actions);

    m_spinner = new QTimer(this);
    // With the 30 degree step of advanceSpinner(), one full turn takes 12 frames of 80 ms, a
    // little under a second.
    m_spinner->setInterval(80);
    connect(m_spinner, &QTimer::timeout, this, &VehicleDetailView::advanceSpinner);

    m_picker = new SegmentedPicker(this);
    m_picker->setAccessibleName(QStringLiteral("Section"));
    QStringList titles;
    QList<QIcon> icons;
    for (DetailTab tab : displayOrder()) {
        titles << sectionTitle(tab);
        icons << IconProvider::icon(icon(tab));
    }
    m_picker->setTitles(titles);
    // Too narrow for the nine titles, the picker shows the sections' icons.
    m_picker->setIcons(icons);
    // Together with the stretches of 1, 100 and 1 in the row below, this lets the picker take
    // nearly all the width until its titles fit; space beyond that goes to both sides and keeps it
    // centred.
    m_picker->setMaximumWidth(m_picker->titlesWidth());

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    QPalette dividerPalette = divider->palette();
    // A plain frame line is drawn in the WindowText colour, so a faint version of that colour in
    // the divider's own palette gives a thin line that suits the theme.
    QColor line = dividerPalette.color(QPalette::WindowText);
    line.setAlphaF(0.12);
    dividerPalette.setColor(QPalette::WindowText, line);
    divider->setPalette(dividerPalette);

    m_stack = new QStackedWidget(this);
    // The empty pages are added in slot order, so slot i sits at stack index i. installPage()
    // relies on this when it puts a page in place of an empty one.
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        m_slots[i].empty = new QWidget(m_stack);
        m_stack->addWidget(m_slots[i].empty);
    }

    auto *pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(12, 2, 12, 6);
    pickerRow->addStretch(1);
    pickerRow->addWidget(m_picker, 100);
    pickerRow->addStretch(1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_banner);
    column->addSpacing(6);
    column->addLayout(pickerRow);
    column->addWidget(divider);
    column->addWidget(m_stack, 1);

    // The click only changes the state; the view switches when AppState reports the change. A tab
    // chosen elsewhere takes the same path.
    connect(m_picker, &SegmentedPicker::activated, this, [this](int index) {
        m_state.setSelectedTab(displayOrder()[std::size_t(index)]);
    });
    connect(&m_state, &AppState::selectedTabChanged, this, &VehicleDetailView::showTab);
    connect(&m_state, &AppState::planningSubTabChanged, this, &VehicleDetailView::updateAddButton);
    connect(&m_state, &AppState::pendingAddTokenChanged, this,
            &VehicleDetailView::performAddForCurrentTab);
    connect(m_add, &QToolButton::clicked, this, &VehicleDetailView::performAddForCurrentTab);
    connect(m_resync, &QToolButton::clicked, this, &VehicleDetailView::companionResyncRequested);

    // Made when first shown, or in a turn of its own after the first screen.
    setTabPageMaker(DetailTab::overview, [ctx = &context] { return new VehicleOverviewTab(*ctx); });
    // The connections and the Overview maker are in place by now, so a start on Overview finds a
    // page to make.
    showTab(m_state.selectedTab());
    updateResyncButton();
}

VehicleDetailView::~VehicleDetailView() = default;

// Calling showTab() for the section already shown is what passes the new vehicle, or nullptr, on
// to its page.
void VehicleDetailView::setVehicle(Vehicle *vehicle)
{
    m_vehicle = vehicle;
    m_banner->setVehicle(vehicle);
    showTab(m_shown);
}

void VehicleDetailView::setTabPage(DetailTab tab, VehicleTabPage *page)
{
    Slot &slot = m_slots[slotIndex(tab)];
    // A maker still waiting is dropped, or it would later replace the page given here.
    slot.make = nullptr;
    if (slot.page == page)
        return;
    // Taking out the current widget makes the stack move to another one, so showTab() has to
    // select the shown section again afterwards.
    installPage(tab, page);
    showTab(m_shown);
}

void VehicleDetailView::setTabPageMaker(DetailTab tab, PageMaker make)
{
    // This comes before the maker is stored, because setTabPage() clears the slot's maker as well
    // as removing an earlier page.
    setTabPage(tab, nullptr);
    m_slots[slotIndex(tab)].make = std::move(make);
    if (tab == m_shown) {
        showTab(m_shown);
    } else if (!m_makingScheduled) {
        // The flag stands for one queued turn; several makers set in a row share it, since each
        // turn queues the next.
        m_makingScheduled = true;
        QTimer::singleShot(0, this, &VehicleDetailView::makeNextPage);
    }
}

void VehicleDetailView::makePage(DetailTab tab)
{
    Slot &slot = m_slots[slotIndex(tab)];
    if (!slot.make)
        return;
    // The maker is taken out of the slot before it runs. If making the page leads back here,
    // through tabPage() for instance, the slot has no maker left and no second page is made.
    const PageMaker make = std::exchange(slot.make, nullptr);
    installPage(tab, make());
}

// Makes at most one page, then queues itself again. With makers left for two hidden sections, the
// first turn makes one, the second the other, and a third finds none and ends the chain.
void VehicleDetailView::makeNextPage()
{
    m_makingScheduled = false;
    // The shown tab first, when it waited for the screen to be up.
    if (m_slots[slotIndex(m_shown)].make) {
        showTab(m_shown);
        // An empty maker means that showTab() has made the shown page, which is enough for this
        // turn.
        if (!m_slots[slotIndex(m_shown)].make) {
            m_makingScheduled = true;
            QTimer::singleShot(0, this, &VehicleDetailView::makeNextPage);
            return;
        }
    }
    for (DetailTab tab : displayOrder()) {
        if (!m_slots[slotIndex(tab)].make)
            continue;
        makePage(tab);
        m_makingScheduled = true;
        QTimer::singleShot(0, this, &VehicleDetailView::makeNextPage);
        return;
    }
}

// Swaps what the slot shows while keeping its stack index. The old widget leaves before the new
// one is inserted, so the positions of the other slots are the same afterwards. Callers that may
// replace the shown page must call showTab() next.
void VehicleDetailView::installPage(DetailTab tab, VehicleTabPage *page)
{
    Slot &slot = m_slots[slotIndex(tab)];
    if (slot.page) {
        // The old page lives on until the event loop deletes it; forgetting it here keeps
        // showTab() from calling it again.
        if (m_pageWithVehicle == slot.page)
            m_pageWithVehicle = nullptr;
        m_stack->removeWidget(slot.page);
        slot.page->deleteLater();
    } else {
        m_stack->removeWidget(slot.empty);
    }
    slot.page = page;
    m_stack->insertWidget(int(slotIndex(tab)), slot.widget());
    if (page)
        page->setVehicle(nullptr);
}

VehicleTabPage *VehicleDetailView::tabPage(DetailTab tab) const
{
    // The page is made on demand even through this const getter. The result is null for a section
    // with neither page nor maker.
    const_cast<VehicleDetailView *>(this)->makePage(tab);
    return m_slots[slotIndex(tab)].page;
}

void VehicleDetailView::showTab(DetailTab tab)
{
    m_shown = tab;
    // While the screen is being put together (not shown yet), the page is
    // made in a turn of its own, so that the first screen is not one long
    // stall; the screen shows it from its first paint.
    if (isVisible() || !window()->isVisible() || !m_slots[slotIndex(tab)].make)
        makePage(tab);
    else if (!m_makingScheduled) {
        m_makingScheduled = true;
        QTimer::singleShot(0, this, &VehicleDetailView::makeNextPage);
    }
    const auto &order = displayOrder();
    // The picker wants the position in display order, not the enum value used for the slot.
    m_picker->setCurrentIndex(int(std::find(order.begin(), order.end(), tab) - order.begin()));
    const Slot &slot = m_slots[slotIndex(tab)];
    m_stack->setCurrentWidget(slot.widget());

    // Only the visible page holds the vehicle.
    if (m_pageWithVehicle && m_pageWithVehicle != slot.page)
        m_pageWithVehicle->setVehicle(nullptr);
    if (slot.page)
        slot.page->setVehicle(m_vehicle);
    m_pageWithVehicle = slot.page;
    updateAddButton();
}

DetailTab VehicleDetailView::visibleTab() const { return m_shown; }

QStringList VehicleDetailView::sectionTitles() const { return m_picker->titles(); }

void VehicleDetailView::updateAddButton()
{
    const auto action = addActionFor(m_shown, m_state.planningSubTab());
    m_add->setVisible(action.has_value());
    m_add->setText(action ? action->label : QString());
    m_add->setToolTip(action ? action->help : QString());
}

QString VehicleDetailView::addButtonText() const
{
    // isVisibleTo() tells whether the button would show if this view did, so the answer is right
    // even before the view is on screen.
    return m_add->isVisibleTo(const_cast<VehicleDetailView *>(this)) ? m_add->text() : QString();
}

QString VehicleDetailView::addButtonToolTip() const
{
    return m_add->isVisibleTo(const_cast<VehicleDetailView *>(this)) ? m_add->toolTip() : QString();
}

void VehicleDetailView::performAddForCurrentTab()
{
    // Only while a vehicle is on screen; New Record given with none opens
    // nothing, now or later.
    if (!m_vehicle || !isVisible())
        return;
    if (!addActionFor(m_shown, m_state.planningSubTab()))
        return;
    if (VehicleTabPage *page = m_slots[slotIndex(m_shown)].page)
        page->openAddForm();
}

void VehicleDetailView::setCompanionSyncStatus(const CompanionSyncStatus &status)
{
    m_syncStatus = status;
    updateResyncButton();
}

bool VehicleDetailView::isCompanionSyncWaiting() const
{
    return m_syncStatus.state == CompanionSyncState::waiting || m_syncStatus.state == CompanionSyncState::stillWaiting;
}

void VehicleDetailView::updateResyncButton()
{
    if (isCompanionSyncWaiting()) {
        m_resync->setText(QStringLiteral("I need a sec"));
        // A further waiting status while the spinner runs leaves its angle alone, so the turning
        // does not jump.
        if (!m_spinner->isActive()) {
            m_spinnerAngle = 0;
            // Draws the first frame at once, at 30 degrees, instead of leaving the old icon for
            // the first 80 ms.
            advanceSpinner();
            m_spinner->start();
        }
    } else {
        // The timer stops before the icon is set, as a later tick would paint a spinner frame over
        // it.
        m_spinner->stop();
        m_resync->setText(QStringLiteral("Re-sync"));
        m_resync->setIcon(IconProvider::icon(QStringLiteral("arrow.triangle.2.circlepath")));
    }
}

void VehicleDetailView::advanceSpinner()
{
    // The angle wraps at a full turn: 330 is followed by 0.
    m_spinnerAngle = (m_spinnerAngle + 30) % 360;
    m_resync->setIcon(spinnerFrame(m_spinnerAngle, palette().color(QPalette::WindowText),
                                   devicePixelRatioF()));
}

QString VehicleDetailView::resyncButtonText() const { return m_resync->text(); }

void VehicleDetailView::setCompanionSyncAvailable(bool available) { m_resync->setVisible(available); }

} // namespace dulvo
