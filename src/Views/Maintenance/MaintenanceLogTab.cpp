/*
 * Shows one vehicle's maintenance records as a filtered, sorted list with figures above it, and
 * starts adding, editing, deleting, importing and exporting them. Signals of the context do no
 * work on the list: they note in m_logs what changed, and the next rebuild() lets the vehicle's
 * index turn those notes into changes with values before and after, which are applied row by row.
 * Where that fails, or the filter differs, a whole view replaces the rows, made at once for a
 * short log and on a worker for one above kLongLog. m_shownVehicle and m_shownFilter say what the
 * rows stand for; while m_shownFilter is empty, no change may be applied to them.
 */
#include "Views/Maintenance/MaintenanceLogTab.h"

#include "Models/BackgroundCollectionRead.h"
#include "Models/BackgroundStoreRead.h"
#include "Models/EnumLabels.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/IconProvider.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Interchange/ImportResult.h"
#include "Services/Maintenance/MaintenanceExporter.h"
#include "Services/Maintenance/MaintenanceImporter.h"
#include "Views/Components/Sheets/Alert.h"
#include "Views/Components/Sheets/JobProgressDialog.h"
#include "Views/Components/Sheets/FlowLayout.h"
#include "Views/Components/Lists/BatchedListView.h"
#include "Views/Components/Lists/RecordTabPage.h"
#include "Views/Components/Lists/RefreshGate.h"
#include "Views/Components/Lists/RecordActions.h"
#include "Views/Components/Behaviours/FileDialogs.h"
#include "Views/Components/Lists/ListHeader.h"
#include "Views/Components/Lists/StatCard.h"
#include "Views/Components/Sheets/ImportQuestion.h"
#include "Views/Components/Sheets/StoreImportJob.h"
#include "Views/Components/Lists/UnavailableView.h"
#include "Views/Maintenance/MaintenanceEditorSheet.h"
#include "Views/Maintenance/MaintenanceRow.h"

#include <QComboBox>
#include <QUuid>
#include <QToolButton>
#include <QHideEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace dulvo {

namespace {

// Rows the list lays out per event when it lays them out in batches.
constexpr int kLayoutBatch = 50000;
// Records written noted per log before it is looked at whole.
constexpr std::size_t kMostNoted = 16384;

} // namespace

MaintenanceLogTab::MaintenanceLogTab(ModelContext &ctx, AppSettings &settings, ErrorReporter &errors,
                                     QWidget *parent)
    : VehicleTabPage(parent), m_ctx(ctx), m_settings(settings), m_errors(errors)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_page = new RecordTabPage(this);
    root->addWidget(m_page);
    m_header = buildHeader();
    m_page->setHeader(m_header);
    m_emptyState = buildEmptyState();
    m_noMatches = m_page->addNoMatchesState();
    buildList();
    m_page->setListContent(m_list);

    m_read = new BackgroundCollectionRead(m_ctx, this);
    m_viewRead = new BackgroundStoreRead(m_ctx, this);
    m_searchDelay = new QTimer(this);
    m_searchDelay->setSingleShot(true);
    m_searchDelay->setInterval(kSearchDelayMs);
    connect(m_searchDelay, &QTimer::timeout, this, [this] { m_page->refresh(); });

    // What the context changes of a kept log's records is noted for its index
    // to look at (only those records) when the tab next refreshes. A record
    // that leaves a vehicle leaves its collection too.
    connect(&m_ctx, &ModelContext::fieldWritten, this, [this](Record *record, int) {
        // The signal comes for records of several types, so the type is tested before the cast to
        // MaintenanceEvent.
        switch (record->recordType()) {
        case RecordType::MaintenanceEvent: {
            // Only a log already in m_logs takes notes. Another vehicle's index will be made from
            // its whole collection when first needed, so nothing is lost by returning.
            const auto it = m_logs.find(static_cast<MaintenanceEvent *>(record)->vehicle());
            if (it == m_logs.end() || it->second.overflowed)
                return;
            // Beyond what an index follows, the log is looked at whole.
            if (it->second.written.size() >= kMostNoted) {
                // Reached by the 16385th note. The flag stops further noting and makes followLog()
                // pass over the old index, so the notes gathered so far are no longer needed.
                it->second.overflowed = true;
                it->second.written = {};
                return;
            }
            // Several fields written in a row on one record leave one note. Only the last entry is
            // compared, so writes to A, A, B, A leave A, B, A, and a record may stand in the list
            // more than once.
            if (it->second.written.empty() || it->second.written.back() != record)
                it->second.written.push_back(static_cast<MaintenanceEvent *>(record));
            return;
        }
        case RecordType::InventoryItem:
        case RecordType::InventoryUsage:
            // Parts and stock alter what a row says but not which rows there are or their order.
            // The index is left alone, and showLog() has the texts made again.
            m_rowTextsStale = true;
            return;
        default:
            return;
        }
    });
    connect(&m_ctx, &ModelContext::collectionChanged, this, [this](Record *owner, int collection) {
        if (owner->recordType() == RecordType::Vehicle && collection == Vehicle::C_maintenanceEvents) {
            if (const auto it = m_logs.find(static_cast<Vehicle *>(owner)); it != m_logs.end())
                it->second.collectionChanged = true;
        } else if (owner->recordType() == RecordType::MaintenanceEvent) {
            m_rowTextsStale = true; // its parts
        }
    });
    // A vehicle left whose records are let go of: its index goes with them.
    connect(&HeldCollections::of(m_ctx), &HeldCollections::lettingGo, this, [this](Record *owner, int collection) {
        const auto kept = collection == Vehicle::C_maintenanceEvents ? m_logs.find(static_cast<Vehicle *>(owner))
                                                                     : m_logs.end();
        if (kept == m_logs.end())
            return;
        // Both raw pointers to the index are dropped before the index goes: showLog() and
        // startView() compare them by address, and a later index could be given the same one.
        if (m_preparedFor == kept->second.index.get()) {
            m_prepared.reset();
            m_preparedFor = nullptr;
        }
        if (m_underWay && m_underWay->index == kept->second.index.get())
            m_underWay.reset();
        MaintenanceLogIndex::letGo(std::move(kept->second.index));
        m_logs.erase(kept);
    });
    m_import = new StoreImportJob(this, m_ctx);
    connect(m_import, &StoreImportJob::finished, this, &MaintenanceLogTab::importFinished);

    // Comes last because rebuild() uses the cards, buttons, model and readers made above without
    // testing them for null.
    m_page->refreshFrom(m_ctx, [this] { rebuild(); }, false);
}

