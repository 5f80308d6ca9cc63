/*
 * Shows one of two lists under a tab bar and keeps the tab bar, the shared AppState and the list
 * in step. A click writes the choice to AppState, whose change signal leads to showSubTab, the one
 * place that swaps the list. A change made elsewhere arrives by the same signal and moves the tab
 * bar too.
 */
#include "Views/Planning/PlanningView.h"

#include "Platform/IconProvider.h"
#include "Services/Settings/AppState.h"
#include "Views/Style/Style.h"
#include "Views/Planning/TodoListView.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QTabBar>
#include <QVBoxLayout>

namespace dulvo {

PlanningView::PlanningView(ModelContext &ctx, ErrorReporter &errors, DefaultsStore &defaults, AppState &state,
                           PageFactory makeShoppingList, QWidget *parent)
    : VehicleTabPage(parent), m_ctx(ctx), m_errors(errors), m_defaults(defaults), m_state(state),
      m_makeShoppingList(std::move(makeShoppingList))
{
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    m_picker = new QTabBar(this);
    m_picker->setAccessibleName(QStringLiteral("Section"));
    m_picker->setExpanding(true);
    m_picker->setDrawBase(false);
    m_picker->addTab(IconProvider::icon(QStringLiteral("cart.fill")), QStringLiteral("Shopping List"));
    m_picker->addTab(IconProvider::icon(QStringLiteral("checklist")), QStringLiteral("To-Do"));
    m_picker->setMaximumWidth(420);
    m_picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 6, 0, 6);
    row->addStretch(0);
    row->addWidget(m_picker, 1);
    row->addStretch(0);
    row->setAlignment(m_picker, Qt::AlignHCenter);
    m_root->addLayout(row);
    m_root->addWidget(viewstyle::divider(this));
    // Connected after both tabs are added: QTabBar makes the first tab current as it is added and
    // signals that, which would overwrite the stored choice with the shopping list.
    connect(m_picker, &QTabBar::currentChanged, this, [this](int index) {
        m_state.setPlanningSubTab(index == 1 ? PlanningSubTab::todo : PlanningSubTab::shopping);
    });
    connect(&m_state, &AppState::planningSubTabChanged, this, &PlanningView::showSubTab);
    showSubTab(m_state.planningSubTab());
}

void PlanningView::showSubTab(PlanningSubTab tab)
{
    const int index = tab == PlanningSubTab::todo ? 1 : 0;
    if (m_picker->currentIndex() != index)
        m_picker->setCurrentIndex(index);
    // A list of the right kind is kept, with its search and scroll state. Otherwise it is taken
    // out and hidden at once, because deleteLater leaves the widget alive until control returns to
    // the event loop.
    if (m_list) {
        const bool isTodo = qobject_cast<TodoListView *>(m_list) != nullptr;
        if (isTodo == (tab == PlanningSubTab::todo))
            return;
        m_root->removeWidget(m_list);
        m_list->hide();
        m_list->deleteLater();
        m_list = nullptr;
    }
    if (tab == PlanningSubTab::todo)
        m_list = new TodoListView(m_ctx, m_errors, m_defaults, this);
    else if (m_makeShoppingList)
        m_list = m_makeShoppingList(this);
    if (!m_list)
        return;
    // setVehicle reaches only the list that exists when it is called, so a new list is given the
    // remembered vehicle here.
    m_list->setVehicle(m_vehicle);
    m_root->addWidget(m_list, 1);
}

void PlanningView::setVehicle(Vehicle *vehicle)
{
    m_vehicle = vehicle;
    if (m_list)
        m_list->setVehicle(vehicle);
}

void PlanningView::openAddForm()
{
    if (m_list)
        m_list->openAddForm();
}

} // namespace dulvo
