#pragma once

// The maintenance tab of one vehicle: its records and garage appointments in
// one list that the user filters by category, performer and a search text and
// orders by date, cost or mileage, with three figure cards above it. Records
// are added and edited in the maintenance editor sheet and deleted after a
// confirmation (a completed record's parts go back to stock). The filters
// live as long as the tab; nothing of them is stored. The tab refreshes from
// the store's change signal.
//
// It keeps each vehicle's log it showed as a MaintenanceLogIndex and follows
// the records the context writes, adds and removes: a save of a few records
// moves their rows in the list (rows in, out, moved or changed, never the
// list made again) and their figures, in time that does not grow with the
// log. A view for other filters, or of another vehicle, is made here for a
// log of up to kLongLog records; a longer one is worked out on a worker
// (the search a short while after the last keystroke, the typed text kept)
// while the list shows what it showed, or "Loading…" for another vehicle.

#include "Services/Maintenance/MaintenanceLogIndex.h"
#include "Views/VehicleTabPage.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QListView;
class QMessageBox;
class QPushButton;
class QTimer;

namespace dulvo {

class AppSettings;
class BackgroundCollectionRead;
class BackgroundStoreRead;
class ErrorReporter;
class ImportQuestion;
class JobProgressDialog;
class MaintenanceEvent;
class MaintenanceLogListModel;
class ModelContext;
class StatCard;
class StoreImportJob;
class UnavailableView;
class RecordTabPage;
class Vehicle;

class MaintenanceLogTab : public VehicleTabPage {
    Q_OBJECT
public:
    // A log of more records than this has its views worked out on a worker.
    static constexpr std::size_t kLongLog = 20000;
    // How long after the last keystroke the search of a long log starts.
    static constexpr int kSearchDelayMs = 250;

    MaintenanceLogTab(ModelContext &ctx, AppSettings &settings, ErrorReporter &errors, QWidget *parent = nullptr);

    void setVehicle(Vehicle *vehicle) override;
    void openAddForm() override;

    Vehicle *vehicle() const { return m_vehicle; }
    const MaintenanceLogFilter &filter() const { return m_filter; }
    void setCategoryFilter(std::optional<MaintenanceCategory> category);
    void setPerformerFilter(PerformerFilter performer);
    void setSort(MaintenanceSort sort);
    void setSearch(const QString &text);

    // The records shown, in order.
    const std::vector<MaintenanceEvent *> &shownEvents() const;
    // Whether they are the view of the vehicle for the filters of the
    // moment: none is being made on a worker, no search waits for the
    // typing to pause.
    bool isUpToDate() const;

    // Opens the editor on a record (nullptr: a new one).
    void openEditor(MaintenanceEvent *event);
    // Asks "Delete maintenance record?"; Delete runs deleteRecord().
    void requestDelete(MaintenanceEvent *event);
    // Deletes at once as one unit of work; a failure goes to the error
    // reporter as "delete maintenance record" and the record stays.
    void deleteRecord(MaintenanceEvent *event);

