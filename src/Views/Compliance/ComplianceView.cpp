/*
 * Runs the compliance tab: it builds the cards, sort picker, list and empty state once, then
 * refills them through rebuild(). Store changes, a new sort, another vehicle and a turned day or
 * time zone all lead there. rebuild() reads the vehicle's records in the chosen order, hands them
 * to the list model and the cards, and sets the timer for the next midnight. Editing and deleting
 * go through guarded dialogs, one of each kind at a time.
 */
#include "Views/Compliance/ComplianceView.h"

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/IconProvider.h"
#include "Platform/NotificationCenter.h"
#include "Platform/WallClockWatcher.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Compliance/ComplianceRecordService.h"
#include "Services/Settings/AppSettings.h"
#include "Views/Components/Lists/RecordTabPage.h"
#include "Views/Components/Lists/RecordActions.h"
#include "Views/Components/Lists/RecordListView.h"
#include "Views/Components/Lists/UnavailableView.h"
#include "Views/Compliance/ComplianceFormView.h"
#include "Views/Compliance/ComplianceRow.h"
#include "Views/Compliance/ComplianceStatusCard.h"
#include "Views/Style/Style.h"
#include "Views/Style/ToneColours.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace dulvo {

using namespace viewstyle;

ComplianceView::ComplianceView(ModelContext &ctx, AppSettings &settings, ErrorReporter &errors,
                               NotificationCenter &center, QWidget *parent)
    : VehicleTabPage(parent), m_ctx(ctx), m_settings(settings), m_errors(errors), m_center(center)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_page = new RecordTabPage(this);
    root->addWidget(m_page);
    m_reminderProblem = plainLabel(QString(), this);
    m_reminderProblem->setWordWrap(true);
    m_reminderProblem->setContentsMargins(16, 8, 16, 8);
    setTextColor(m_reminderProblem,
                 withContrast(toneColour(StatusTone::orange, palette()), palette().window().color(), textContrast));
    m_page->addAboveHeader(m_reminderProblem);
    const auto showReminderProblem = [this] {
        const QString problem = m_center.deliveryProblem();
        m_reminderProblem->setText(problem);
        m_reminderProblem->setVisible(!problem.isEmpty());
    };
    connect(&m_center, &NotificationCenter::deliveryProblemChanged, this, showReminderProblem);
    // The signal only tells of later changes, so a problem that already exists is fetched once
    // here.
    showReminderProblem();
    m_header = buildHeader();
    m_page->setHeader(m_header);

    m_emptyState = buildEmptyState();
    // Rows begin with their type's label: typed letters find the next record of a type.
    auto *list = new RecordListView(m_page);
    // m_model is set just below; the lambda reads it through this when the user types, not now.
    list->setTypeAhead([this](const QString &text, int from) { return m_model->rowStartingWith(text, from); });
    m_list = list;
    m_model = new ComplianceListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ComplianceRowDelegate(m_list));
    setUpRecordList(m_list, tr("Compliance records"));
    m_list->setSpacing(2);
    bindRecordActions<ComplianceRecord>(m_list, {[this](int row) { return m_model->recordAt(row); },
                                                 [this](ComplianceRecord *r) { openEditor(r); },
                                                 [this](ComplianceRecord *r) { requestDelete(r); }});
    m_page->setListContent(m_list);

    // "in N days" and the status turn with the local day: one single-shot
    // wait for the next midnight, and at once after a resume or a change of
    // the wall clock or the time zone (the timer counts on the monotonic
    // clock).
    m_midnight.setSingleShot(true);
    m_midnight.setTimerType(Qt::PreciseTimer);
    connect(&m_midnight, &QTimer::timeout, this, &ComplianceView::clockMayHaveTurned);
    connect(&WallClockWatcher::instance(), &WallClockWatcher::jumped, this, &ComplianceView::clockMayHaveTurned);

    // Left to the end, since rebuild() touches the cards, the list, the model and the add button,
    // which must all exist by then.
    m_page->refreshFrom(m_ctx, [this] { rebuild(); });
}

