#include "Views/Health/HealthScoreView.h"

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/WallClockWatcher.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Health/HealthCalculator.h"
#include "Views/Health/HealthComponentRow.h"
#include "Views/Health/HealthOverallCard.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace dulvo {

HealthScoreView::HealthScoreView(ModelContext &ctx, QWidget *parent) : VehicleTabPage(parent)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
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

void HealthScoreView::rebuild()
{
    m_stale = false;
    const Vehicle *vehicle = m_vehicle && !m_vehicle->isDeleted() ? m_vehicle : nullptr;
    m_content->setVisible(vehicle != nullptr);
    m_clockTimer.stop();
    if (!vehicle)
        return;
    m_builtAt = Clock::now();
    const HealthReport report = HealthCalculator::evaluate(*vehicle, m_builtAt);
    m_nextChange = report.nextChange;
    // A timer may fire a little early; the report is then the same and the
    // timer set again for what is left.
    const qint64 wait = Clock::now().msecsTo(report.nextChange);
    m_clockTimer.start(int(std::clamp<qint64>(wait, 0, std::numeric_limits<int>::max())));
    m_card->setScore(report.overall);
    const QString unit = unitSymbol(vehicle->mileageUnit());
    for (std::size_t i = 0; i < m_rows.size() && i < report.components.size(); ++i)
        m_rows[i]->setComponent(report.components[i], unit);
}

} // namespace dulvo
