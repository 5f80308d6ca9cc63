#include "Views/Maintenance/MaintenanceLogTab.h"

#include "Models/BackgroundCollectionRead.h"
#include "Models/EnumLabels.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/IconProvider.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Interchange/ImportResult.h"
#include "Services/Interchange/FileOutput.h"
#include "Services/Maintenance/MaintenanceExporter.h"
#include "Services/Maintenance/MaintenanceImporter.h"
#include "Views/Components/Sheets/Alert.h"
#include "Views/Components/Sheets/JobProgressDialog.h"
#include "Views/Components/Sheets/FlowLayout.h"
#include "Views/Components/Lists/RecordTabPage.h"
#include "Views/Components/Lists/RefreshGate.h"
#include "Views/Components/Lists/RecordActions.h"
#include "Views/Components/Behaviours/FileDialogs.h"
#include "Views/Components/Lists/ListHeader.h"
#include "Views/Components/Lists/StatCard.h"
#include "Views/Components/Sheets/StoreImportJob.h"
#include "Views/Components/Lists/UnavailableView.h"
#include "Views/Maintenance/MaintenanceEditorSheet.h"
#include "Views/Maintenance/MaintenanceRow.h"

#include <QComboBox>
#include <QUuid>
#include <QFileDialog>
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
    // A change of maintenance records after the log was taken up (a write,
    // one come or gone, a save or a take-in): the next build looks at each
    // record again. What the log keeps of a record is read from the record
    // alone, so writes to other records leave it as it is.
    onCollectionChanges(m_ctx, this, RecordType::Vehicle, Vehicle::C_maintenanceEvents, RecordType::MaintenanceEvent,
                        [this] {
                            m_adoptedLog = nullptr;
                            m_logStale = true;
                        });
    m_import = new StoreImportJob(this, m_ctx);
    connect(m_import, &StoreImportJob::finished, this, &MaintenanceLogTab::importFinished);

    m_page->refreshFrom(m_ctx, [this] {
        if (logMayHaveChanged())
            rebuild();
    }, false);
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
        m_filter.category = ListHeader::picked<MaintenanceCategory>(m_categoryPicker);
        if (!m_resettingFilters)
            rebuild();
    });
    connect(m_performerPicker, &QComboBox::currentIndexChanged, this, [this] {
        m_filter.performer = *ListHeader::picked<PerformerFilter>(m_performerPicker);
        if (!m_resettingFilters)
            rebuild();
    });
    connect(m_sortPicker, &QComboBox::currentIndexChanged, this, [this] {
        m_filter.sort = *ListHeader::picked<MaintenanceSort>(m_sortPicker);
        if (!m_resettingFilters)
            rebuild();
    });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_filter.search = text;
        if (!m_resettingFilters)
            rebuild();
    });
    return header;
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
    m_list = new QListView(m_page);
    m_model = new MaintenanceLogListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new MaintenanceRowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setBatchSize(kLayoutBatch);
    setUpRecordList(m_list, tr("Maintenance records"));
    // On a row, Return opens the record and Delete (or Backspace) asks to delete it.
    bindRecordActions<MaintenanceEvent>(m_list, {[this](int row) { return m_model->eventAt(row); },
                                                 [this](MaintenanceEvent *e) { openEditor(e); },
                                                 [this](MaintenanceEvent *e) { requestDelete(e); }, true});
}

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

void MaintenanceLogTab::resetFilters()
{
    const MaintenanceLogFilter fresh;
    m_resettingFilters = true;
    m_search->clear();
    setCategoryFilter(fresh.category);
    setPerformerFilter(fresh.performer);
    setSort(fresh.sort);
    m_resettingFilters = false;
    m_filter = fresh;
    m_logStale = true;
}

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
        m_leftByUser = false;
        resetFilters();
        m_page->refreshGate()->markStale();
    }
    m_page->refreshGate()->refreshIfStale();
}

void MaintenanceLogTab::hideEvent(QHideEvent *event)
{
    VehicleTabPage::hideEvent(event);
    if (!event->spontaneous())
        m_leftByUser = true;
}

bool MaintenanceLogTab::logMayHaveChanged() const
{
    const Vehicle *vehicle = m_vehicle && !m_vehicle->isDeleted() ? m_vehicle : nullptr;
    return m_logStale || vehicle != m_builtFor || (vehicle && vehicle->revision() != m_builtRevision);
}