QWidget *MaintenanceLogTab::buildHeader()
{
    auto *header = new ListHeader(this);
    // The filters, search and buttons flow onto a second row in a narrow window.
    header->setFlowing();
    m_eventsCard = header->addFigure(tr("Events"));
    m_totalCard = header->addFigure(tr("Total spent"));
    m_lastCard = header->addFigure(tr("Last event"));

    m_categoryPicker = header->addPicker<MaintenanceCategory>(tr("Category"), tr("All categories"));
    m_performerPicker = header->addPicker<PerformerFilter>(tr("Performer"));
    m_sortPicker = header->addPicker<MaintenanceSort>(tr("Sort"));

    m_search = header->addSearchField();
    m_search->addAction(IconProvider::icon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    m_search->setMinimumWidth(140);

    m_importButton = new QPushButton(IconProvider::icon(QStringLiteral("square.and.arrow.down")), tr("Import\u2026"));
    m_importButton->setToolTip(tr("Import maintenance from JSON or CSV"));
    connect(m_importButton, &QPushButton::clicked, this, &MaintenanceLogTab::chooseImportFile);
    header->addToBar(m_importButton);

    m_exportButton = new QToolButton;
    m_exportButton->setText(tr("Export"));
    m_exportButton->setIcon(IconProvider::icon(QStringLiteral("square.and.arrow.up")));
    m_exportButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_exportButton->setToolTip(tr("Export current view as CSV or PDF"));
    m_exportButton->setPopupMode(QToolButton::InstantPopup);
    m_exportButton->setAutoRaise(true);
    auto *exportMenu = new QMenu(m_exportButton);
    exportMenu->addAction(tr("Export CSV\u2026"), this, [this] { chooseExportFile(ExportFormat::csv); });
    exportMenu->addAction(tr("Export PDF\u2026"), this, [this] { chooseExportFile(ExportFormat::pdf); });
    m_exportButton->setMenu(exportMenu);
    header->addToBar(m_exportButton);

    connect(m_categoryPicker, &QComboBox::currentIndexChanged, this, [this] {
        // Kept as an optional, since this picker also offers "All categories". The other two
        // pickers are given no such entry, so their value is dereferenced straight away.
        m_filter.category = ListHeader::picked<MaintenanceCategory>(m_categoryPicker);
        filterChanged(false);
    });
    connect(m_performerPicker, &QComboBox::currentIndexChanged, this, [this] {
        m_filter.performer = *ListHeader::picked<PerformerFilter>(m_performerPicker);
        filterChanged(false);
    });
    connect(m_sortPicker, &QComboBox::currentIndexChanged, this, [this] {
        m_filter.sort = *ListHeader::picked<MaintenanceSort>(m_sortPicker);
        filterChanged(false);
    });
    // textChanged is also emitted for text set by code, so setSearch() takes the same path as
    // typing, with its delay on a long log.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_filter.search = text;
        filterChanged(true);
    });
    return header;
}

// The caller has already changed m_filter; this only decides when the list follows. A choice in a
// picker refreshes at once, and takes along any search text still waiting for its pause.
void MaintenanceLogTab::filterChanged(bool typed)
{
    // resetFilters() changes four controls in turn. Without this, each one that changed would ask
    // for a refresh with a half-reset filter.
    if (m_resettingFilters)
        return;
    // A long log is searched once the typing pauses; until then the list
    // shows what it showed, and the field what was typed.
    const auto kept = m_shownVehicle ? m_logs.find(m_shownVehicle) : m_logs.end();
    const bool longLog = kept != m_logs.end() && kept->second.index && kept->second.index->size() > kLongLog;
    if (typed && longLog) {
        // Starting a running timer starts its interval again, so the refresh comes kSearchDelayMs
        // after the last keystroke, not after the first.
        m_searchDelay->start();
        return;
    }
    m_searchDelay->stop();
    m_page->refresh();
}

