/*
 * Shows one vehicle's planned jobs and routes the user's actions on them to sheets or to the
 * delete question. Changes to the search, the switch or the vehicle store their state and ask the
 * page to refresh, and rebuild(), registered with the page, then recomputes the figures and
 * entries together. Row clicks and the page's other actions end in the same openLogAsDone(),
 * openEditor() and requestDelete(). Those methods check again that the vehicle or plan still
 * exists, since a record can be deleted while the view holds its pointer.
 */
#include "Views/Planning/TodoListView.h"

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Planning/PlannedMaintenanceService.h"
#include "Services/Planning/TodoList.h"
#include "Views/Components/Lists/ListHeader.h"
#include "Views/Components/Lists/SectionedListPage.h"
#include "Views/Components/Lists/StatCard.h"
#include "Views/Components/Lists/UnavailableView.h"
#include "Views/Planning/TodoFormView.h"
#include "Views/Planning/TodoLogAsDoneView.h"
#include "Views/Planning/TodoRow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace dulvo {

TodoListView::TodoListView(ModelContext &ctx, ErrorReporter &errors, DefaultsStore &defaults, QWidget *parent)
    : VehicleTabPage(parent), m_ctx(ctx), m_errors(errors), m_defaults(defaults)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_delegate = new TodoRowDelegate(this);
    m_page = new SectionedListPageOf<PlannedMaintenance>(m_delegate, tr("To-do list"), this);
    root->addWidget(m_page);

    ListHeader *header = m_page->header();
    m_toDoCard = header->addFigure(tr("To do"));
    m_overdueCard = header->addFigure(tr("Overdue"));
    m_costCard = header->addFigure(tr("Estimated cost"));
    m_doneCard = header->addFigure(tr("Done"));
    m_searchField = header->addSearchField();
    m_doneToggle = header->addSwitch(tr("Show done"));
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_search = t;
        m_page->refresh();
    });
    connect(m_doneToggle, &QCheckBox::toggled, this, [this](bool on) {
        m_showDone = on;
        m_page->refresh();
    });

    UnavailableView *empty = m_page->emptyState();
    empty->setContent(tr("No planned maintenance"), QStringLiteral("checklist"));
    empty->setMessage(tr("Add jobs you plan to do \u2014 later log them as done to move them into the Maintenance log."));
    m_addButton = empty->addButton(tr("Add To-Do"), UnavailableView::Prominence::prominent);
    connect(m_addButton, &QPushButton::clicked, this, &TodoListView::openAddForm);

    // The page passes the action as a plain int, so it is cast back to the delegate's enum.
    m_page->onAction(this, [this](PlannedMaintenance *plan, int action) {
        switch (TodoRowDelegate::Action(action)) {
        case TodoRowDelegate::Action::logDone:
            openLogAsDone(plan);
            break;
        case TodoRowDelegate::Action::edit:
            openEditor(plan);
            break;
        case TodoRowDelegate::Action::remove:
            requestDelete(plan);
            break;
        }
    });
    // The callback on isDone() lets the page tell finished plans from open ones; openLogAsDone()
    // refuses finished ones on its own account as well.
    m_page->bindFinishableActions(
        {tr("Log as done\u2026"), [](PlannedMaintenance *record) { return record->isDone(); },
         [this](PlannedMaintenance *record) { openLogAsDone(record); },
         [this](PlannedMaintenance *record) { openEditor(record); },
         [this](PlannedMaintenance *record) { requestDelete(record); }});
    // Registered last, because rebuild() dereferences the cards and the add button created above.
    m_page->refreshFrom(m_ctx, [this] { rebuild(); });
}


// Choosing the same vehicle again keeps the list's position; a different one resets it before the
// new entries are drawn.
void TodoListView::setVehicle(Vehicle *vehicle)
{
    if (m_vehicle == vehicle)
        return;
    m_vehicle = vehicle;
    m_page->resetPosition();
    m_page->refresh();
}

// Goes through the widget so that its signal updates m_search and the list. Setting the text it
// already has emits nothing and causes no refresh.
void TodoListView::setSearch(const QString &text) { m_searchField->setText(text); }
void TodoListView::setShowDone(bool on) { m_doneToggle->setChecked(on); }

std::vector<PlannedMaintenance *> TodoListView::shownPlans() const
{
    return m_page->shownRecords();
}

QStringList TodoListView::sectionTitles() const { return m_page->sectionTitles(); }

void TodoListView::rebuild()
{
    // A deleted vehicle counts as none: the summary stays default-constructed, the list gets no
    // plans and adding is disabled.
    Vehicle *vehicle = m_vehicle && !m_vehicle->isDeleted() ? m_vehicle : nullptr;
    TodoSummary s;
    if (vehicle) {
        s = TodoList::summarize(*vehicle, m_search, m_defaults);
        m_delegate->setVehicleMileage(vehicle->mileage(), vehicle->mileageUnit());
    }
    std::vector<SectionedListModel::Entry> entries;
    SectionedListModel::appendSection(entries, QStringLiteral("checklist"), tr("To do"), s.pending, 0);
    if (m_showDone)
        SectionedListModel::appendSection(entries, QStringLiteral("checkmark.circle.fill"), tr("Done"), s.done, 1);
    // The flag says whether the vehicle has any plans at all, whatever the switch hides. With
    // three finished plans and "Show done" off, no plan is listed but the flag is still true, so
    // the page can tell this from a vehicle without plans.
    m_page->showEntries(std::move(entries), vehicle && !vehicle->plannedMaintenance().empty());
    m_toDoCard->setValue(QString::number(s.pending.size()));
    m_overdueCard->setValue(QString::number(s.overdueCount));
    m_costCard->setValue(s.estimatedTotalText());
    m_doneCard->setValue(QString::number(s.done.size()));
    m_addButton->setEnabled(vehicle != nullptr);
}

void TodoListView::openAddForm() { openEditor(nullptr); }

// Does nothing while another sheet is open, so two editors can't work on the same list at once. A
// null plan passes the check, a deleted one doesn't.
void TodoListView::openEditor(PlannedMaintenance *plan)
{
    if (!m_vehicle || m_vehicle->isDeleted() || m_page->hasOpenSheet() || (plan && plan->isDeleted()))
        return;
    m_page->openSheet(new TodoFormView(m_ctx, m_errors, m_defaults, m_vehicle, plan, this));
}

// Unlike openEditor() this needs an existing plan, and one not yet done, so a job isn't logged
// twice from here.
void TodoListView::openLogAsDone(PlannedMaintenance *plan)
{
    if (!m_vehicle || m_vehicle->isDeleted() || m_page->hasOpenSheet() || !plan || plan->isDeleted() || plan->isDone())
        return;
    m_page->openSheet(new TodoLogAsDoneView(m_ctx, m_errors, *m_vehicle, *plan, this));
}

void TodoListView::requestDelete(PlannedMaintenance *plan)
{
    if (!plan || plan->isDeleted())
        return;
    m_page->askToDelete(tr("Delete to-do?"), TodoList::deleteConfirmationText(*plan), [this, plan] { deletePlan(plan); });
}

// Checks again although requestDelete() did, because the plan may have gone while the question was
// open. The list is refreshed whether or not the deletion succeeds.
void TodoListView::deletePlan(PlannedMaintenance *plan)
{
    if (!plan || plan->isDeleted())
        return;
    m_errors.attempt(QStringLiteral("delete planned maintenance"),
                     [&] { PlannedMaintenanceService::deletePlan(m_ctx, *plan); });
    m_page->refresh();
}

} // namespace dulvo