void MaintenanceLogTab::refreshRead()
{
    m_logStale = true;
    m_page->refresh();
}

void MaintenanceLogTab::rebuild()
{
    // A vehicle deleted elsewhere shows nothing until the detail screen moves on.
    Vehicle *vehicle = m_vehicle && !m_vehicle->isDeleted() ? m_vehicle : nullptr;
    m_logStale = false;
    m_builtFor = vehicle;
    m_builtRevision = vehicle ? vehicle->revision() : 0;
    std::vector<MaintenanceEvent *> records;
    bool asAdopted = false; // the records are those just taken up, unchanged
    if (vehicle) {
        if (!readInBackground(vehicle)) {
            records = vehicle->maintenanceEvents();
            m_shownWhole = vehicle;
            asAdopted = m_adoptedLog == vehicle;
        } else if (m_shownWhole == vehicle) {
            // The log as this window held it (whole, with what was saved here
            // since) until the rows written elsewhere are read.
            for (Record *r : BackgroundCollectionRead::held(*vehicle, Vehicle::C_maintenanceEvents))
                records.push_back(static_cast<MaintenanceEvent *>(r));
        } else {
            // Nothing of it shown yet: no figures until it is read.
            m_model->setEvents({}, vehicle->mileageUnit());
            m_exportButton->setEnabled(false);
            m_page->showLoading();
            m_logStale = true; // built when read
            return;
        }
    }
    const bool hasRecords = !records.empty();

    MaintenanceLogSummary summary;
    if (vehicle)
        summary = MaintenanceLog::build(records, m_filter, asAdopted);
    else
        summary.currency = QStringLiteral("GBP");
    const std::size_t shown = summary.events.size();

    // A long list is laid out a batch of rows per event, so that a million
    // rows do not hold the window up in one; only from the top, since a kept
    // scroll position beyond the first batch would not be there yet.
    m_list->setLayoutMode(m_list->verticalScrollBar()->value() == 0 ? QListView::Batched : QListView::SinglePass);
    RecordTabPage::keepPosition(m_list, *m_model, [&] {
        m_model->setEvents(std::move(summary.events), vehicle ? vehicle->mileageUnit() : MileageUnit::miles);
    });

    m_eventsCard->setValue(QString::number(shown));
    m_totalCard->setValue(asCurrency(summary.totalCost, summary.currency));
    m_lastCard->setValue(summary.lastEventDate ? MaintenanceLog::abbreviatedDate(*summary.lastEventDate)
                                               : QStringLiteral("\u2014"));

    m_addButton->setEnabled(vehicle != nullptr);
    m_emptyImportButton->setEnabled(vehicle != nullptr);
    m_exportButton->setEnabled(shown != 0);
    m_page->showContent(hasRecords, shown != 0);
}

bool MaintenanceLogTab::readInBackground(Vehicle *vehicle)
{
    // Read on a worker, and the log's texts and orders made there too; the
    // records join this context in one step and the change signal rebuilds.
    // The view for the filter as it is now is made there as well.
    return m_read->start(vehicle, Vehicle::C_maintenanceEvents,
                         [filter = m_filter](const std::vector<Record *> &records) {
                             return MaintenanceLog::prepare(records, filter);
                         },
                         [this](const BackgroundCollectionRead::Done &done) {
                             if (done.prepared) {
                                 const bool sameValues = !m_ctx.hasChanges();
                                 auto *owner = static_cast<Vehicle *>(done.owner);
                                 MaintenanceLog::adoptPrepared(*owner, done.prepared, done.replaced, sameValues);
                                 m_adoptedLog = sameValues ? owner : nullptr;
                                 // Every record read was held here already: no change
                                 // signal comes, and the log shows them from here.
                                 if (done.replaced.size()
                                     == BackgroundCollectionRead::held(*owner, Vehicle::C_maintenanceEvents).size())
                                     QMetaObject::invokeMethod(this, [this] { refreshRead(); }, Qt::QueuedConnection);
                             } else {
                                 QMetaObject::invokeMethod(this, [this] { refreshRead(); }, Qt::QueuedConnection);
                             }
                         });
}

void MaintenanceLogTab::openAddForm()
{
    openEditor(nullptr);
}