    enum class ExportFormat { csv, pdf };
    // Imports a JSON or CSV file into the vehicle: the file is read, its
    // records made and saved off the GUI thread under a progress dialog with
    // Cancel. When the file has rows the import names or columns it does not
    // read, nothing is stored until the user answers (importQuestion()). importFinished()
    // carries the text of the "Import" alert ("Imported 2 events", "Import
    // failed: …"); an import cancelled, here or at the question, stores
    // nothing and shows no alert (an empty text).
    void importFrom(const QString &path);
    // Writes the shown records, in their order, off the GUI thread under a
    // progress dialog with Cancel (a cancelled export writes no file);
    // failures go to the error reporter as "export maintenance CSV" /
    // "export maintenance PDF". A CSV file that an import would not give
    // every record back from is written, then the "Export" alert
    // (exportNotice()) names the records it leaves out. exportFinished()
    // says whether the file was written.
    void exportTo(ExportFormat format, const QString &path);
    // The import's or export's progress dialog while one runs.
    JobProgressDialog *progressDialog() const;

signals:
    void importFinished(const QString &message);
    void exportFinished(bool written);

public:
    // Parts, for tests and accessibility.
    QWidget *header() const { return m_header; }
    StatCard *eventsCard() const { return m_eventsCard; }
    StatCard *totalCard() const { return m_totalCard; }
    StatCard *lastEventCard() const { return m_lastCard; }
    QListView *listView() const { return m_list; }
    MaintenanceLogListModel *listModel() const { return m_model; }
    QWidget *currentContent() const;
    QWidget *emptyState() const { return m_emptyState; }
    UnavailableView *noMatchesState() const { return m_noMatches; }
    QMessageBox *deleteConfirmation() const;
    QComboBox *categoryPicker() const { return m_categoryPicker; }
    QComboBox *performerPicker() const { return m_performerPicker; }
    QComboBox *sortPicker() const { return m_sortPicker; }
    QLineEdit *searchField() const { return m_search; }
    QPushButton *importButton() const { return m_importButton; }
    QPushButton *emptyStateImportButton() const { return m_emptyImportButton; }
    QToolButton *exportButton() const { return m_exportButton; }
    QMessageBox *importResult() const;
    ImportQuestion *importQuestion() const;
    QMessageBox *exportNotice() const { return m_exportNotice; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // What the tab keeps of a vehicle's log it showed: its index, and what
    // the context changed of its records since the index last looked.
    struct KeptLog {
        std::shared_ptr<MaintenanceLogIndex> index;
        std::vector<MaintenanceEvent *> written;
        bool collectionChanged = false;
        bool overflowed = false; // more written than are followed one by one
    };
    // A view being made on a worker: for which vehicle, index and filter.
    struct ViewUnderWay {
        const Vehicle *vehicle = nullptr;
        const MaintenanceLogIndex *index = nullptr;
        std::uint64_t generation = 0;
        MaintenanceLogFilter filter;
    };

    // Search, filters and sort back to where a fresh visit starts.
    void resetFilters();
    QWidget *buildHeader();
    QWidget *buildEmptyState();
    void buildList();
    // A filter changed: the view for it, at once or (a search of a long log)
    // a short while after the last keystroke.
    void filterChanged(bool typed);
    void rebuild();
    // Starts (or goes on with) reading the vehicle's records on a worker;
    // false when they are read already, or are to be read here.
    bool readInBackground(Vehicle *vehicle);
    // The index of the vehicle's log brought up to the context; what changed
    // goes to `changes`. Null when its records cannot be indexed yet.
    MaintenanceLogIndex *followLog(Vehicle &vehicle, const std::vector<Record *> &collection,
                                   std::vector<MaintenanceLogChange> &changes);
    // Moves the rows of the list (a view for `filter`) and its figures as
    // `changes` says; false when so many changed that the view is made anew.
    bool followRows(const std::vector<MaintenanceLogChange> &changes, const MaintenanceLogFilter &filter);
    // Shows the view of the vehicle's log for the filter of the moment: kept
    // in step, made here, or started on a worker.
    void showLog(Vehicle &vehicle, MaintenanceLogIndex &index, const std::vector<MaintenanceLogChange> &changes);
    void showView(Vehicle &vehicle, MaintenanceLogView view);
    void startView(Vehicle &vehicle, MaintenanceLogIndex &index);
    void viewArrived(const ViewUnderWay &made, std::optional<MaintenanceLogView> view);
    // Records whose rows no view shows yet: "Loading…".
    void showLoading(Vehicle &vehicle);
    // The figures, buttons and content of the rows the list shows.
    void showFigures(std::size_t records);
    // The log built here from records not all saved yet (no index holds them).
    void showUnindexed(Vehicle &vehicle, const std::vector<Record *> &collection);
    void chooseImportFile();
    void chooseExportFile(ExportFormat format);

    ModelContext &m_ctx;
    AppSettings &m_settings;
    ErrorReporter &m_errors;
    Vehicle *m_vehicle = nullptr;
    MaintenanceLogFilter m_filter;
    bool m_leftByUser = false;      // hidden by a move to another tab or screen
    bool m_resettingFilters = false;

    RecordTabPage *m_page = nullptr;
    QWidget *m_header = nullptr;
    StatCard *m_eventsCard = nullptr;
    StatCard *m_totalCard = nullptr;
    StatCard *m_lastCard = nullptr;
    QComboBox *m_categoryPicker = nullptr;
    QComboBox *m_performerPicker = nullptr;
    QComboBox *m_sortPicker = nullptr;
    QLineEdit *m_search = nullptr;
    QWidget *m_emptyState = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_emptyImportButton = nullptr;
    QPushButton *m_importButton = nullptr;
    QToolButton *m_exportButton = nullptr;
    StoreImportJob *m_import = nullptr;
    BackgroundCollectionRead *m_read = nullptr;
    BackgroundStoreRead *m_viewRead = nullptr; // views of long logs
    QTimer *m_searchDelay = nullptr;
    std::unordered_map<const Vehicle *, KeptLog> m_logs;
    // What the list shows: a view of this vehicle's log for this filter, kept
    // in step with its index (none: rows of no view, or a view no more kept).
    const Vehicle *m_shownVehicle = nullptr;
    std::optional<MaintenanceLogFilter> m_shownFilter;
    MaintenanceLogTotals m_totals;
    // The view the worker's read of a log made, for the first view of its index.
    std::optional<MaintenanceLogView> m_prepared;
    const MaintenanceLogIndex *m_preparedFor = nullptr;
    std::optional<ViewUnderWay> m_underWay;
    // Rows show what other records hold (the parts' names): their texts are
    // made again when such records change.
    bool m_rowTextsStale = false;
    QPointer<JobProgressDialog> m_exportProgress;
    QPointer<QMessageBox> m_exportNotice;
    UnavailableView *m_noMatches = nullptr;
    QListView *m_list = nullptr;
    MaintenanceLogListModel *m_model = nullptr;
    QPointer<QWidget> m_editor;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace dulvo