QWidget *MaintenanceLogTab::buildEmptyState()
{
    UnavailableView *empty = m_page->emptyState();
    empty->setContent(tr("No maintenance yet"), QStringLiteral("wrench.and.screwdriver"));
    empty->setMessage(tr("Log oil changes, brake work, tire swaps and anything you fix."));
    m_addButton = empty->addButton(tr("Add Maintenance"), UnavailableView::Prominence::prominent);
    connect(m_addButton, &QPushButton::clicked, this, &MaintenanceLogTab::openAddForm);
    // An empty log can also be filled from a file of earlier records.
    m_emptyImportButton = empty->addButton(tr("Import\u2026"));
    m_emptyImportButton->setToolTip(tr("Import maintenance from JSON or CSV"));
    connect(m_emptyImportButton, &QPushButton::clicked, this, &MaintenanceLogTab::chooseImportFile);
    return empty;
}

void MaintenanceLogTab::buildList()
{
    // Rows begin with a date: no type-ahead (the search field finds words).
    m_list = new BatchedListView(kLayoutBatch, m_page);
    // The model and the delegate get the list as parent because setModel() and setItemDelegate()
    // do not take ownership.
    m_model = new MaintenanceLogListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new MaintenanceRowDelegate(m_list));
    setUpRecordList(m_list, tr("Maintenance records"));
    // On a row, Return opens the record and Delete (or Backspace) asks to delete it.
    bindRecordActions<MaintenanceEvent>(m_list, {[this](int row) { return m_model->eventAt(row); },
                                                 [this](MaintenanceEvent *e) { openEditor(e); },
                                                 [this](MaintenanceEvent *e) { requestDelete(e); }, true});
}

// Takes null as well, for which rebuild() shows an empty tab. Setting the same vehicle again
// returns early and so keeps its filters, selection and scroll position.
void MaintenanceLogTab::setVehicle(Vehicle *vehicle)
{
    if (m_vehicle == vehicle)
        return;
    m_vehicle = vehicle;
    m_list->scrollToTop();
    m_list->clearSelection();
    resetFilters(); // each vehicle's log starts unfiltered
    rebuild();
}

// Brings the controls and m_filter back to the defaults without refreshing; both callers see to
// the refresh afterwards.
void MaintenanceLogTab::resetFilters()
{
    const MaintenanceLogFilter fresh;
    m_resettingFilters = true;
    m_search->clear();
    setCategoryFilter(fresh.category);
    setPerformerFilter(fresh.performer);
    setSort(fresh.sort);
    m_resettingFilters = false;
    // The handlers of the controls wrote m_filter on the way, but a control already at its default
    // emits nothing. The assignment settles every field whatever was signalled.
    m_filter = fresh;
    // A search still waiting would otherwise refresh later for text that is gone, and hold
    // isUpToDate() at false until then.
    m_searchDelay->stop();
}

// Sets the picker and not m_filter: the picker's change handler writes the filter and refreshes,
// so the control and the list cannot disagree. The setters for performer, sort and search work the
// same way.
void MaintenanceLogTab::setCategoryFilter(std::optional<MaintenanceCategory> category)
{
    ListHeader::pick(m_categoryPicker, category);
}

void MaintenanceLogTab::setPerformerFilter(PerformerFilter performer)
{
    ListHeader::pick(m_performerPicker, std::optional(performer));
}

void MaintenanceLogTab::setSort(MaintenanceSort sort) { ListHeader::pick(m_sortPicker, std::optional(sort)); }

void MaintenanceLogTab::setSearch(const QString &text)
{
    m_search->setText(text);
}

const std::vector<MaintenanceEvent *> &MaintenanceLogTab::shownEvents() const
{
    return m_model->events();
}

// True when the rows stand for the current vehicle and filter, no change is noted but unapplied,
// and no typing pause, view or read is pending. Having no vehicle counts as up to date; a vehicle
// without an entry in m_logs does not.
bool MaintenanceLogTab::isUpToDate() const
{
    const Vehicle *vehicle = m_vehicle && !m_vehicle->isDeleted() ? m_vehicle : nullptr;
    if (!vehicle)
        return true;
    const auto kept = m_logs.find(vehicle);
    const bool followed = kept != m_logs.end() && kept->second.written.empty() && !kept->second.collectionChanged
        && !kept->second.overflowed;
    return followed && m_shownVehicle == vehicle && m_shownFilter == m_filter && !m_searchDelay->isActive()
        && !m_underWay && !m_read->isReading();
}

QMessageBox *MaintenanceLogTab::deleteConfirmation() const
{
    return m_confirmation;
}

QWidget *MaintenanceLogTab::currentContent() const
{
    return m_page->currentContent();
}

