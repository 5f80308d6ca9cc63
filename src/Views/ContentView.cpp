/*
 * Builds the main window's two columns and keeps them in step with the store, the app state, the
 * sync service and the error reporter. A store change goes through refreshVehicles(), which
 * repairs the stored selection and then has updateResolved() pick the vehicle and the page to
 * show. AppState holds the selection and whether the settings are open, so this code writes there
 * and reacts to its signals. The settings sheet and the error alert are made on demand and held by
 * QPointer, which tells whether one exists.
 */
#include "Views/ContentView.h"

#include "Models/BackgroundCollectionRead.h"
#include "Models/ModelContext.h"
#include "Platform/IconProvider.h"
#include "Platform/NotificationCenter.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/AppState.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Sync/CompanionSyncController.h"
#include "Services/Sync/CompanionSyncService.h"
#include "Services/Vehicles/VehicleOrder.h"
#include "Views/CompanionFooter.h"
#include "Views/Components/Lists/UnavailableView.h"
#include "Views/Components/Sheets/Alert.h"
#include "Views/SettingsView.h"

#include <QMessageBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace dulvo {

namespace {

bool contains(const std::vector<QUuid> &ids, const QUuid &id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

// With vehicles {A, B}, a current B stays B, while a current C or none at all gives A.
std::optional<QUuid> repairedSelection(const std::vector<QUuid> &vehicleIDs,
                                       const std::optional<QUuid> &current)
{
    if (vehicleIDs.empty())
        return std::nullopt;
    if (current && contains(vehicleIDs, *current))
        return current;
    return vehicleIDs.front();
}

// Uses the same rule as the repair, so the detail column already shows the vehicle that a repair
// still to come will store as selected.
std::optional<QUuid> resolvedSelection(const std::vector<QUuid> &vehicleIDs,
                                       const std::optional<QUuid> &current)
{
    return repairedSelection(vehicleIDs, current);
}

int ContentView::sidebarWidth() const { return m_split->sizes().value(0); }

void ContentView::setSidebarWidth(int width)
{
    const QList<int> sizes = m_split->sizes();
    // The total leaves the detail column at least 1. With sizes {260, 700}, a width of 300 gives
    // {300, 660}; a width of 1000 raises the total to 1001 and gives {1000, 1}. The splitter then
    // fits these to its real width and the columns' minimum sizes.
    const int total = std::max(sizes.value(0) + sizes.value(1), width + 1);
    m_split->setSizes({width, total - width});
}

ContentView::ContentView(ModelContainer &container, AppState &appState, AppSettings &settings,
                         ErrorReporter &errors, UpdateController *updates,
                         CompanionSyncController *companionSync, const Parts &parts,
                         QWidget *parent)
    : QWidget(parent), m_container(container), m_appState(appState), m_settings(settings),
      m_errors(errors), m_updates(updates), m_companionSync(companionSync)
{
    // Runs before the parts are made, so that their factories find vehicles() filled. As there is
    // no detail stack yet, it only fills the lists and emits nothing.
    refreshVehicles();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *split = m_split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    split->setHandleWidth(1);
    layout->addWidget(split);

    // The factories get a view that is still being built: resolvedSelectedVehicle() is null and
    // the footer does not exist yet.
    m_sidebar = parts.sidebar ? parts.sidebar(*this) : nullptr;
    if (!m_sidebar) {
        // An empty column until the vehicle list is plugged in.
        m_sidebar = new QWidget;
        m_sidebar->setAutoFillBackground(true);
        QPalette sidebarPalette = m_sidebar->palette();
        sidebarPalette.setColor(QPalette::Window, sidebarPalette.color(QPalette::Window).darker(104));
        m_sidebar->setPalette(sidebarPalette);
    }
    m_sidebar->setMinimumWidth(220);
    split->addWidget(m_sidebar);

    auto *detailColumn = new QWidget;
    auto *column = new QVBoxLayout(detailColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_detailStack = new QStackedWidget(detailColumn);
    m_emptyDetail = makeEmptyDetail();
    m_detailStack->addWidget(m_emptyDetail);
    m_detail = parts.detail ? parts.detail(*this) : nullptr;
    if (m_detail)
        m_detailStack->addWidget(m_detail);
    column->addWidget(m_detailStack, 1);
    m_footer = new CompanionFooter(detailColumn);
    column->addWidget(m_footer);
    split->addWidget(detailColumn);
    // Extra width goes to the detail column when the window grows; the sidebar keeps its own.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({260, 700});

    m_resolved = nullptr;
    // When there are vehicles, this emits resolvedVehicleChanged() for the first time, and parts
    // that connected in their factories receive it.
    updateResolved();
    setCompanionStatus(CompanionSyncStatus{}, m_lastImportSummary);

    connect(&context(), &ModelContext::changed, this, &ContentView::refreshVehicles);
    if (CompanionSyncService *sync = syncService()) {
        connect(sync, &CompanionSyncService::statusChanged, this, &ContentView::syncStatusChanged);
        connect(sync, &CompanionSyncService::lastImportSummaryChanged, this,
                &ContentView::syncStatusChanged);
        connect(sync, &CompanionSyncService::discoveryProblemChanged, this,
                &ContentView::syncStatusChanged);
        syncStatusChanged();
    }
    connect(&m_appState, &AppState::selectedVehicleIDChanged, this, &ContentView::updateResolved);
    connect(&m_appState, &AppState::showingSettingsChanged, this,
            &ContentView::showingSettingsChanged);
    connect(&m_errors, &ErrorReporter::currentChanged, this, &ContentView::errorReportChanged);
    // Put off to the event loop because the sheet opens on window(), and this widget may not have
    // been placed in its window yet. The same goes for the alert below.
    if (m_appState.showingSettings())
        QTimer::singleShot(0, this, &ContentView::presentSettings);
    if (m_errors.hasReport())
        QTimer::singleShot(0, this, &ContentView::errorReportChanged);
}

ContentView::~ContentView()
{
    // Both dialogs were opened on window(), not on this widget, so they could otherwise outlive
    // it. Deleting is harmless when the pointer is already null.
    delete m_settingsSheet.data();
    delete m_alert.data();
}

ModelContext &ContentView::context() const { return m_container.mainContext(); }

QWidget *ContentView::makeEmptyDetail()
{
    auto *page = new UnavailableView(tr("Select a vehicle"), QStringLiteral("car.fill"));
    page->setMessage(tr("Choose a vehicle from the sidebar or add a new one."));
    return page;
}

void ContentView::refreshVehicles()
{
    m_vehicles = vehiclesNewestFirst(context());
    std::vector<QUuid> ids;
    ids.reserve(m_vehicles.size());
    for (const Vehicle *v : m_vehicles)
        ids.push_back(v->id());
    // Order counts: {A, B} turning into {B, A} is a change, while an edit that leaves ids and
    // order alone ends here without a signal.
    if (ids == m_vehicleIDs)
        return;
    // Only the constructor's own call finds no detail stack.
    const bool initial = m_detailStack == nullptr;
    m_vehicleIDs = std::move(ids);
    if (initial)
        return;
    // Listeners hear of the new list before the selection can move to a vehicle in it. The detail
    // is resolved again even if the selected id stays, since its vehicle may only now have
    // appeared.
    emit vehiclesChanged();
    repairVehicleSelection();
    updateResolved();
}

Vehicle *ContentView::resolvedSelectedVehicle() const { return m_resolved; }

void ContentView::repairVehicleSelection()
{
    m_appState.setSelectedVehicleID(repairedSelection(m_vehicleIDs, m_appState.selectedVehicleID()));
}

void ContentView::updateResolved()
{
    Vehicle *resolved = nullptr;
    if (const auto id = resolvedSelection(m_vehicleIDs, m_appState.selectedVehicleID())) {
        for (Vehicle *v : m_vehicles)
            if (v->id() == *id) {
                resolved = v;
                break;
            }
    }
    const bool showDetail = resolved && m_detail;
    // Set before the check for an unchanged vehicle, so the page is right on the first call too,
    // when both are null.
    m_detailStack->setCurrentWidget(showDetail ? m_detail : m_emptyDetail);
    // One change can lead here twice, through the selection's signal and through the direct call
    // in refreshVehicles(); the second time ends here.
    if (resolved == m_resolved)
        return;
    m_resolved = resolved;
    // The records of a vehicle left go once they are many (after the pages
    // have moved on to this one).
    HeldCollections::of(context()).show(resolved);
    emit resolvedVehicleChanged(resolved);
}

bool ContentView::showsEmptyDetail() const
{
    return m_detailStack->currentWidget() == m_emptyDetail;
}

CompanionSyncService *ContentView::syncService() const
{
    return m_companionSync ? &m_companionSync->service() : nullptr;
}

void ContentView::requestCompanionResync()
{
    if (CompanionSyncService *sync = syncService())
        sync->resyncConnectedPeers();
}

void ContentView::syncStatusChanged()
{
    // Needs no null check: this is connected and called only where syncService() gave a service.
    const CompanionSyncService &sync = m_companionSync->service();
    setCompanionStatus(sync.syncStatus(), sync.lastImportSummary(), sync.discoveryProblem());
}

void ContentView::setCompanionStatus(const CompanionSyncStatus &syncStatus, const QString &lastImportSummary,
                                     const QString &discoveryProblem)
{
    const bool statusChanged = syncStatus != m_syncStatus;
    m_syncStatus = syncStatus;
    m_lastImportSummary = lastImportSummary;
    // The footer is updated on each call, but the signal is for the status alone: a new import
    // summary or discovery problem changes the strip without emitting.
    m_footer->setState(companionFooterState(syncStatus, lastImportSummary, discoveryProblem));
    if (statusChanged)
        emit companionStatusChanged(syncStatus);
}

void ContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_onScreen)
        return;
    m_onScreen = true;
    // Repairs once each time the view comes on screen, after the show event has been dealt with.
    QTimer::singleShot(0, this, &ContentView::repairVehicleSelection);
}

void ContentView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Minimising the window also sends a hide event while the widget still counts as visible; the
    // flag then stays, and restoring the window starts no new repair.
    if (!isVisible())
        m_onScreen = false;
}

