#pragma once

// The dashboard tab of one vehicle: on one scrolling page, the spending
// header, the "Arrange sections" menu, two columns of four widget cards in
// the chosen layout, and the recent activity. The layout is one preference
// for all vehicles ("dashboardSectionLayout").
//
// The page computes the vehicle's figures again only when what they were
// computed from has changed: a write to a record they read
// (DashboardInputs::concerns, told by the store's change signals), a take-in,
// or the clock reaching the content's changesAt; one recompute follows a
// burst of changes. The figures are worked out on a worker, from a read
// snapshot of the saved store (BackgroundStoreRead), and shown when ready:
// meanwhile the page shows the figures it had, or "Loading…" when it has none
// for the vehicle. Only while the window's context holds changes not saved
// yet (a unit of work under way) are they worked out in place, from those.
// One timer waits for the next moment the clock alone changes them
// (the earliest of what each time-based figure says of its next change: the
// next local midnight, a day of ownership, a record's day or month count),
// and a jump of the wall clock (WallClockWatcher: a resume, a clock or time
// zone change) has them computed again within seconds. A hidden page catches
// up when it is shown.

#include "Services/Dashboard/DashboardContent.h"
#include "Services/Dashboard/DashboardLayout.h"
#include "Views/VehicleTabPage.h"

#include <QTimer>

#include <map>
#include <vector>

class QHBoxLayout;
class QMenu;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace dulvo {

class BackgroundStoreRead;
class DashboardCard;
class Record;
class DashboardCardContent;
class DefaultsStore;
class ModelContext;
class Vehicle;

class DashboardView : public VehicleTabPage {
    Q_OBJECT
public:
    DashboardView(ModelContext &ctx, DefaultsStore &defaults, QWidget *parent = nullptr);

    void setVehicle(Vehicle *vehicle) override;
    Vehicle *vehicle() const { return m_vehicle; }

    // The layout shown: the stored one, balanced for a missing or unknown value.
    DashboardSectionLayout currentLayout() const;
    // What the arrangement menu does: stores the layout's raw value and rearranges.
    void chooseLayout(DashboardSectionLayout layout);

    // The widgets as placed, top to bottom.
    std::vector<DashboardWidget> leftColumn() const;
    std::vector<DashboardWidget> rightColumn() const;

    // Parts, for tests and accessibility.
    DashboardCard *card(DashboardWidget widget) const;
    DashboardCard *spendingCard() const { return m_spendingCard; }
    DashboardCard *recentCard() const { return m_recentCard; }
    // The frame a widget's card stands in (at least the widget's minimum height).
    QWidget *slot(DashboardWidget widget) const;
    QToolButton *arrangeButton() const { return m_arrangeButton; }
    QMenu *arrangeMenu() const { return m_arrangeMenu; }
    QWidget *page() const { return m_page; }
    QScrollArea *scrollArea() const { return m_scroll; }
    const DashboardContent &content() const { return m_content; }
    // How many times the figures have been computed (to tell a change that
    // concerns the vehicle from one that does not).
    int recomputeCount() const { return m_recomputes; }
    // The single-shot timer set to the next change of the clock's inputs.
    const QTimer &clockTimer() const { return m_clockTimer; }
    // The figures are being worked out (the page shows the last ones, or
    // "Loading…" when it has none for the vehicle).
    bool isLoading() const;
    QWidget *loadingView() const { return m_loadingView; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildPage();
    void arrange();
    void refreshMenu();
    void recordsMayHaveChanged();
    void clockMayHaveTurned();
    void clockJumped();
    void recompute();
    void showFigures(DashboardContent content, Vehicle &vehicle);
    void noteWrite(const Record *record);
    void scheduleClockCheck();
    bool isUpToDate() const;
    Vehicle *liveVehicle() const;

    ModelContext &m_ctx;
    DefaultsStore &m_defaults;
    Vehicle *m_vehicle = nullptr;
    DashboardContent m_content;
    bool m_hasContent = false; // m_content belongs to the live vehicle
    bool m_stale = true;       // the vehicle changed since the last compute
    bool m_inputsChanged = false; // a record the figures read was written since the last compute began
    bool m_fromUnsaved = false;   // the figures shown were worked out from changes not saved then
    QByteArray m_zone;         // the time zone of the last compute
    int m_recomputes = 0;
    QTimer m_recomputeTimer;
    QTimer m_clockTimer;

    BackgroundStoreRead *m_read = nullptr;
    QWidget *m_loadingView = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_page = nullptr;
    DashboardCard *m_spendingCard = nullptr;
    DashboardCard *m_recentCard = nullptr;
    QToolButton *m_arrangeButton = nullptr;
    QMenu *m_arrangeMenu = nullptr;
    QVBoxLayout *m_left = nullptr;
    QVBoxLayout *m_right = nullptr;
    std::map<DashboardWidget, QWidget *> m_slots;
    std::map<DashboardWidget, DashboardCard *> m_cards;
    std::vector<DashboardCardContent *> m_contents;
};

} // namespace dulvo