void MaintenanceLogTab::showEvent(QShowEvent *event)
{
    VehicleTabPage::showEvent(event);
    // A visit starts afresh; a window brought back from the dock does not.
    if (m_leftByUser && !event->spontaneous()) {
        // Set by hideEvent() when the application itself hid the tab. Switching to another tab and
        // back therefore clears the filters, while minimising and restoring the window keeps them.
        m_leftByUser = false;
        resetFilters();
        // resetFilters() does not refresh, so the gate is marked stale first; otherwise
        // refreshIfStale() could find nothing to do and leave the rows of the old filter.
        m_page->refreshGate()->markStale();
    }
    m_page->refreshGate()->refreshIfStale();
}

void MaintenanceLogTab::hideEvent(QHideEvent *event)
{
    VehicleTabPage::hideEvent(event);
    // Qt marks an event as spontaneous when it comes from the window system, such as minimising.
    // Only a hide made by the application counts as leaving.
    if (!event->spontaneous())
        m_leftByUser = true;
}

// Brings the whole tab in line with m_vehicle, m_filter and the noted changes. It ends in one of
// four states: nothing for no vehicle, the held records or "Loading…" while a read runs, a list
// built without an index, or the indexed log by way of showLog().
void MaintenanceLogTab::rebuild()
{
    // A vehicle deleted elsewhere shows nothing until the detail screen moves on.
    Vehicle *vehicle = m_vehicle && !m_vehicle->isDeleted() ? m_vehicle : nullptr;
    for (auto it = m_logs.begin(); it != m_logs.end();) {
        // erase() already returns the next entry, so the iterator is advanced by hand only for
        // entries that stay.
        if (!it->first->isDeleted()) {
            ++it;
            continue;
        }
        MaintenanceLogIndex::letGo(std::move(it->second.index));
        it = m_logs.erase(it);
    }
    if (!vehicle) {
        // With both cleared, the next vehicle shown gets its rows replaced whole instead of having
        // changes applied to this empty list.
        m_shownVehicle = nullptr;
        m_shownFilter.reset();
        m_underWay.reset();
        m_viewRead->cancel();
        m_model->setEvents({}, MileageUnit::miles);
        m_eventsCard->setValue(QStringLiteral("0"));
        m_totalCard->setValue(asCurrency(CurrencySum(), QStringLiteral("GBP")));
        m_lastCard->setValue(QStringLiteral("\u2014"));
        m_addButton->setEnabled(false);
        m_emptyImportButton->setEnabled(false);
        m_exportButton->setEnabled(false);
        m_page->showContent(false, false);
        return;
    }
    std::vector<MaintenanceLogChange> changes;
    if (readInBackground(vehicle)) {
        // Until the records read join, the list shows the log as this window
        // held it (with what was saved here since), or "Loading…".
        const std::vector<Record *> &held = BackgroundCollectionRead::heldList(*vehicle, Vehicle::C_maintenanceEvents);
        // Held records are followed only if rows of this vehicle are already on show. Otherwise
        // they could be an incomplete log, and "Loading…" is shown instead.
        MaintenanceLogIndex *index = m_shownVehicle == vehicle && m_shownFilter
            ? followLog(*vehicle, held, changes) : nullptr;
        // m_shownFilter is tested a second time because followLog() clears it when it has to make
        // the index afresh. The dereference that follows relies on this order.
        if (!index || !m_shownFilter || !followRows(changes, *m_shownFilter)) {
            showLoading(*vehicle);
            return;
        }
        showFigures(index->size());
        return;
    }
    const std::vector<Record *> &collection = BackgroundCollectionRead::heldList(*vehicle, Vehicle::C_maintenanceEvents);
    MaintenanceLogIndex *index = followLog(*vehicle, collection, changes);
    // Null means that no index could be made of these records; the list is then built from the
    // collection itself.
    if (!index) {
        showUnindexed(*vehicle, collection);
        return;
    }
    showLog(*vehicle, *index, changes);
}

// Brings the vehicle's index up to date and uses up the notes taken for it. `changes` receives
// what the caller must apply to the rows before anything else is shown. The index stays owned by
// m_logs; null is returned when none could be made.
MaintenanceLogIndex *MaintenanceLogTab::followLog(Vehicle &vehicle, const std::vector<Record *> &collection,
                                                  std::vector<MaintenanceLogChange> &changes)
{
    // Creates the entry if there is none, and from then on the signal handlers find the vehicle
    // and take notes for it.
    KeptLog &log = m_logs[&vehicle];
    const bool followed = log.index && !log.overflowed
        && log.index->follow(vehicle, collection, log.collectionChanged, log.written, changes);
    // Cleared only after follow() has read them, and also when it was skipped or failed: the index
    // made below takes in the whole collection, so older notes have nothing to add.
    log.written.clear();
    log.collectionChanged = false;
    log.overflowed = false;
    if (!followed) {
        // Made afresh here (its cost grows with the log): no view of the
        // one it replaces is kept in step any more.
        changes.clear();
        // The changes that would have brought the rows up to date are gone, so the rows must be
        // replaced. Clearing the filter makes every later test see them as not current.
        if (m_shownVehicle == &vehicle)
            m_shownFilter.reset();
        MaintenanceLogIndex::letGo(std::exchange(log.index, MaintenanceLogIndex::make(collection)));
    } else if (log.index->size() <= kLongLog && log.index->changedSinceMade() > 64 + log.index->size() / 8) {
        // A short log's index made afresh stops growing; the view shown stands.
        if (auto fresh = MaintenanceLogIndex::make(collection))
            MaintenanceLogIndex::letGo(std::exchange(log.index, std::move(fresh)));
    }
    return log.index.get();
}

