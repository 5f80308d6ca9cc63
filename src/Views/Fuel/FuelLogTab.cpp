/*
 * Shows one vehicle's fill-ups and their figures, with rebuild() as the hub. A short log already
 * in memory is sorted and summed at once by showHere(); any other is summarised on a worker and
 * comes back through summaryArrived() to showSummary(). Both ways end in showFigures() and
 * showRest(). A summary is tagged with vehicle, sort and a generation counter that the context's
 * signals raise, and this tag tells whether it still fits. Estimates take a path of their own: a
 * plan is made, kept in m_plan while the user is asked, and written by applyEstimates().
 */
#include "Views/Fuel/FuelLogTab.h"

#include "Models/BackgroundCollectionRead.h"
#include "Models/BackgroundStoreRead.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Models/StoreReadConnection.h"
#include "Platform/IconProvider.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Common/TextRules.h"
#include "Services/Fuel/FuelStats.h"
#include "Services/Settings/AppSettings.h"
#include "Views/Components/Lists/BatchedListView.h"
#include "Views/Components/Lists/RecordTabPage.h"
#include "Views/Components/Lists/RefreshGate.h"
#include "Views/Components/Lists/ListHeader.h"
#include "Views/Components/Lists/RecordActions.h"
#include "Views/Components/Lists/StatCard.h"
#include "Views/Components/Lists/UnavailableView.h"
#include "Views/Components/Sheets/Alert.h"
#include "Views/Fuel/FuelEntrySheet.h"
#include "Views/Fuel/FuelRow.h"
#include "Views/Style/Style.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace dulvo {

namespace {

// Rows the list lays out per event.
constexpr int kLayoutBatch = 50000;

} // namespace

FuelLogTab::FuelLogTab(ModelContext &ctx, AppSettings &settings, ErrorReporter &errors, QWidget *parent)
    : VehicleTabPage(parent), m_ctx(ctx), m_settings(settings), m_errors(errors)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_page = new RecordTabPage(this);
    m_page->setContentGrows(true);
    root->addWidget(m_page);
    m_header = buildHeader();
    m_page->setHeader(m_header);
    m_emptyState = buildEmptyState();
    m_page->setListContent(buildList());

    // Two settings affect what is drawn: the badge on estimated rows, and whether the banner
    // offers its button or the disabled label. Other keys need no refresh.
    connect(&m_settings, &AppSettings::settingsChanged, this, [this](const QString &key) {
        if (key == SettingsKey::showEstimatedMileageBadge || key == SettingsKey::fuelMileageInterpolationEnabled)
            m_page->refreshGate()->request();
    });
    // There are two readers so that rebuild() can cancel or restart a summary without disturbing a
    // plan that is being made.
    m_read = new BackgroundStoreRead(m_ctx, this);
    m_planRead = new BackgroundStoreRead(m_ctx, this);
    // A long log is made again only when what it shows may have changed.
    connect(&m_ctx, &ModelContext::fieldWritten, this, [this](Record *record, int) {
        // The type test must stay in front of the static_cast, which is valid for fill-ups only.
        // Writes to another vehicle or its fill-ups leave the counter alone, so the summary on
        // show stays current.
        if (record == m_vehicle
            || (record->recordType() == RecordType::FuelEntry
                && static_cast<FuelEntry *>(record)->vehicle() == m_vehicle))
            ++m_generation;
    });
    connect(&m_ctx, &ModelContext::collectionChanged, this, [this](Record *owner, int collection) {
        if (owner == m_vehicle && collection == Vehicle::C_fuelEntries)
            ++m_generation;
    });
    connect(&m_ctx, &ModelContext::takenIn, this, [this](quint32 types) {
        // The mask has one bit per record type, at the position of its enum value. It does not say
        // which records came in, so fill-ups of another vehicle move the counter too; the price is
        // a summary made once more than needed.
        if (types & ((1u << int(RecordType::FuelEntry)) | (1u << int(RecordType::Vehicle))))
            ++m_generation;
    });
    // Stays last: rebuild() uses the list, the cards and m_read, so all of them must exist before
    // a refresh can reach it.
    m_page->refreshFrom(m_ctx, [this] { rebuild(); });
}

