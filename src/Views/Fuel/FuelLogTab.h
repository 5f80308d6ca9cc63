#pragma once

// The fuel tab of one vehicle: four figure cards (fill-ups, total spent,
// consumption, cost per distance), the sort menu, a banner when fill-ups lack
// a mileage with the action that estimates them from dates, and the list of
// fill-ups (the latest 10 until the user asks for more). Fill-ups are added
// and edited in the fuel entry sheet and deleted after a confirmation. The
// sort and the expanded list live as long as the tab; nothing of them is
// stored. The tab refreshes from the store's change signal.
//
// A log the window holds already, of at most kShortLog fill-ups, is made
// here on each change. Any other (one never read here, or long) is made on a
// worker over a read snapshot of the store (FuelLog::summarise): the order of
// its fill-ups' store keys and its figures; the list reads only the rows it
// draws. Until that comes, the tab shows what it showed of the vehicle, or
// "Loading…"; it is made again only when a fill-up, the vehicle or the sort
// changed. So selecting a vehicle of any number of fill-ups, saving one into
// it or taking in others' records costs the window's thread what a short log
// costs. "Estimate from dates" plans a long log on a worker too.

#include "Services/Fuel/FuelLog.h"
#include "Views/VehicleTabPage.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QListView;
class QMessageBox;
class QPushButton;

namespace dulvo {

class AppSettings;
class BackgroundStoreRead;
class ErrorReporter;
class FuelEntry;
class FuelEntrySheet;
class FuelLogListModel;
class ModelContext;
class StatCard;
class RecordTabPage;
class Vehicle;

class FuelLogTab : public VehicleTabPage {
    Q_OBJECT
public:
    // The longest log the window holds that is made here.
    static constexpr std::size_t kShortLog = 2000;

    FuelLogTab(ModelContext &ctx, AppSettings &settings, ErrorReporter &errors, QWidget *parent = nullptr);

    void setVehicle(Vehicle *vehicle) override;
    void openAddForm() override;

    Vehicle *vehicle() const { return m_vehicle; }
    FuelSort sort() const { return m_sort; }
    void setSort(FuelSort sort);
    bool showsAllEntries() const { return m_showAll; }
    void toggleShowAll();

    // The rows shown, in order.
    std::vector<FuelEntry *> shownEntries() const;
    // Whether the rows and figures are those of the vehicle, sort and
    // fill-ups of the moment: none is being made on a worker.
    bool isUpToDate() const;

    // Opens the sheet on a fill-up (nullptr: a new one).
    FuelEntrySheet *openEditor(FuelEntry *entry);
    // Asks "Delete fuel entry?"; Delete runs deleteEntry().
    void requestDelete(FuelEntry *entry);
    // Deletes at once; a failure is reported as "delete fuel entry".
    void deleteEntry(FuelEntry *entry);
    // "Estimate from dates": plans (a long log on a worker), and asks "Estimate missing mileage?"
    // when there is anything to fill in, naming under it the fill-ups whose
    // mileage could not be estimated within the bounds of a mileage; when
    // there are only such, says so in "Mileage not estimated".
    void estimateFromDates();
    // "Apply": writes the plan as one unit of work; a failure is reported as
    // "estimate fuel mileage". The plan is dropped either way.
    void applyEstimates();
    const std::vector<FuelMileageEstimator::Estimate> &pendingPlan() const { return m_plan; }

    // Parts, for tests and accessibility.
    QWidget *header() const { return m_header; }
    StatCard *countCard() const { return m_countCard; }
    StatCard *totalCard() const { return m_totalCard; }
    StatCard *consumptionCard() const { return m_consumptionCard; }
    StatCard *costPerDistanceCard() const { return m_costCard; }
    QComboBox *sortPicker() const { return m_sortPicker; }
    QWidget *banner() const { return m_banner; }
    QLabel *bannerText() const { return m_bannerText; }
    QPushButton *estimateButton() const { return m_estimateButton; }
    QLabel *interpolationDisabledLabel() const { return m_disabledLabel; }
    QListView *listView() const { return m_list; }
    FuelLogListModel *listModel() const { return m_model; }
    QPushButton *showAllButton() const { return m_showAllButton; }
    QWidget *emptyState() const { return m_emptyState; }
    QPushButton *emptyStateAddButton() const { return m_addButton; }
    QWidget *currentContent() const;
    // The estimate's question, or its "Mileage not estimated" alert.
    QMessageBox *estimateConfirmation() const { return m_estimateBox; }
    QMessageBox *deleteConfirmation() const { return m_deleteBox; }
    FuelEntrySheet *editor() const;

private:
    // A log made on a worker: for which vehicle, sort and fill-ups.
    struct Made {
        const Vehicle *vehicle = nullptr;
        FuelSort sort = FuelSort::dateDesc;
        std::uint64_t generation = 0;
        bool operator==(const Made &) const = default;
    };
    struct Summary {
        Made made;
        std::shared_ptr<const std::vector<qint64>> keys;
        FuelLogFigures figures;
    };

    QWidget *buildHeader();
    QWidget *buildEmptyState();
    QWidget *buildList();
    void rebuild();
    // The vehicle's fill-ups when the window holds them all and they are few.
    std::optional<std::vector<FuelEntry *>> shortLog(const Vehicle &vehicle) const;
    // The log made here from all of the vehicle's fill-ups (none: no vehicle).
    void showHere(Vehicle *vehicle, const std::vector<FuelEntry *> &all);
    // The long log made on a worker.
    void showSummary(Vehicle &vehicle);
    void summaryArrived(const Made &made, std::optional<std::optional<FuelLogSummary>> summary);
    void showFigures(Vehicle &vehicle, const FuelLogFigures &figures);
    // The show-all button, the banner, and the content for `total` fill-ups.
    void showRest(bool hasVehicle, std::size_t total, int missing);
    void askToApply(const FuelEstimates &estimates, MileageUnit unit);
    Vehicle *liveVehicle() const;

    ModelContext &m_ctx;
    AppSettings &m_settings;
    ErrorReporter &m_errors;
    Vehicle *m_vehicle = nullptr;
    FuelSort m_sort = FuelSort::dateDesc;
    bool m_showAll = false;
    std::vector<FuelMileageEstimator::Estimate> m_plan;
    // Moves on with every change of a fill-up or a vehicle.
    std::uint64_t m_generation = 0;
    BackgroundStoreRead *m_read = nullptr;     // a long log's summary
    BackgroundStoreRead *m_planRead = nullptr; // a long log's estimates
    std::optional<Made> m_underWay;
    std::optional<Summary> m_summary; // the long log shown

    RecordTabPage *m_page = nullptr;
    QWidget *m_header = nullptr;
    StatCard *m_countCard = nullptr;
    StatCard *m_totalCard = nullptr;
    StatCard *m_consumptionCard = nullptr;
    StatCard *m_costCard = nullptr;
    QComboBox *m_sortPicker = nullptr;
    QWidget *m_banner = nullptr;
    QWidget *m_bannerDivider = nullptr;
    QLabel *m_bannerText = nullptr;
    QPushButton *m_estimateButton = nullptr;
    QLabel *m_disabledLabel = nullptr;
    QWidget *m_emptyState = nullptr;
    QPushButton *m_addButton = nullptr;
    QListView *m_list = nullptr;
    FuelLogListModel *m_model = nullptr;
    QPushButton *m_showAllButton = nullptr;
    QPointer<QWidget> m_editor;
    QPointer<QMessageBox> m_estimateBox;
    QPointer<QMessageBox> m_deleteBox;
};

} // namespace dulvo