// Applies the changes to the model's rows and to m_totals. `filter` must be the one the rows were
// made with, not the one just picked. On false some rows may already be gone while the totals are
// untouched, so the caller has to replace the view; both callers do. No changes at all is a
// success that touches nothing.
bool MaintenanceLogTab::followRows(const std::vector<MaintenanceLogChange> &changes, const MaintenanceLogFilter &filter)
{
    // Beyond a few rows, each told to the list, the view made anew costs less.
    constexpr std::size_t kMostRows = 64;
    // 64 changes are still applied one by one, 65 are not.
    if (changes.size() > kMostRows)
        return false;
    // A reference to the model's own list, so every row looked up below already reflects the
    // removals and insertions made before it.
    const std::vector<MaintenanceEvent *> &events = m_model->events();
    const MaintenanceSort sort = filter.sort;
    // `before` is missing for a record that is new to the log and `after` for one that has left
    // it. A record moved out of the picked category passes before but not after, so its row goes
    // although the record still exists.
    const auto shownBefore = [&](const MaintenanceLogChange &c) { return c.before && MaintenanceLog::passes(*c.before, filter); };
    const auto shownAfter = [&](const MaintenanceLogChange &c) { return c.after && MaintenanceLog::passes(*c.after, filter); };
    if (changes.size() == 1) {
        // One record: its row moves, comes, goes or shows its new values.
        const MaintenanceLogChange &c = changes.front();
        // -1 stands for "not shown". If the record should have been shown but has no row, the rows
        // are not what the changes assume, and the view is given up.
        const int from = shownBefore(c) ? MaintenanceLog::rowOf(events, sort, *c.before) : -1;
        if (shownBefore(c) && from < 0)
            return false;
        // The record still sits at its old row while its new place is sought, so rowFor() is told
        // which row that is.
        const int to = shownAfter(c) ? MaintenanceLog::rowFor(events, sort, *c.after, from) : -1;
        if (from >= 0 && to >= 0) {
            if (from == to)
                m_model->recordChanged(from);
            else
                m_model->moveRecord(from, to);
        } else if (from >= 0) {
            m_model->removeRecord(from);
        } else if (to >= 0) {
            m_model->insertRecord(to, c.record);
        }
    } else {
        // Several: out with the rows of their values before, then in with
        // those after, each where the rows left in place it.
        for (const MaintenanceLogChange &c : changes) {
            if (!shownBefore(c))
                continue;
            // The record itself may already hold its new values, so its row is sought by the
            // values it had before.
            const int row = MaintenanceLog::rowOf(events, sort, *c.before);
            if (row < 0)
                return false;
            m_model->removeRecord(row);
        }
        for (const MaintenanceLogChange &c : changes)
            if (shownAfter(c))
                m_model->insertRecord(MaintenanceLog::rowFor(events, sort, *c.after), c.record);
    }
    // Done only once every row has been placed, so a return of false leaves the totals alone. A
    // shown record whose cost goes from 80 to 95 is taken out with 80 and put back with 95; one
    // that no longer passes the filter is only taken out.
    for (const MaintenanceLogChange &c : changes) {
        if (shownBefore(c))
            m_totals.remove(*c.before);
        if (shownAfter(c))
            m_totals.add(*c.after);
    }
    return true;
}

// Applies the changes to the rows on show, then decides whether those rows will do, a prepared
// view fits, a short log's view is made here, or a worker starts on one. The changes go first
// because the old rows may stay on screen while the new view is made.
void MaintenanceLogTab::showLog(Vehicle &vehicle, MaintenanceLogIndex &index,
                                const std::vector<MaintenanceLogChange> &changes)
{
    // The view shown follows the changes, also while another is made.
    if (m_shownVehicle == &vehicle && m_shownFilter && !followRows(changes, *m_shownFilter))
        m_shownFilter.reset();
    // An empty m_shownFilter equals no filter, so rows given up just above are not current either.
    const bool current = m_shownVehicle == &vehicle && m_shownFilter == m_filter;
    if (current) {
        // The rows already match the picked filter, so a view still in the making was meant for
        // something else and must not replace them.
        m_underWay.reset();
        m_viewRead->cancel();
    } else if (m_prepared && m_preparedFor == &index && m_prepared->filter == m_filter && changes.empty()
               && index.changedSinceMade() == 0) {
        // The view the worker made with the index, for this filter.
        MaintenanceLogView prepared = std::move(*m_prepared);
        // The view was moved to a local first because showView() clears m_prepared as well.
        m_prepared.reset();
        showView(vehicle, std::move(prepared));
        return;
    } else if (index.size() <= kLongLog) {
        showView(vehicle, index.view(m_filter));
        return;
    } else if (!m_searchDelay->isActive()) {
        // Not reached while the user is still typing; the refresh at the end of the pause comes
        // here again with the final text.
        startView(vehicle, index);
    }
    // On a long log, a new sort or filter leaves the previous rows of the same vehicle on screen
    // until the worker's view arrives. "Loading…" appears only when there are no rows in step to
    // keep.
    if (m_shownVehicle != &vehicle || !m_shownFilter) {
        showLoading(vehicle);
        return;
    }
    if (m_rowTextsStale)
        m_model->contentsChanged();
    m_rowTextsStale = false;
    m_model->setUnit(vehicle.mileageUnit());
    showFigures(index.size());
}

