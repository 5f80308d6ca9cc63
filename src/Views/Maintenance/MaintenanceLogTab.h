#pragma once

// The maintenance tab of one vehicle: its records and garage appointments in
// one list that the user filters by category, performer and a search text and
// orders by date, cost or mileage, with three figure cards above it. Records
// are added and edited in the maintenance editor sheet and deleted after a
// confirmation (a completed record's parts go back to stock). The filters
// live as long as the tab; nothing of them is stored. The tab refreshes from
// the store's change signal.

#include "Services/Maintenance/MaintenanceLog.h"
#include "Views/VehicleTabPage.h"

#include <QPointer>

#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QListView;
class QMessageBox;
class QPushButton;

namespace dulvo {

class AppSettings;
class BackgroundCollectionRead;
class ErrorReporter;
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
    QMessageBox *importQuestion() const;
    QMessageBox *exportNotice() const { return m_exportNotice; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Search, filters and sort back to where a fresh visit starts.
    void resetFilters();
    QWidget *buildHeader();
    QWidget *buildEmptyState();
    void buildList();
    void rebuild();
    // Starts (or goes on with) reading the vehicle's records on a worker;
    // false when they are read already, or are to be read here.
    bool readInBackground(Vehicle *vehicle);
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
    Vehicle *m_shownWhole = nullptr; // the vehicle whose whole log the list showed last
    // The vehicle whose log was just taken up from the worker, while nothing
    // of the context has been written, saved or taken in since.
    Vehicle *m_adoptedLog = nullptr;
    // What the last build showed: the list is built again on a change of the
    // context only when its records, its vehicle or its filter may have
    // changed since (a take-in of other records leaves a long log as it is).
    bool logMayHaveChanged() const;
    void refreshRead(); // after a read of the log on a worker
    bool m_logStale = true;
    const Vehicle *m_builtFor = nullptr;
    std::uint32_t m_builtRevision = 0;
    QPointer<JobProgressDialog> m_exportProgress;
    QPointer<QMessageBox> m_exportNotice;
    UnavailableView *m_noMatches = nullptr;
    QListView *m_list = nullptr;
    MaintenanceLogListModel *m_model = nullptr;
    QPointer<QWidget> m_editor;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace dulvo
