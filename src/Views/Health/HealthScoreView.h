#pragma once

// The health tab of one vehicle: the overall card and one row per component
// of the vehicle's health report, in the report's order. The tab only reads;
// it has no add form. The report is computed afresh after every change to the
// store, when the clock alone changes it (the report's nextChange) and when
// the wall clock jumps (a resume, a clock or time zone change): at once when
// the tab is shown, else when it is next shown. It is computed on a worker,
// from a read snapshot of the saved store (BackgroundStoreRead), and shown
// when ready ("Loading…" until the vehicle's first report); only while the
// window's context holds changes not saved yet is it computed in place.

#include "Views/VehicleTabPage.h"

#include <QDateTime>
#include <QTimer>

#include <array>

namespace dulvo {

class BackgroundStoreRead;
class HealthComponentRow;
struct HealthReport;
class HealthOverallCard;
class ModelContext;
class Vehicle;

class HealthScoreView : public VehicleTabPage {
    Q_OBJECT
public:
    explicit HealthScoreView(ModelContext &ctx, QWidget *parent = nullptr);

    void setVehicle(Vehicle *vehicle) override;
    Vehicle *vehicle() const { return m_vehicle; }

    // Parts, for tests.
    HealthOverallCard *overallCard() const { return m_card; }
    const std::array<HealthComponentRow *, 9> &rows() const { return m_rows; }
    QWidget *content() const { return m_content; }
    // The report is being computed.
    bool isLoading() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void scheduleRebuild();
    void showReport(const HealthReport &report, const Vehicle &vehicle);

    ModelContext &m_ctx;
    BackgroundStoreRead *m_read = nullptr;
    QWidget *m_loading = nullptr;
    const Vehicle *m_shown = nullptr; // the vehicle whose report is shown
    Vehicle *m_vehicle = nullptr;
    bool m_stale = true;
    QDateTime m_builtAt, m_nextChange; // the report holds from one to the other
    QWidget *m_content = nullptr;
    QTimer m_clockTimer;
    HealthOverallCard *m_card = nullptr;
    std::array<HealthComponentRow *, 9> m_rows{};
};

} // namespace dulvo
