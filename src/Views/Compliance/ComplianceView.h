#pragma once

// The compliance tab of one vehicle: three status cards (MOT, road tax,
// insurance, each for the record of that type with the latest expiry), a sort
// menu and the list of all the vehicle's compliance records, or an empty state
// without records. Records are added and edited in ComplianceFormView and
// deleted after a confirmation, together with their pending reminders. While
// reminders cannot reach the user (no notification service, no session bus,
// a reminders file that cannot be written), one line at the top says so and
// why. The sort order lives as long as the tab and is never stored. The tab
// refreshes from the store's change signal, at local midnight, and after a
// jump of the wall clock or a change of the time zone (WallClockWatcher).

#include "Services/Compliance/ComplianceList.h"
#include "Views/VehicleTabPage.h"

#include <QDate>
#include <QPointer>
#include <QTimer>

#include <array>

class QComboBox;
class QLabel;
class QListView;
class QMessageBox;
class QPushButton;

namespace dulvo {

class AppSettings;
class ComplianceFormView;
class ComplianceListModel;
class ComplianceRecord;
class ComplianceStatusCard;
class ErrorReporter;
class ModelContext;
class NotificationCenter;
class RecordTabPage;
class Vehicle;

class ComplianceView : public VehicleTabPage {
    Q_OBJECT
public:
    ComplianceView(ModelContext &ctx, AppSettings &settings, ErrorReporter &errors, NotificationCenter &center,
                   QWidget *parent = nullptr);

    void setVehicle(Vehicle *vehicle) override;
    void openAddForm() override;

    Vehicle *vehicle() const { return m_vehicle; }
    ComplianceSort sort() const { return m_sort; }
    void setSort(ComplianceSort sort);
    // The records listed, in order.
    const std::vector<ComplianceRecord *> &shownRecords() const;

    // Opens the form on a record (nullptr: a new one).
    ComplianceFormView *openEditor(ComplianceRecord *record);
    ComplianceFormView *openForm() const;
    // Asks "Delete record?"; Delete runs deleteRecord().
    QMessageBox *requestDelete(ComplianceRecord *record);
    QMessageBox *deleteConfirmation() const { return m_confirmation; }
    // Deletes at once as one unit of work with the record's reminders; a
    // failure goes to the error reporter as "delete compliance record".
    void deleteRecord(ComplianceRecord *record);

    // Parts, for tests.
    QLabel *reminderProblem() const { return m_reminderProblem; }
    QWidget *header() const { return m_header; }
    const std::array<ComplianceStatusCard *, 3> &cards() const { return m_cards; }
    QComboBox *sortPicker() const { return m_sortPicker; }
    QListView *listView() const { return m_list; }
    ComplianceListModel *listModel() const { return m_model; }
    QWidget *emptyState() const { return m_emptyState; }
    QPushButton *emptyStateAddButton() const { return m_addButton; }
    QWidget *currentContent() const;

private:
    QWidget *buildHeader();
    QWidget *buildEmptyState();
    void rebuild();
    // The local day or the time zone may have changed: rebuilds if so.
    void clockMayHaveTurned();
    void scheduleMidnight();

    ModelContext &m_ctx;
    AppSettings &m_settings;
    ErrorReporter &m_errors;
    NotificationCenter &m_center;
    Vehicle *m_vehicle = nullptr;
    ComplianceSort m_sort = ComplianceSort::expirySoonest;

    QLabel *m_reminderProblem = nullptr;
    RecordTabPage *m_page = nullptr;
    QWidget *m_header = nullptr;
    std::array<ComplianceStatusCard *, 3> m_cards{};
    QComboBox *m_sortPicker = nullptr;
    QWidget *m_emptyState = nullptr;
    QPushButton *m_addButton = nullptr;
    QListView *m_list = nullptr;
    ComplianceListModel *m_model = nullptr;
    QPointer<ComplianceFormView> m_form;
    QPointer<QMessageBox> m_confirmation;
    QTimer m_midnight;   // single shot, to the next local midnight
    QDate m_shownDay;    // the local day the tab was last built on
    QByteArray m_shownZone;
};

} // namespace dulvo