QWidget *FuelLogTab::buildHeader()
{
    auto *header = new QWidget(this);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *figures = new ListHeader(header);
    m_countCard = figures->addFigure(QStringLiteral("Fill-ups"));
    m_totalCard = figures->addFigure(QStringLiteral("Total spent"));
    // The miles in these two titles are only a start; showFigures() replaces them with the unit of
    // the vehicle.
    m_consumptionCard = figures->addFigure(FuelLog::consumptionLabel(MileageUnit::miles));
    m_costCard = figures->addFigure(FuelLog::costPerDistanceLabel(MileageUnit::miles));
    m_sortPicker = figures->addPicker<FuelSort>(QStringLiteral("Sort"));
    figures->addStretch();
    column->addWidget(figures);
    connect(m_sortPicker, &QComboBox::currentIndexChanged, this, [this] {
        // The picked value is dereferenced without a test, so the picker must have a current item
        // whenever its index changes.
        m_sort = *ListHeader::picked<FuelSort>(m_sortPicker);
        rebuild();
    });

    // The missing-mileage banner: orange at 8 % behind the row.
    m_banner = new QFrame(header);
    m_banner->setObjectName(QStringLiteral("missingMileageBanner"));
    // A QLabel is a QFrame too. Without the object name in the selector, the fill would also be
    // painted behind the labels inside the banner.
    m_banner->setStyleSheet(QStringLiteral("QFrame#missingMileageBanner { background: %1; }")
                                .arg(viewstyle::sheetColour(viewstyle::bannerFill(viewstyle::orange()))));
    auto *row = new QHBoxLayout(m_banner);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(10);
    auto *icon = new QLabel(m_banner);
    const int iconSize = QFontMetrics(font()).height();
    icon->setPixmap(IconProvider::pixmap(QStringLiteral("questionmark.circle"), iconSize, viewstyle::orange(),
                                         devicePixelRatioF()));
    row->addWidget(icon);
    m_bannerText = viewstyle::plainLabel(QString(), m_banner);
    m_bannerText->setFont(viewstyle::font(viewstyle::TextStyle::callout, QFont::Normal, font()));
    row->addWidget(m_bannerText);
    row->addStretch(1);
    m_estimateButton = new QPushButton(QStringLiteral("Estimate from dates"), m_banner);
    m_estimateButton->setAutoDefault(false);
    connect(m_estimateButton, &QPushButton::clicked, this, &FuelLogTab::estimateFromDates);
    row->addWidget(m_estimateButton);
    m_disabledLabel = viewstyle::plainLabel(QStringLiteral("Interpolation disabled"), m_banner);
    m_disabledLabel->setFont(viewstyle::font(viewstyle::TextStyle::caption, QFont::Normal, font()));
    viewstyle::setTextColor(m_disabledLabel, viewstyle::secondary(palette()));
    row->addWidget(m_disabledLabel);
    column->addWidget(m_banner);
    m_bannerDivider = viewstyle::divider(header);
    column->addWidget(m_bannerDivider);
    return header;
}

QWidget *FuelLogTab::buildEmptyState()
{
    // The view is the page's own; only its text and button are set here.
    UnavailableView *empty = m_page->emptyState();
    empty->setContent(QStringLiteral("No fuel entries yet"), QStringLiteral("fuelpump"));
    empty->setMessage(QStringLiteral("Log every fill-up to track consumption and cost over time."));
    m_addButton = empty->addButton(QStringLiteral("Add Fuel Entry"));
    connect(m_addButton, &QPushButton::clicked, this, &FuelLogTab::openAddForm);
    return empty;
}