void ContentView::showingSettingsChanged(bool showing)
{
    if (showing)
        presentSettings();
    else if (m_settingsSheet)
        m_settingsSheet->close();
}

void ContentView::presentSettings()
{
    // A call put off by the constructor may find the sheet already open or the request withdrawn.
    if (m_settingsSheet || !m_appState.showingSettings())
        return;
    auto *sheet = new SettingsView(m_settings, m_updates, m_companionSync, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // Clears the flag however the sheet was closed, so that AppState does not go on reporting open
    // settings.
    connect(sheet, &QDialog::finished, this, [this] { m_appState.setShowingSettings(false); });
    m_settingsSheet = sheet;
    sheet->open();
}

void ContentView::errorReportChanged()
{
    if (!m_errors.hasReport()) {
        if (m_alert)
            m_alert->close();
        return;
    }
    const ErrorReporter::Report &report = *m_errors.current();
    if (!m_alert) {
        QMessageBox *alert = makeAlert(window(), QMessageBox::Warning, QString(), QString());
        alert->setWindowModality(Qt::WindowModal);
        alert->addButton(QMessageBox::Ok);
        // However the alert goes away, the report is done with.
        connect(alert, &QMessageBox::finished, this, [this] {
            // When the alert closes because the report went away first, there is nothing left to
            // dismiss.
            if (m_errors.hasReport())
                m_errors.dismiss();
        });
        m_alert = alert;
    }
    m_alert->setWindowTitle(report.title());
    // The message comes from the failing component: shown as it is.
    setAlertText(m_alert, report.title(), report.message);
    // A report that arrives while the alert is open takes over its text instead of opening a
    // second box.
    if (!m_alert->isVisible())
        m_alert->open();
}

} // namespace dulvo
