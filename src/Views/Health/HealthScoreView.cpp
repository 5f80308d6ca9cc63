#include "Views/Health/HealthScoreView.h"

#include "Models/BackgroundStoreRead.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/WallClockWatcher.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Health/HealthCalculator.h"
#include "Views/Health/HealthComponentRow.h"
#include "Views/Health/HealthOverallCard.h"
#include "Views/Components/Lists/UnavailableView.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace dulvo {

HealthScoreView::HealthScoreView(ModelContext &ctx, QWidget *parent) : VehicleTabPage(parent), m_ctx(ctx)
{
    m_read = new BackgroundStoreRead(ctx, this);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_loading = new UnavailableView(tr("Loading\u2026"), QStringLiteral("clock"), this);
    m_loading->hide();
    root->addWidget(m_loading);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    root->addWidget(scroll);

    // The column: at most 720 wide, centred, with the standard padding.
    auto *page = new QWidget(scroll);
    auto *centring = new QHBoxLayout(page);
    centring->setContentsMargins(16, 16, 16, 16);
    m_content = new QWidget(page);
    m_content->setMaximumWidth(720);
    centring->addStretch(0);
    centring->addWidget(m_content, 1);
    centring->addStretch(0);

    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    m_card = new HealthOverallCard(m_content);
    column->addWidget(m_card);
    auto *rows = new QVBoxLayout;
    rows->setSpacing(10);
    for (auto &row : m_rows) {
        row = new HealthComponentRow(m_content);
        rows->addWidget(row);
    }
    column->addLayout(rows);
    column->addStretch(1);
    scroll->setWidget(page);

    connect(&ctx, &ModelContext::changed, this, &HealthScoreView::scheduleRebuild);
    // One single-shot wait for the moment the clock alone changes the report.
    m_clockTimer.setSingleShot(true);
    m_clockTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_clockTimer, &QTimer::timeout, this, &HealthScoreView::scheduleRebuild);
    // The timer counts on the monotonic clock; a resume or a change of the
    // wall clock or the time zone rebuilds at once.
    connect(&WallClockWatcher::instance(), &WallClockWatcher::jumped, this, &HealthScoreView::scheduleRebuild);
    rebuild();
}

void HealthScoreView::setVehicle(Vehicle *vehicle)
{
    if (m_vehicle == vehicle)
        return;
    m_vehicle = vehicle;
    rebuild();
}

void HealthScoreView::showEvent(QShowEvent *event)
{
    VehicleTabPage::showEvent(event);
    // The clock may have moved either way while the tab was hidden.
    const QDateTime now = Clock::now();
    if (m_stale || now < m_builtAt || now >= m_nextChange)
        rebuild();
}

void HealthScoreView::scheduleRebuild()
{
    if (isVisible())
        rebuild();
    else
        m_stale = true;
}

bool HealthScoreView::isLoading() const { return m_read->isReading(); }

void HealthScoreView::rebuild()
{
    m_stale = false;
    Vehicle *vehicle = m_vehicle && !m_vehicle->isDeleted() ? m_vehicle : nullptr;
    m_clockTimer.stop();
    if (!vehicle) {
        m_read->cancel();
        m_shown = nullptr;
        m_loading->setVisible(false);
        m_content->setVisible(false);
        return;
    }
    m_builtAt = Clock::now();
    if (m_ctx.hasChanges() || vehicle->storeKey() <= 0) {
        // A unit of work under way: its changes are not in the store yet.
        m_read->cancel();
        showReport(HealthCalculator::evaluate(*vehicle, m_builtAt), *vehicle);
        return;
    }
    if (m_shown != vehicle) {
        m_content->setVisible(false);
        m_loading->setVisible(true);
    }
    // Every record of the vehicle is read for it: on a worker.
    m_read->start<HealthReport>(
        [key = vehicle->storeKey(), at = m_builtAt](ModelContext &snapshot) {
            for (const Vehicle *stored : snapshot.fetch<Vehicle>())
                if (stored->storeKey() == key)
                    return HealthCalculator::evaluate(*stored, at);
            throw StoreError(QStringLiteral("The vehicle is no longer stored."));
        },
        [this, vehicle](std::optional<HealthReport> report) {
            if (vehicle != m_vehicle || vehicle->isDeleted())
                return;
            // The snapshot could not be read: computed the ordinary way.
            showReport(report ? *report : HealthCalculator::evaluate(*vehicle, m_builtAt), *vehicle);
        });
}

void HealthScoreView::showReport(const HealthReport &report, const Vehicle &vehicle)
{
    m_shown = &vehicle;
    m_loading->setVisible(false);
    m_content->setVisible(true);
    m_nextChange = report.nextChange;
    // A timer may fire a little early; the report is then the same and the
    // timer set again for what is left.
    const qint64 wait = Clock::now().msecsTo(report.nextChange);
    m_clockTimer.start(int(std::clamp<qint64>(wait, 0, std::numeric_limits<int>::max())));
    m_card->setScore(report.overall);
    const QString unit = unitSymbol(vehicle.mileageUnit());
    for (std::size_t i = 0; i < m_rows.size() && i < report.components.size(); ++i)
        m_rows[i]->setComponent(report.components[i], unit);
}

} // namespace dulvo