// Both branches set the single-shot timer again, as rebuild() does so itself. The zone is compared
// as well as the date because a new zone can keep the date and still move midnight.
void ComplianceView::clockMayHaveTurned()
{
    if (Clock::today() != m_shownDay || Clock::timeZone().id() != m_shownZone)
        rebuild();
    else
        scheduleMidnight();
}

// Counts to the end of the day shown, not of the current day, so a midnight already passed gives a
// wait of zero or less.
void ComplianceView::scheduleMidnight()
{
    // A timer may fire a little early; it is then set again for what is left.
    const qint64 wait = Clock::now().msecsTo(Clock::startOfDay(m_shownDay.addDays(1)));
    // QTimer takes an int and no negative wait. At 23:30 on the shown day this is normally
    // 1,800,000 ms; once midnight has passed it is 0 and the timer fires at the next turn of the
    // event loop.
    m_midnight.start(int(std::clamp<qint64>(wait, 0, std::numeric_limits<int>::max())));
}

QWidget *ComplianceView::buildHeader()
{
    auto *header = new QWidget(this);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *strip = new QScrollArea(header);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    auto *cards = new QWidget(strip);
    auto *row = new QHBoxLayout(cards);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    // The cards start without a record; rebuild() later matches each one by its type, not by its
    // position.
    for (std::size_t i = 0; i < m_cards.size(); ++i) {
        m_cards[i] = new ComplianceStatusCard(ComplianceList::cardTypes[i], nullptr, cards);
        row->addWidget(m_cards[i]);
    }
    row->addStretch(1);
    strip->setWidget(cards);
    // Measured after the cards are in the layout, as the strip has no vertical scroll bar to make
    // up for a lower height.
    strip->setFixedHeight(cards->sizeHint().height());
    column->addWidget(strip);
    column->addWidget(divider(header));

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 16, 8);
    bar->setSpacing(6);
    QLabel *caption = plainLabel(tr("Sort"), header);
    setTextColor(caption, secondary(palette()));
    m_sortPicker = new QComboBox(header);
    m_sortPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_sortPicker->setAccessibleName(tr("Sort"));
    // The enum value travels as item data, so reading the choice depends neither on the label nor
    // on the item's position.
    for (ComplianceSort s : allCases<ComplianceSort>())
        m_sortPicker->addItem(label(s), int(s));
    caption->setBuddy(m_sortPicker);
    bar->addWidget(caption);
    bar->addWidget(m_sortPicker);
    bar->addStretch(1);
    column->addLayout(bar);
    column->addWidget(divider(header));
    // Connected only after the items are added: the first addItem moves the index from -1 to 0 and
    // would call rebuild() before the list and its model exist.
    connect(m_sortPicker, &QComboBox::currentIndexChanged, this, [this] {
        m_sort = static_cast<ComplianceSort>(m_sortPicker->currentData().toInt());
        rebuild();
    });
    return header;
}

// Fills the page's own empty-state widget, so m_page must exist. rebuild() switches the button
// kept here.
QWidget *ComplianceView::buildEmptyState()
{
    UnavailableView *empty = m_page->emptyState();
    empty->setContent(tr("No compliance records"), QStringLiteral("checkmark.seal"));
    empty->setMessage(tr("Track MOT, road tax, insurance and other renewals so you never miss an expiry."));
    m_addButton = empty->addButton(tr("Add Record"), UnavailableView::Prominence::prominent);
    connect(m_addButton, &QPushButton::clicked, this, &ComplianceView::openAddForm);
    return empty;
}

// Setting the same vehicle again leaves scroll position and selection alone. For another one they
// are reset before rebuild(), which would otherwise carry the old list's position over.
void ComplianceView::setVehicle(Vehicle *vehicle)
{
    if (m_vehicle == vehicle)
        return;
    m_vehicle = vehicle;
    m_list->scrollToTop();
    m_list->clearSelection();
    rebuild();
}

