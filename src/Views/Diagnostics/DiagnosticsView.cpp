/*
 * Runs the diagnostics page: a row of mode buttons above a scroll area that shows either a diagram
 * panel with the log of recent readings, or the OBD page. A new vehicle, a mode change, a deletion
 * and the context's changed signal all lead to refresh(), which reads the vehicle's records again,
 * fills the widgets and lays out the columns. Clicks on measuring points and list entries open a
 * sheet, but not while m_sheet still holds one. Deletions first pass through a question held in
 * m_confirmation.
 */
#include "Views/Diagnostics/DiagnosticsView.h"

#include "Models/EnumLabels.h"
#include "Models/ModelContext.h"
#include "Platform/IconProvider.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Diagnostics/DiagnosticsService.h"
#include "Views/Components/Lists/RecordActions.h"
#include "Views/Diagnostics/DiagnosticReadingForm.h"
#include "Views/Diagnostics/ObdSessionDetail.h"
#include "Views/Diagnostics/ObdSnapshotForm.h"
#include "Views/Diagnostics/ObdTab.h"
#include "Views/Diagnostics/RecentReadingsPanel.h"
#include "Views/Diagnostics/DiagnosticPanels.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace dulvo {

DiagnosticsView::DiagnosticsView(ModelContext &ctx, ErrorReporter &errors, QWidget *parent)
    : VehicleTabPage(parent), m_ctx(ctx), m_errors(errors)
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto *header = new QWidget(this);
    auto *hh = new QHBoxLayout(header);
    hh->setContentsMargins(16, 10, 16, 10);
    auto *picker = new QWidget(header);
    picker->setMaximumWidth(520);
    picker->setAccessibleName(QStringLiteral("Diagnostics"));
    auto *ph = new QHBoxLayout(picker);
    ph->setContentsMargins(0, 0, 0, 0);
    ph->setSpacing(0);
    m_modes = new QButtonGroup(this);
    for (DiagnosticsMode mode : allDiagnosticsModes()) {
        auto *b = new QPushButton(IconProvider::icon(icon(mode)), label(mode), picker);
        b->setCheckable(true);
        b->setChecked(mode == m_mode);
        // The group id is the mode's enum value; the idClicked handler and modeButton() rely on
        // that.
        m_modes->addButton(b, int(mode));
        ph->addWidget(b);
    }
    hh->addWidget(picker);
    hh->addStretch();
    v->addWidget(header);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    v->addWidget(line);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // With the bar shown at all times, the viewport's width does not depend on the height of the
    // content. layoutColumns() works from that width and sets heights, so a bar that came and went
    // could change the layout it had just caused.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_content = new QStackedWidget(m_scroll);
    m_scroll->setWidget(m_content);
    v->addWidget(m_scroll, 1);

    m_measuring = new QWidget(m_content);
    auto *row = m_measuringRow = new QBoxLayout(QBoxLayout::LeftToRight, m_measuring);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(18);
    m_panels = new QStackedWidget(m_measuring);
    m_tires = new TirePanel(m_panels);
    m_ac = new ACPanel(m_panels);
    m_lamps = new LampPanel(m_panels);
    m_battery = new BatteryPanel(m_panels);
    // A braced list in a for loop needs one element type, hence the casts to a common base class.
    for (QWidget *w : {static_cast<QWidget *>(m_tires), static_cast<QWidget *>(m_ac),
                       static_cast<QWidget *>(m_lamps), static_cast<QWidget *>(m_battery)})
        m_panels->addWidget(w);
    m_recent = new RecentReadingsPanel(m_measuring);
    row->addWidget(m_panels, 0, Qt::AlignTop | Qt::AlignLeft);
    row->addWidget(m_recent, 0, Qt::AlignTop | Qt::AlignLeft);
    row->addStretch(1);
    m_content->addWidget(m_measuring);

    m_obdPage = new QWidget(m_content);
    auto *obdLayout = new QVBoxLayout(m_obdPage);
    obdLayout->setContentsMargins(16, 16, 16, 16);
    m_obd = new ObdTab(m_obdPage);
    obdLayout->addWidget(m_obd, 0, Qt::AlignTop | Qt::AlignLeft);
    obdLayout->addStretch();
    m_content->addWidget(m_obdPage);

    connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) { setMode(DiagnosticsMode(id)); });
    // A click on a measuring point starts a new reading, so the form gets a null reading. The edit
    // request of the log passes the existing one.
    for (DiagramPanel *p : {static_cast<DiagramPanel *>(m_tires), static_cast<DiagramPanel *>(m_ac),
                            static_cast<DiagramPanel *>(m_lamps), static_cast<DiagramPanel *>(m_battery)})
        connect(p, &DiagramPanel::componentSelected, this,
                [this](DiagnosticComponent c) { openReadingForm(c, nullptr); });
    connect(m_recent, &RecentReadingsPanel::editRequested, this,
            [this](DiagnosticReading *r) { openReadingForm(r->component(), r); });
    connect(m_recent, &RecentReadingsPanel::deleteRequested, this, &DiagnosticsView::requestDeleteReading);
    connect(m_obd, &ObdTab::addRequested, this, &DiagnosticsView::openSnapshotForm);
    connect(m_obd, &ObdTab::sessionSelected, this, &DiagnosticsView::openSessionDetail);
    connect(m_obd, &ObdTab::deleteRequested, this, &DiagnosticsView::requestDeleteSession);
    connect(&m_ctx, &ModelContext::changed, this, &DiagnosticsView::scheduleRefresh);
    // Has to come last, since it runs refresh(), which uses the panels, the log and the OBD page
    // made above.
    setMode(DiagnosticsMode::tires);
}

