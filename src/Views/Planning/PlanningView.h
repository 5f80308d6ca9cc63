#pragma once

// The planning tab of a vehicle: a "Section" switch between the shopping list
// and the to-do list, a divider, and the chosen list. The choice lives in
// AppState (shared by all vehicles, not stored); each switch builds the list
// afresh, so its search and switches start over. The shopping list comes from
// the composition root through `makeShoppingList`, so this folder needs no
// view of the shopping feature. New Record goes to the list shown.

#include "Services/Settings/DetailTab.h"
#include "Views/VehicleTabPage.h"

#include <functional>

class QTabBar;
class QVBoxLayout;

namespace dulvo {

class AppState;
class DefaultsStore;
class ErrorReporter;
class ModelContext;

class PlanningView : public VehicleTabPage {
    Q_OBJECT
public:
    using PageFactory = std::function<VehicleTabPage *(QWidget *parent)>;

    PlanningView(ModelContext &ctx, ErrorReporter &errors, DefaultsStore &defaults, AppState &state,
                 PageFactory makeShoppingList, QWidget *parent = nullptr);

    void setVehicle(Vehicle *vehicle) override;
    void openAddForm() override;

    QTabBar *sectionPicker() const { return m_picker; }
    VehicleTabPage *currentList() const { return m_list; }

private:
    void showSubTab(PlanningSubTab tab);

    ModelContext &m_ctx;
    ErrorReporter &m_errors;
    DefaultsStore &m_defaults;
    AppState &m_state;
    PageFactory m_makeShoppingList;
    Vehicle *m_vehicle = nullptr;
    QTabBar *m_picker = nullptr;
    QVBoxLayout *m_root = nullptr;
    VehicleTabPage *m_list = nullptr;
};

} // namespace dulvo