QWidget *FuelLogTab::buildList()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Rows begin with a volume: no type-ahead. A long log is laid out a
    // batch of rows per event.
    m_list = new BatchedListView(kLayoutBatch, page);
    m_model = new FuelLogListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new FuelRowDelegate(m_list));
    // The view may then take the size of one row for all of them, which keeps a long list cheap to
    // lay out. In return the delegate has to give every row the same height.
    m_list->setUniformItemSizes(true);
    setUpRecordList(m_list, QStringLiteral("Fill-ups"));
    // The row is looked up in the model at each call, so the actions follow whatever rows
    // rebuild() put there last.
    bindRecordActions<FuelEntry>(m_list, {[this](int row) { return m_model->entryAt(row); },
                                          [this](FuelEntry *e) { openEditor(e); },
                                          [this](FuelEntry *e) { requestDelete(e); }, true});
    column->addWidget(m_list, 1);

    m_showAllButton = new QPushButton(page);
    m_showAllButton->setFlat(true);
    m_showAllButton->setAutoDefault(false);
    m_showAllButton->setCursor(Qt::PointingHandCursor);
    connect(m_showAllButton, &QPushButton::clicked, this, &FuelLogTab::toggleShowAll);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 4, 12, 8);
    row->addWidget(m_showAllButton);
    row->addStretch(1);
    column->addLayout(row);
    return page;
}

Vehicle *FuelLogTab::liveVehicle() const
{
    // A vehicle deleted elsewhere shows nothing until the detail screen moves on.
    return m_vehicle && !m_vehicle->isDeleted() ? m_vehicle : nullptr;
}

void FuelLogTab::setVehicle(Vehicle *vehicle)
{
    // Setting the same vehicle again keeps the scroll position, the selection and a pending plan.
    if (m_vehicle == vehicle)
        return;
    m_vehicle = vehicle;
    // All that belongs to the former vehicle goes before rebuild(). A summary left here would be
    // shown under the new vehicle until its own arrived, and a plan left here holds estimates for
    // other fill-ups.
    m_plan.clear();
    m_read->cancel();
    m_planRead->cancel();
    m_underWay.reset();
    m_summary.reset();
    m_list->scrollToTop();
    m_list->clearSelection();
    rebuild();
}

void FuelLogTab::setSort(FuelSort sort)
{
    // Only the picker is set; its change handler stores m_sort and rebuilds. That keeps one path
    // for code and user, and the menu in step with the list.
    ListHeader::pick(m_sortPicker, std::optional(sort));
}

void FuelLogTab::toggleShowAll()
{
    // For a long log whose summary still fits, this only changes how many of its keys are shown;
    // nothing is read again on a worker.
    m_showAll = !m_showAll;
    rebuild();
}

std::vector<FuelEntry *> FuelLogTab::shownEntries() const
{
    return m_model->entries();
}

bool FuelLogTab::isUpToDate() const
{
    // No read under way and no summary is how rebuild() leaves a short log, which counts as
    // current. A summary counts only while its vehicle, sort and generation all match those of the
    // moment.
    return !m_underWay && (!m_summary || m_summary->made == Made{liveVehicle(), m_sort, m_generation});
}

QWidget *FuelLogTab::currentContent() const
{
    return m_page->currentContent();
}

FuelEntrySheet *FuelLogTab::editor() const
{
    // m_editor is a QPointer and turns null when the sheet is destroyed; the cast of null gives
    // null again.
    return qobject_cast<FuelEntrySheet *>(m_editor.data());
}