void MaintenanceLogTab::openEditor(MaintenanceEvent *event)
{
    if (!m_vehicle || m_vehicle->isDeleted() || m_editor)
        return;
    if (event && event->isDeleted())
        return;
    auto *sheet = new MaintenanceEditorSheet(m_ctx, m_settings, m_errors, m_vehicle, event, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_editor = sheet;
    sheet->open();
}

void MaintenanceLogTab::requestDelete(MaintenanceEvent *event)
{
    if (!event || event->isDeleted() || m_confirmation)
        return;
    m_confirmation = askToDelete(this, tr("Delete maintenance record?"), MaintenanceLog::deleteConfirmationText(*event),
                                 [this, event] { deleteRecord(event); });
}

void MaintenanceLogTab::deleteRecord(MaintenanceEvent *event)
{
    m_errors.attempt(QStringLiteral("delete maintenance record"), [&] { MaintenanceLog::deleteEvent(m_ctx, event); });
    rebuild();
}

// ---- Import and export -------------------------------------------------------

void MaintenanceLogTab::chooseImportFile()
{
    if (!m_vehicle)
        return;
    const QString path = QFileDialog::getOpenFileName(this, tr("Import maintenance"),
                                                      FileDialogs::startFolder(),
                                                      tr("Maintenance files (*.json *.csv *.JSON *.CSV)"));
    if (path.isEmpty())
        return;
    FileDialogs::remember(path);
    importFrom(path);
}

JobProgressDialog *MaintenanceLogTab::progressDialog() const
{
    return m_import->progressDialog() ? m_import->progressDialog() : m_exportProgress.data();
}

QMessageBox *MaintenanceLogTab::importResult() const { return m_import->result(); }

QMessageBox *MaintenanceLogTab::importQuestion() const { return m_import->question(); }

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
    if (!m_vehicle || shownEvents().empty())
        return;
    const bool csv = format == ExportFormat::csv;
    const QString ext = csv ? QStringLiteral("csv") : QStringLiteral("pdf");
    QFileDialog dialog(this, csv ? tr("Export maintenance CSV") : tr("Export maintenance PDF"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(csv ? tr("CSV files (*.csv)") : tr("PDF documents (*.pdf)"));
    dialog.setDefaultSuffix(ext);
    dialog.setDirectory(FileDialogs::startFolder());
    dialog.selectFile(MaintenanceExporter::defaultExportName(*m_vehicle, ext));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    FileDialogs::remember(dialog.selectedFiles().first());
    exportTo(format, dialog.selectedFiles().first());
}

void MaintenanceLogTab::exportTo(ExportFormat format, const QString &path)
{
    if (!m_vehicle || progressDialog())
        return;
    const bool csv = format == ExportFormat::csv;
    const QString action = csv ? QStringLiteral("export maintenance CSV") : QStringLiteral("export maintenance PDF");
    // The records as shown now, in their order, copied so the store may go on.
    auto snapshot = std::make_shared<MaintenanceExporter::Snapshot>(
        MaintenanceExporter::snapshot(shownEvents(), *m_vehicle));
    auto written = std::make_shared<MaintenanceExporter::CsvFile>(); // its text let go of once written
    auto *dialog = new JobProgressDialog(csv ? tr("Exporting maintenance CSV…")
                                             : tr("Exporting maintenance PDF…"),
                                         this);
    m_exportProgress = dialog;
    dialog->start(
        [csv, path, snapshot, written](JobControl &control) {
            control.checkpoint(0.05);
            QByteArray data;
            if (csv) {
                *written = MaintenanceExporter::csvFile(*snapshot);
                data = std::exchange(written->text, QString()).toUtf8();
            } else {
                const auto pdf = MaintenanceExporter::pdf(snapshot->events, *snapshot->vehicle);
                if (!pdf)
                    throw UserError("PDF generation failed");
                data = *pdf;
            }
            // The last moment to give up: nothing has been written yet.
            control.checkpoint(0.9);
            FileOutput::write(path, data);
            control.checkpoint(1.0);
        },
        [this, action, written](BackgroundJob &job) {
            m_exportProgress = nullptr;
            if (job.outcome() == BackgroundJob::Outcome::failed)
                m_errors.report(action, job.errorMessage());
            else if (job.succeeded() && !written->headline.isEmpty())
                m_exportNotice = showAlert(this, QMessageBox::Information, tr("Export"), written->headline,
                                           written->details);
            emit exportFinished(job.succeeded());
        });
}

} // namespace dulvo