// Replaces the rows with a finished view. The rows, m_shownFilter and m_totals are taken from the
// same view, because followRows() later changes them together and relies on their agreeing.
void MaintenanceLogTab::showView(Vehicle &vehicle, MaintenanceLogView view)
{
    m_underWay.reset();
    // Whatever the worker is still making is overtaken by this view.
    m_viewRead->cancel();
    m_prepared.reset();
    m_preparedFor = nullptr;
    m_shownVehicle = &vehicle;
    m_shownFilter = view.filter;
    m_totals = std::move(view.totals);
    m_rowTextsStale = false;
    RecordTabPage::keepPosition(m_list, *m_model, [&] {
        m_model->setEvents(std::move(view.events), vehicle.mileageUnit());
    });
    const auto kept = m_logs.find(&vehicle);
    showFigures(kept != m_logs.end() && kept->second.index ? kept->second.index->size() : 0);
}

// Starts making a view of a long log on the worker, labelled with the vehicle, index, generation
// and filter it is made for, so that viewArrived() can tell whether it still fits.
void MaintenanceLogTab::startView(Vehicle &vehicle, MaintenanceLogIndex &index)
{
    const ViewUnderWay made{&vehicle, &index, index.generation(), m_filter};
    // A refresh that finds the same view under way lets it go on. Starting again each time could
    // keep it from ever finishing while refreshes keep coming.
    if (m_underWay && m_underWay->vehicle == made.vehicle && m_underWay->index == made.index
        && m_underWay->generation == made.generation && m_underWay->filter == made.filter)
        return; // made already
    m_underWay = made;
    // What the index holds was prepared from the saved store and follows
    // what this window saved since: the worker needs no snapshot of its own.
    m_viewRead->start<MaintenanceLogView>([work = index.viewWork(m_filter)](ModelContext &) { return work(); },
                                          [this, made](std::optional<MaintenanceLogView> view) {
                                              viewArrived(made, std::move(view));
                                          });
}

void MaintenanceLogTab::viewArrived(const ViewUnderWay &made, std::optional<MaintenanceLogView> view)
{
    m_underWay.reset();
    Vehicle *vehicle = m_vehicle && !m_vehicle->isDeleted() ? m_vehicle : nullptr;
    const auto kept = vehicle ? m_logs.find(vehicle) : m_logs.end();
    // Made for what stands: shown. Otherwise the next refresh starts again.
    if (view && kept != m_logs.end() && vehicle == made.vehicle && kept->second.index.get() == made.index
        && made.index->generation() == made.generation && kept->second.written.empty()
        && !kept->second.collectionChanged && !kept->second.overflowed && m_filter == made.filter
        && !m_searchDelay->isActive()) {
        showView(*vehicle, std::move(*view));
        return;
    }
    if (!view && kept != m_logs.end() && kept->second.index && vehicle == made.vehicle) {
        // The worker could not read the store: made here.
        showView(*vehicle, kept->second.index->view(m_filter));
        return;
    }
    // The view is out of date. The refresh applies the pending notes first and then starts a view
    // for the present filter if one is still needed.
    m_page->refresh();
}

void MaintenanceLogTab::showLoading(Vehicle &vehicle)
{
    // The rows are emptied here, so no later change may be applied to them as if they were this
    // vehicle's log.
    m_shownVehicle = nullptr;
    m_shownFilter.reset();
    m_model->setEvents({}, vehicle.mileageUnit());
    m_exportButton->setEnabled(false);
    m_addButton->setEnabled(true);
    m_emptyImportButton->setEnabled(true);
    m_page->showLoading();
}

// Reads the model and m_totals, so it must come after the rows have been changed. `records` is the
// size of the whole log, not of the rows shown.
void MaintenanceLogTab::showFigures(std::size_t records)
{
    const std::vector<MaintenanceEvent *> &events = m_model->events();
    m_eventsCard->setValue(QString::number(events.size()));
    m_totalCard->setValue(asCurrency(m_totals.sum(), MaintenanceLog::currency(events)));
    m_lastCard->setValue(events.empty() ? QStringLiteral("\u2014")
                                        : MaintenanceLog::abbreviatedDate(events.front()->date()));
    m_addButton->setEnabled(true);
    m_emptyImportButton->setEnabled(true);
    m_exportButton->setEnabled(!events.empty());
    // Two flags, so that an empty log can be told from a filter without matches: 12 records of
    // which none pass give true and false, no records at all give false and false.
    m_page->showContent(records != 0, !events.empty());
}