void FuelLogTab::rebuild()
{
    Vehicle *vehicle = liveVehicle();
    // No vehicle counts as an empty short log. It takes the quick way that clears the tab, and
    // below that branch the vehicle is known not to be null.
    const std::optional<std::vector<FuelEntry *>> held = vehicle ? shortLog(*vehicle) : std::vector<FuelEntry *>();
    if (held) {
        // Cancelling and resetting m_underWay belong together. If it stayed set, isUpToDate()
        // would remain false, and a later wish for the same log would start no read.
        m_read->cancel();
        m_underWay.reset();
        m_summary.reset();
        showHere(vehicle, *held);
        return;
    }
    const Made wanted{vehicle, m_sort, m_generation};
    if (m_summary && m_summary->made == wanted) {
        showSummary(*vehicle);
        return;
    }
    // Repeated refreshes for one state share one read. With generation 7 under way, another
    // refresh at 7 starts nothing; a fill-up written meanwhile makes it 8, and the read is started
    // anew for that.
    if (m_underWay != wanted) {
        m_underWay = wanted;
        // The worker gets the vehicle's id rather than its pointer, because it works on a snapshot
        // context and has to find the vehicle there.
        m_read->start<std::optional<FuelLogSummary>>(
            [id = vehicle->id(), sort = m_sort](ModelContext &snapshot) { return FuelLog::summarise(snapshot, id, sort); },
            [this, wanted](std::optional<std::optional<FuelLogSummary>> summary) {
                summaryArrived(wanted, std::move(summary));
            });
    }
    // Until it comes: what the tab showed of the vehicle, else "Loading…".
    if (m_summary) {
        showSummary(*vehicle);
        return;
    }
    m_model->setEntries({}, vehicle->mileageUnit(), m_settings.showEstimatedMileageBadge());
    m_showAllButton->setVisible(false);
    // showRest() sets this on the other paths but does not run here. A fill-up can be added while
    // the log is still loading.
    m_addButton->setEnabled(true);
    m_page->showLoading();
}

std::optional<std::vector<FuelEntry *>> FuelLogTab::shortLog(const Vehicle &vehicle) const
{
    // Both a log not yet read and one too long give nullopt, which sends the caller to a worker.
    // The length is tested on the held records before fuelEntries() is called: 2000 fill-ups pass,
    // 2001 do not.
    if (!BackgroundCollectionRead::isRead(vehicle, Vehicle::C_fuelEntries))
        return std::nullopt;
    const std::vector<Record *> &held = BackgroundCollectionRead::heldList(vehicle, Vehicle::C_fuelEntries);
    if (held.size() > kShortLog)
        return std::nullopt;
    return vehicle.fuelEntries();
}

void FuelLogTab::showHere(Vehicle *vehicle, const std::vector<FuelEntry *> &all)
{
    std::vector<FuelEntry *> entries = FuelLog::sorted(all, m_sort);
    // The total and the figures are taken from the whole log, before the rows are cut below. Taken
    // later, the cards would sum only the rows on show and the show-all button would never appear.
    const std::size_t total = entries.size();
    const FuelLogFigures figures = vehicle ? FuelLog::figures(*vehicle, all, entries) : FuelLogFigures();
    if (vehicle)
        showFigures(*vehicle, figures);
    // Cut after sorting, so what remains is the head of the chosen order, which need not be the
    // newest fill-ups.
    if (!m_showAll && entries.size() > std::size_t(FuelLog::recentLimit))
        entries.resize(std::size_t(FuelLog::recentLimit));
    RecordTabPage::keepPosition(m_list, *m_model, [&] {
        m_model->setEntries(std::move(entries), vehicle ? vehicle->mileageUnit() : MileageUnit::miles,
                            m_settings.showEstimatedMileageBadge());
    });
    showRest(vehicle != nullptr, total, figures.missingMileage);
}

void FuelLogTab::showSummary(Vehicle &vehicle)
{
    const Summary &s = *m_summary;
    const std::size_t total = s.keys->size();
    // A log that was not read yet comes this way however short it is, so the limit alone will not
    // do: with a limit of 10 and 4 keys, 4 rows are shown. The model gets the full key list and
    // this count, not a shortened copy.
    const std::size_t shown = m_showAll ? total : std::min(total, std::size_t(FuelLog::recentLimit));
    RecordTabPage::keepPosition(m_list, *m_model, [&] {
        m_model->setKeys(m_ctx, s.keys, shown, vehicle.mileageUnit(), m_settings.showEstimatedMileageBadge());
    });
    showFigures(vehicle, s.figures);
    showRest(true, total, s.figures.missingMileage);
}