// The vehicle may be null, in which case refresh() shows empty lists. The mode stays as it was.
void DiagnosticsView::setVehicle(Vehicle *vehicle)
{
    m_vehicle = vehicle;
    refresh();
}

QAbstractButton *DiagnosticsView::modeButton(DiagnosticsMode mode) const
{
    return m_modes->button(int(mode));
}

// Serves clicks as well as calls from code. Checking the button makes the picker follow a call
// from code, and it does not emit idClicked, so this method is not entered again.
void DiagnosticsView::setMode(DiagnosticsMode mode)
{
    m_mode = mode;
    if (QAbstractButton *b = m_modes->button(int(mode)))
        b->setChecked(true);
    refresh();
}

// Where the current mode has no component for a new reading, the new record is an OBD snapshot.
void DiagnosticsView::openAddForm()
{
    if (const auto component = newRecordComponent(m_mode))
        openReadingForm(*component, nullptr);
    else
        openSnapshotForm();
}

// Folds a burst of changes into one refresh: the first sets the flag and starts the timer, and the
// others return at once. Three changes signalled before control is back in the event loop cause a
// single refresh.
void DiagnosticsView::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // Passing this as the context drops the call if the view is destroyed before the timer fires.
    QTimer::singleShot(0, this, [this] {
        // Cleared before refresh() runs, so a change signalled during it schedules another refresh
        // and is not lost.
        m_refreshPending = false;
        refresh();
    });
}

void DiagnosticsView::refresh()
{
    // A deleted vehicle is treated like none at all, and its records are not read.
    const bool live = m_vehicle && !m_vehicle->isDeleted();
    const auto readings = live ? readingsNewestFirst(m_vehicle->diagnosticReadings()) : std::vector<DiagnosticReading *>{};
    const auto sessions = live ? sessionsNewestFirst(m_vehicle->obdSessions()) : std::vector<OBDSession *>{};
    // The log and the A/C and battery panels get only the readings of the current mode. The tyre
    // and lamp panels get the latest reading of each component, taken from the unfiltered list.
    const auto filtered = filteredReadings(readings, m_mode);
    const auto latest = latestByComponent(readings);
    switch (m_mode) {
    case DiagnosticsMode::tires: m_tires->setLatest(latest); m_panels->setCurrentWidget(m_tires); break;
    case DiagnosticsMode::ac: m_ac->setReadings(filtered); m_panels->setCurrentWidget(m_ac); break;
    case DiagnosticsMode::lamps: m_lamps->setLatest(latest); m_panels->setCurrentWidget(m_lamps); break;
    case DiagnosticsMode::battery: m_battery->setReadings(filtered); m_panels->setCurrentWidget(m_battery); break;
    // OBD has no diagram panel. The last one stays current in m_panels, but is hidden once
    // m_content switches to the OBD page.
    case DiagnosticsMode::obd: break;
    }
    m_recent->setTitle(label(m_mode) + QStringLiteral(" Log"));
    m_recent->setReadings(filtered);
    m_obd->setSessions(sessions);
    m_content->setCurrentWidget(m_mode == DiagnosticsMode::obd ? m_obdPage : m_measuring);
    layoutColumns();
}

void DiagnosticsView::resizeEvent(QResizeEvent *event)
{
    VehicleTabPage::resizeEvent(event);
    layoutColumns();
}