// Filters, sorts and sums the collection in one go, without an index. The figures come from that
// summary and not from m_totals, which is emptied because nothing keeps it in step here.
void MaintenanceLogTab::showUnindexed(Vehicle &vehicle, const std::vector<Record *> &collection)
{
    std::vector<MaintenanceEvent *> records;
    records.reserve(collection.size());
    for (Record *r : collection)
        records.push_back(static_cast<MaintenanceEvent *>(r));
    MaintenanceLogSummary summary = MaintenanceLog::build(records, m_filter);
    m_underWay.reset();
    m_viewRead->cancel();
    m_shownVehicle = &vehicle;
    // Built whole on each refresh until its records can be indexed (the
    // index then made drops this view).
    m_shownFilter = m_filter;
    m_totals = {};
    RecordTabPage::keepPosition(m_list, *m_model, [&] {
        m_model->setEvents(std::move(summary.events), vehicle.mileageUnit());
    });
    const std::vector<MaintenanceEvent *> &events = m_model->events();
    m_eventsCard->setValue(QString::number(events.size()));
    m_totalCard->setValue(asCurrency(summary.totalCost, summary.currency));
    m_lastCard->setValue(summary.lastEventDate ? MaintenanceLog::abbreviatedDate(*summary.lastEventDate)
                                               : QStringLiteral("\u2014"));
    m_addButton->setEnabled(true);
    m_emptyImportButton->setEnabled(true);
    m_exportButton->setEnabled(!events.empty());
    m_page->showContent(!records.empty(), !events.empty());
}

// Returns true while the records are still being read, in which case the caller must not take the
// held records for the whole log. The first function runs on the worker and gets the filter by
// value; the second hands its result to m_logs and m_prepared.
bool MaintenanceLogTab::readInBackground(Vehicle *vehicle)
{
    // Read on a worker, and the log's index and the view for the filter of
    // the moment made there too; the records join this context in one step
    // and the change signal (or the call queued below) refreshes.
    return m_read->start<MaintenanceLog::PreparedLog>(
        vehicle, Vehicle::C_maintenanceEvents,
        [filter = m_filter](const std::vector<Record *> &records) { return MaintenanceLog::prepare(records, filter); },
        [this](const BackgroundCollectionRead::Done &done, std::shared_ptr<MaintenanceLog::PreparedLog> prepared) {
            // Without a prepared result only the refresh below follows, and followLog() then makes
            // the index itself.
            if (prepared) {
                auto *owner = static_cast<Vehicle *>(done.owner);
                MaintenanceLog::Adopted adopted =
                    MaintenanceLog::adoptPrepared(*prepared, done.replaced, !m_ctx.hasChanges());
                KeptLog &log = m_logs[owner];
                MaintenanceLogIndex::letGo(std::move(log.index));
                // The records reported as stale become the notes, and the collection is marked as
                // changed, so the next followLog() checks the adopted index against the records
                // now held. The prepared view is used only if that check finds no change.
                log = KeptLog{std::move(adopted.index), std::move(adopted.stale), true, false};
                m_prepared = std::move(adopted.view);
                m_preparedFor = log.index.get();
                if (m_shownVehicle == owner)
                    m_shownFilter.reset(); // a view of the records held before
            }
            // Queued, so that rebuild() runs after this callback has returned and not from inside
            // the read that called it.
            QMetaObject::invokeMethod(this, [this] { m_page->refresh(); }, Qt::QueuedConnection);
        });
}

void MaintenanceLogTab::openAddForm()
{
    openEditor(nullptr);
}

// A null event opens the sheet for a new record. While m_editor is set, a second request is
// ignored, so two drafts are not open at once.
void MaintenanceLogTab::openEditor(MaintenanceEvent *event)
{
    if (!m_vehicle || m_vehicle->isDeleted() || m_editor)
        return;
    if (event && event->isDeleted())
        return;
    auto *sheet = new MaintenanceEditorSheet(m_ctx, m_settings, m_errors, m_vehicle, event, this);
    // The sheet deletes itself when closed, so nothing here has to free it.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_editor = sheet;
    sheet->open();
}

// Only asks; the deletion runs from the callback once the user agrees. While one question is open,
// further requests are ignored.
void MaintenanceLogTab::requestDelete(MaintenanceEvent *event)
{
    if (!event || event->isDeleted() || m_confirmation)
        return;
    m_confirmation = askToDelete(this, tr("Delete maintenance record?"), MaintenanceLog::deleteConfirmationText(*event),
                                 [this, event] { deleteRecord(event); });
}

// The outcome of attempt() is not looked at: the record is noted and the list rebuilt either way.
// rebuild() is called directly, so the list does not wait for a later refresh.
void MaintenanceLogTab::deleteRecord(MaintenanceEvent *event)
{
    m_errors.attempt(QStringLiteral("delete maintenance record"), [&] { MaintenanceLog::deleteEvent(m_ctx, event); });
    // Its index finds it by its key, without looking through the log.
    if (const auto kept = m_logs.find(m_vehicle); kept != m_logs.end() && event)
        kept->second.written.push_back(event);
    rebuild();
}