void FuelLogTab::summaryArrived(const Made &made, std::optional<std::optional<FuelLogSummary>> summary)
{
    // Cleared ahead of every return, so that the next rebuild() is free to start a read.
    m_underWay.reset();
    Vehicle *vehicle = liveVehicle();
    // The user has moved on to another vehicle or sort during the read. The result is dropped and
    // a refresh asks for what is wanted now. A changed generation alone does not lead here.
    if (!vehicle || vehicle != made.vehicle || m_sort != made.sort) {
        m_page->refresh();
        return;
    }
    if (!summary) {
        // The worker could not read the store: made here.
        showHere(vehicle, vehicle->fuelEntries());
        return;
    }
    if (!*summary)
        return; // the vehicle is gone from the store: its deletion refreshes the tab
    // Tagged with the state that was asked for, not the present one. If a fill-up was written
    // during the read, the tag says 7 while the counter is at 8, so isUpToDate() is false and the
    // next rebuild() reads again. The keys are shared and constant, so a holder can keep them
    // after m_summary is replaced.
    m_summary = Summary{made, std::make_shared<const std::vector<qint64>>(std::move((*summary)->keys)),
                        (*summary)->figures};
    // Made for the fill-ups of the moment or not, it is the newest there is;
    // the next refresh makes another when they changed since.
    showSummary(*vehicle);
}

void FuelLogTab::showFigures(Vehicle &vehicle, const FuelLogFigures &figures)
{
    const MileageUnit unit = vehicle.mileageUnit();
    const FuelStats &stats = figures.stats;
    m_countCard->setValue(formatInteger(qint64(figures.count)));
    m_totalCard->setValue(asCurrency(stats.totalCost, figures.currency));
    m_consumptionCard->setTitle(FuelLog::consumptionLabel(unit));
    m_consumptionCard->setValue(stats.consumptionValue());
    m_costCard->setTitle(FuelLog::costPerDistanceLabel(unit));
    const FigureText perDistance = stats.costPerDistance(figures.currency);
    m_costCard->setValue(perDistance.text);
    // Set even when it is empty, so that a tip for earlier figures does not linger on the card.
    m_costCard->setToolTip(perDistance.toolTip);
}

