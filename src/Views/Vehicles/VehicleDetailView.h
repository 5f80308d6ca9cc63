#pragma once

// The detail column of the main window: the selected vehicle's banner, the
// section picker (nine sections) and the visible section's page. The banner's
// trailing edge carries the companion re-sync button and the add button of the
// visible section; New Record (AppState::pendingAddToken) opens the same form.
//
// Pages plug in through setTabPage(), or through setTabPageMaker() to be made
// when first needed; a section without a page shows an empty page. Only the visible page holds the vehicle: a page is handed the vehicle
// when it comes on screen (and when the vehicle changes while it is shown) and
// nullptr when another section is chosen, so hidden pages do no work and start
// afresh when shown again.

#include "Services/Settings/DetailTab.h"
#include "Services/Sync/CompanionSyncService.h"
#include "Views/VehicleTabPage.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>

class QStackedWidget;
class QTimer;
class QToolButton;

namespace dulvo {

class AppState;
class ModelContext;
class SegmentedPicker;
class Vehicle;
class VehicleBanner;
class VehicleTabPage;

class VehicleDetailView : public QWidget {
    Q_OBJECT
public:
    VehicleDetailView(ModelContext &context, AppState &state, QWidget *parent = nullptr);
    ~VehicleDetailView() override;

    // The sections in the order the picker shows them.
    static const std::array<DetailTab, 9> &displayOrder();
    static QString sectionTitle(DetailTab tab);

    void setVehicle(Vehicle *vehicle);
    Vehicle *vehicle() const { return m_vehicle; }
    SegmentedPicker *sectionPicker() const { return m_picker; }

    // Takes ownership; a page set earlier for the section is deleted. The
    // Overview section starts with its own page. nullptr empties the section.
    void setTabPage(DetailTab tab, VehicleTabPage *page);
    // The section's page is made when the section is shown or its page asked
    // for, or else once the window has shown: one page a turn of the event
    // loop, so the window's first screen waits for none of the hidden ones.
    using PageMaker = std::function<VehicleTabPage *()>;
    void setTabPageMaker(DetailTab tab, PageMaker make);
    // Makes the page first when it is still to be made.
    VehicleTabPage *tabPage(DetailTab tab) const;

    // The companion sync service's state; two of its states mean a request
    // is waiting for an answer.
    void setCompanionSyncStatus(const CompanionSyncStatus &status);
    // The re-sync button shows only while a companion sync service is wired in.
    void setCompanionSyncAvailable(bool available);
    bool isCompanionSyncWaiting() const;

    // What the screen shows, for the window and for tests.
    VehicleBanner *banner() const { return m_banner; }
    QStringList sectionTitles() const;
    DetailTab visibleTab() const;
    QString addButtonText() const;    // empty while the section has no add form
    QString addButtonToolTip() const;
    QString resyncButtonText() const;

signals:
    // The re-sync button was pressed (also while a request is waiting).
    void companionResyncRequested();

private:
    struct Slot {
        QPointer<VehicleTabPage> page;
        PageMaker make; // set until the page is made
        QWidget *empty = nullptr;
        QWidget *widget() const;
    };
    void showTab(DetailTab tab);
    void installPage(DetailTab tab, VehicleTabPage *page);
    void makePage(DetailTab tab);
    void makeNextPage();
    void updateAddButton();
    void updateResyncButton();
    void advanceSpinner();
    void performAddForCurrentTab();

    AppState &m_state;
    Vehicle *m_vehicle = nullptr;
    VehicleBanner *m_banner = nullptr;
    SegmentedPicker *m_picker = nullptr;
    QStackedWidget *m_stack = nullptr;
    QToolButton *m_resync = nullptr;
    QToolButton *m_add = nullptr;
    QTimer *m_spinner = nullptr;
    int m_spinnerAngle = 0;
    std::array<Slot, 9> m_slots{};
    bool m_makingScheduled = false;
    QPointer<VehicleTabPage> m_pageWithVehicle; // the page last handed the vehicle
    DetailTab m_shown = DetailTab::dashboard;
    CompanionSyncStatus m_syncStatus;
};

} // namespace dulvo