void DiagnosticsView::layoutColumns()
{
    // The 32 is the left and right page margin of 16 each, and the 18 below is the row's spacing.
    // Both are set in the constructor and must change together with these numbers. In a viewport
    // of 900 the room is 868, so columns of 560 and 320 would need 898 and are stacked.
    const double w = m_scroll->viewport()->width();
    const double room = w - 32; // inside the page's margins
    const DiagnosticsColumns c = measuringColumns(w);
    // Side by side where both columns fit; on a narrow window the list goes
    // under the panel, so the page scrolls down and is never cut off at the side.
    const bool stacked = c.panel + 18 + c.list > room;
    m_measuringRow->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_panels->setFixedWidth(int(c.panel));
    m_recent->setFixedWidth(int(stacked ? c.panel : c.list));
    // The panel grows with the window's height too, so the diagram scales up.
    const int height = std::max(560, m_scroll->viewport()->height() - 32);
    // The height leaves out the top and bottom margins but never drops under 560: a viewport of
    // 700 gives 668, while one of 500 gives 560 and the page scrolls.
    m_panels->setFixedHeight(height);
    // Side by side, the log is at least as tall as the panel. Stacking has to reset the minimum to
    // 0, or the height from an earlier wide layout would remain.
    m_recent->setMinimumHeight(stacked ? 0 : height);
    const double obdWidth = obdContentWidth(w);
    m_obd->setStacked(obdWidth > room);
    // The width is first cut to the room, then raised to the tab's minimum, so the minimum wins
    // when the two conflict. It is read after setStacked(), so it belongs to the arrangement just
    // chosen.
    m_obd->setFixedWidth(int(std::max(std::min(obdWidth, room), double(m_obd->minimumSizeHint().width()))));
}

// open() returns at once while the sheet is still showing, so the sheet lives on the heap and
// deletes itself when closed. m_sheet is set first, which lets the methods that open sheets refuse
// a second one.
void DiagnosticsView::showSheet(QDialog *sheet)
{
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_sheet = sheet;
    sheet->open();
}

// A null reading means a new one for the given component. For an existing reading the form takes
// its draft from the reading instead.
void DiagnosticsView::openReadingForm(DiagnosticComponent component, DiagnosticReading *reading)
{
    if (!m_vehicle || m_vehicle->isDeleted() || m_sheet)
        return;
    showSheet(new DiagnosticReadingForm(m_ctx, m_errors, m_vehicle, component, reading, this));
}

void DiagnosticsView::openSnapshotForm()
{
    if (!m_vehicle || m_vehicle->isDeleted() || m_sheet)
        return;
    showSheet(new ObdSnapshotForm(m_ctx, m_errors, m_vehicle, this));
}

void DiagnosticsView::openSessionDetail(OBDSession *session)
{
    if (!session || session->isDeleted() || m_sheet || !m_vehicle)
        return;
    showSheet(new ObdSessionDetail(session, this));
}

QMessageBox *DiagnosticsView::deleteConfirmation() const { return m_confirmation; }

// Shared by both kinds of record. While one question is held in m_confirmation, further requests
// are dropped, so questions do not pile up.
void DiagnosticsView::confirmDelete(const QString &title, const QString &what, std::function<void()> onDelete)
{
    if (m_confirmation)
        return;
    m_confirmation = askToDelete(this, title, QStringLiteral("Permanently delete ") + what + QStringLiteral("?"),
                                 std::move(onDelete));
}

void DiagnosticsView::requestDeleteReading(DiagnosticReading *reading)
{
    if (!reading || reading->isDeleted())
        return;
    confirmDelete(QStringLiteral("Delete reading?"),
                  label(reading->component()) + QStringLiteral(" from ") + abbreviatedDate(reading->date()),
                  [this, reading] { deleteReading(reading); });
}

void DiagnosticsView::requestDeleteSession(OBDSession *session)
{
    if (!session || session->isDeleted())
        return;
    confirmDelete(QStringLiteral("Delete OBD session?"),
                  label(session->adapter()) + QStringLiteral(" snapshot from ") + abbreviatedDate(session->date()),
                  [this, session] { deleteSession(session); });
}

void DiagnosticsView::deleteReading(DiagnosticReading *reading)
{
    // Gone while the question was open.
    if (!reading || reading->isDeleted())
        return;
    // The result of attempt() is not needed, because refresh() follows in either case: the lists
    // then show what the vehicle holds, whether or not the deletion went through. It also does so
    // without waiting for a scheduled refresh.
    m_errors.attempt(QStringLiteral("delete diagnostic reading"),
                     [&] { DiagnosticsService::deleteReading(m_ctx, *reading); });
    refresh();
}

// Tests the session again because it runs only after the question, when the session may already
// have been deleted by other means.
void DiagnosticsView::deleteSession(OBDSession *session)
{
    if (!session || session->isDeleted())
        return;
    m_errors.attempt(QStringLiteral("delete OBD session"), [&] { DiagnosticsService::deleteSession(m_ctx, *session); });
    refresh();
}

} // namespace dulvo