// Goes through the picker, whose change signal sets m_sort and rebuilds. Choosing the current sort
// changes no index and so does nothing.
void ComplianceView::setSort(ComplianceSort sort)
{
    m_sortPicker->setCurrentIndex(m_sortPicker->findData(int(sort)));
}

const std::vector<ComplianceRecord *> &ComplianceView::shownRecords() const { return m_model->records(); }

QWidget *ComplianceView::currentContent() const { return m_page->currentContent(); }

void ComplianceView::rebuild()
{
    // Day and zone are stored first because scheduleMidnight() counts from m_shownDay, and
    // clockMayHaveTurned() compares against both.
    m_shownDay = Clock::today();
    m_shownZone = Clock::timeZone().id();
    scheduleMidnight();
    // A deleted vehicle counts as none: the list is empty, the cards lose their records and the
    // add button is disabled.
    Vehicle *vehicle = m_vehicle && !m_vehicle->isDeleted() ? m_vehicle : nullptr;
    std::vector<ComplianceRecord *> records;
    std::map<ComplianceType, ComplianceRecord *> latest;
    if (vehicle) {
        records = ComplianceList::sorted(*vehicle, m_sort);
        latest = ComplianceList::latestByType(*vehicle);
    }
    // setRecords receives a copy, so records can still be tested for emptiness below. The reset
    // runs inside keepPosition because a model reset alone would drop the view's selection and
    // current row.
    RecordTabPage::keepPosition(m_list, *m_model, [&] { m_model->setRecords(records); }, false);
    for (ComplianceStatusCard *card : m_cards) {
        // A type missing from the map has no record, which the card shows as not tracked.
        const auto it = latest.find(card->type());
        card->setRecord(it == latest.end() ? nullptr : it->second);
    }
    m_addButton->setEnabled(vehicle != nullptr);
    m_page->showContent(!records.empty(), true);
}

void ComplianceView::openAddForm() { openEditor(nullptr); }

ComplianceFormView *ComplianceView::openForm() const { return m_form; }

// A null record opens the form for a new one. Returns nullptr without a live vehicle, for a
// deleted record, or while a form is still open.
ComplianceFormView *ComplianceView::openEditor(ComplianceRecord *record)
{
    if (!m_vehicle || m_vehicle->isDeleted() || m_form)
        return nullptr;
    if (record && record->isDeleted())
        return nullptr;
    auto *form = new ComplianceFormView(m_ctx, m_center, m_errors, *m_vehicle, record,
                                        AppSettings::storedDefaultCurrency(m_settings.defaults()), this);
    // Closing deletes the form, which clears the QPointer m_form and lets the next one open.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::WindowModal);
    m_form = form;
    // Returns at once without waiting for the user, so the caller gets a form that is still open.
    form->open();
    return form;
}

// Only one confirmation exists at a time; m_confirmation is a QPointer and turns null when the box
// is destroyed.
QMessageBox *ComplianceView::requestDelete(ComplianceRecord *record)
{
    if (!record || record->isDeleted() || m_confirmation)
        return nullptr;
    m_confirmation = askToDelete(this, tr("Delete record?"), ComplianceList::deleteConfirmationText(*record),
                                 [this, record] { deleteRecord(record); });
    return m_confirmation;
}

// Checks the record again, because it may have been deleted elsewhere while the confirmation was
// open.
void ComplianceView::deleteRecord(ComplianceRecord *record)
{
    if (!record || record->isDeleted())
        return;
    m_errors.attempt(QStringLiteral("delete compliance record"),
                     [&] { ComplianceRecordService::deleteRecord(m_ctx, m_center, *record); });
    // Brings the list and cards in line with the vehicle's records after the attempt.
    rebuild();
}

} // namespace dulvo