// ---- Import and export -------------------------------------------------------

void MaintenanceLogTab::chooseImportFile()
{
    if (!m_vehicle)
        return;
    const QString path = FileDialogs::openFileName(this, tr("Import maintenance"), FileDialogs::startFolder(),
                                                   tr("Maintenance files (*.json *.csv *.JSON *.CSV)"));
    if (path.isEmpty())
        return;
    // An empty path means the dialog was cancelled; the remembered folder changes only when a file
    // was really chosen.
    FileDialogs::remember(path);
    importFrom(path);
}

JobProgressDialog *MaintenanceLogTab::progressDialog() const
{
    // The import and the export share this place because each refuses to start while the other is
    // running.
    return m_import->progressDialog() ? m_import->progressDialog() : m_exportProgress.data();
}

QMessageBox *MaintenanceLogTab::importResult() const { return m_import->result(); }

ImportQuestion *MaintenanceLogTab::importQuestion() const { return m_import->question(); }

void MaintenanceLogTab::importFrom(const QString &path)
{
    if (!m_vehicle || m_exportProgress)
        return;
    // The records are read, written and committed on the worker through a
    // connection of its own; this context then takes them in.
    const QUuid vehicleId = m_vehicle->id();
    const MileageUnit unit = m_vehicle->mileageUnit();
    const QString storePath = m_ctx.container()->path();
    m_import->start(
        tr("Importing maintenance…"), QString(),
        [path, vehicleId, unit, storePath](JobControl &control, ImportFallbacks fallbacks) {
            return StoreImportJob::outcomeOf(
                MaintenanceImporter::store(path, vehicleId, unit, storePath, &control, fallbacks),
                &MaintenanceImporter::resultMessage, &MaintenanceImporter::question);
        },
        &MaintenanceImporter::failureMessage);
}

void MaintenanceLogTab::chooseExportFile(ExportFormat format)
{
    // An export covers the rows shown, so with none there is nothing to write and no file is asked
    // for.
    if (!m_vehicle || shownEvents().empty())
        return;
    const bool csv = format == ExportFormat::csv;
    const QString ext = csv ? QStringLiteral("csv") : QStringLiteral("pdf");
    const QString path = FileDialogs::saveFileName(
        this, csv ? tr("Export maintenance CSV") : tr("Export maintenance PDF"),
        FileDialogs::proposedPath(MaintenanceExporter::defaultExportName(*m_vehicle, ext)),
        csv ? tr("CSV files (*.csv)") : tr("PDF documents (*.pdf)"), ext);
    if (path.isEmpty())
        return;
    FileDialogs::remember(path);
    exportTo(format, path);
}

void MaintenanceLogTab::exportTo(ExportFormat format, const QString &path)
{
    // Refuses while an import or another export is running.
    if (!m_vehicle || progressDialog())
        return;
    const bool csv = format == ExportFormat::csv;
    const QString action = csv ? QStringLiteral("export maintenance CSV") : QStringLiteral("export maintenance PDF");
    // The records as shown, in their order: read, filtered and sorted again
    // on the worker through a read connection of its own (the store as last
    // saved, which the list shows), so the window copies none of them. A Stop
    // (or a quit) gives its reads and the making of the file up as well.
    const QString storePath = m_ctx.container()->path();
    const QUuid vehicleId = m_vehicle->id();
    // The filter of the rows on screen, which can lag behind m_filter during a typing pause or
    // while a view is being made. m_filter serves only when no view is shown.
    const MaintenanceLogFilter filter = m_shownFilter.value_or(m_filter);
    // Shared by both functions below: the job fills it in and the end of the job reads it, so it
    // has to outlive this method.
    auto written = std::make_shared<MaintenanceExporter::CsvFile>(); // what it tells of the file
    auto *dialog = new JobProgressDialog(csv ? tr("Exporting maintenance CSV…")
                                             : tr("Exporting maintenance PDF…"),
                                         this);
    m_exportProgress = dialog;
    dialog->start(
        [csv, path, storePath, vehicleId, filter, written](JobControl &control) {
            *written = MaintenanceExporter::writeStored(csv, storePath, vehicleId, filter, path, control);
        },
        [this, action, written](BackgroundJob &job) {
            // Cleared before anything is shown or emitted, so that a handler of exportFinished can
            // start the next export or import.
            m_exportProgress = nullptr;
            // A failure is reported and a success with a headline gets a notice. A job that was
            // stopped falls through both and ends without a message.
            if (job.outcome() == BackgroundJob::Outcome::failed)
                m_errors.report(action, job.errorMessage());
            else if (job.succeeded() && !written->headline.isEmpty())
                m_exportNotice = showAlert(this, QMessageBox::Information, tr("Export"), written->headline,
                                           written->details);
            // Sent after every outcome, with true only when the job succeeded.
            emit exportFinished(job.succeeded());
        });
}

} // namespace dulvo