void FuelLogTab::showRest(bool hasVehicle, std::size_t total, int missing)
{
    // Measured on the whole log and not on the rows shown, so the button stays after the list is
    // expanded and can fold it again.
    const bool more = total > std::size_t(FuelLog::recentLimit);
    m_showAllButton->setVisible(more);
    m_showAllButton->setText(m_showAll ? QStringLiteral("Show latest 10") : QStringLiteral("See more entries"));
    m_showAllButton->setIcon(
        IconProvider::icon(m_showAll ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down")));

    const bool interpolation = m_settings.fuelMileageInterpolationEnabled();
    m_banner->setVisible(missing >= 1);
    m_bannerDivider->setVisible(missing >= 1);
    m_bannerText->setText(FuelLog::missingMileageText(missing));
    // Exactly one of the two is shown in the banner: the button when interpolation is enabled, the
    // label when it is not.
    m_estimateButton->setVisible(interpolation);
    m_disabledLabel->setVisible(!interpolation);

    m_addButton->setEnabled(hasVehicle);
    m_page->showContent(total != 0, true);
}

void FuelLogTab::openAddForm()
{
    openEditor(nullptr);
}

FuelEntrySheet *FuelLogTab::openEditor(FuelEntry *entry)
{
    Vehicle *vehicle = liveVehicle();
    // One sheet at a time: while m_editor is set, a further call opens nothing and returns
    // nullptr. The same goes for a vehicle or an entry that has been deleted.
    if (!vehicle || m_editor || (entry && entry->isDeleted()))
        return nullptr;
    auto *sheet = new FuelEntrySheet(m_ctx, m_settings, m_errors, vehicle, entry, this);
    // Without this the closed sheet would live on as a child of the tab, m_editor would stay set,
    // and every later call would be refused.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_editor = sheet;
    // open() does not wait for the user, so the caller gets a sheet that is still on screen.
    sheet->open();
    return sheet;
}

void FuelLogTab::requestDelete(FuelEntry *entry)
{
    // A second request is ignored while a question is still open.
    if (!entry || entry->isDeleted() || m_deleteBox)
        return;
    m_deleteBox = askToDelete(this, QStringLiteral("Delete fuel entry?"), FuelLog::deleteConfirmationText(*entry),
                              [this, entry] { deleteEntry(entry); });
}

void FuelLogTab::deleteEntry(FuelEntry *entry)
{
    if (!entry)
        return;
    // The result of attempt() is not looked at, because rebuild() shows the log as it then stands,
    // whether the deletion went through or not.
    m_errors.attempt(QStringLiteral("delete fuel entry"), [&] { FuelLog::deleteEntry(m_ctx, *entry); });
    rebuild();
}

void FuelLogTab::estimateFromDates()
{
    Vehicle *vehicle = liveVehicle();
    // Further clicks do nothing while a plan is being made or its box is open, so two plans cannot
    // compete for m_plan.
    if (!vehicle || m_estimateBox || m_planRead->isReading())
        return;
    // shortLog() serves only as a test here; the planner takes the fill-ups from the vehicle
    // itself.
    if (shortLog(*vehicle)) {
        askToApply(FuelLog::planEstimates(*vehicle), vehicle->mileageUnit());
        return;
    }
    m_planRead->start<std::optional<FuelEstimates>>(
        [id = vehicle->id()](ModelContext &snapshot) -> std::optional<FuelEstimates> {
            const Vehicle *stored = storedVehicle(snapshot, id);
            return stored ? std::optional(FuelLog::planEstimates(*stored)) : std::nullopt;
        },
        [this, vehicle](std::optional<std::optional<FuelEstimates>> made) {
            // The captured pointer is used only once it has proved to be the vehicle still on
            // show. A result for any other vehicle is dropped without a word.
            if (liveVehicle() != vehicle || m_estimateBox)
                return;
            if (!made) // the worker could not read the store: planned here
                made = FuelLog::planEstimates(*vehicle);
            if (*made)
                askToApply(**made, vehicle->mileageUnit());
        });
}

void FuelLogTab::askToApply(const FuelEstimates &estimates, MileageUnit unit)
{
    m_plan = estimates.plan;
    // Fill-ups whose estimate would leave the bounds of a mileage are named.
    if (m_plan.empty()) {
        // With nothing to fill in and nothing left out, no box appears at all.
        if (!estimates.leftOut.isEmpty())
            m_estimateBox = showAlert(this, QMessageBox::Warning, QStringLiteral("Mileage not estimated"),
                                      QStringLiteral("No missing mileage could be estimated."), estimates.leftOut);
        return;
    }
    // Closing the dialog any other way than Apply is a cancel.
    m_estimateBox = ask(this,
                        {.icon = QMessageBox::Question,
                         .title = QStringLiteral("Estimate missing mileage?"),
                         .headline = FuelLog::estimateSummary(m_plan, unit),
                         .message = estimates.leftOut,
                         .confirm = QStringLiteral("Apply"),
                         .confirmByDefault = true},
                        [this](bool apply) {
                            if (apply)
                                applyEstimates();
                            else
                                m_plan.clear();
                        });
}

void FuelLogTab::applyEstimates()
{
    Vehicle *vehicle = liveVehicle();
    // The plan leaves m_plan before anything is written, so it is applied once at most, even if
    // the write fails. A second call finds it empty and returns.
    const std::vector<FuelMileageEstimator::Estimate> plan = std::move(m_plan);
    m_plan.clear();
    if (!vehicle || plan.empty())
        return;
    m_errors.attempt(QStringLiteral("estimate fuel mileage"),
                     [&] { FuelMileageEstimator::apply(m_ctx, *vehicle, plan); });
    rebuild();
}

} // namespace dulvo
