#pragma once

// One vehicle's to-do list of planned jobs: four figures (to do, overdue,
// estimated cost, done), a search field and a "Show done" switch, and the
// jobs under "To do" (by priority, due date, then age) and, when asked for,
// "Done" (latest first). Jobs are added and edited in TodoFormView, deleted
// after a confirmation, and logged as done in TodoLogAsDoneView, which makes
// their maintenance record. The view refreshes from the store's change
// signal; its search and switch are not stored.

#include "Views/Components/Lists/SectionedListPage.h"
#include "Views/VehicleTabPage.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace dulvo {

class DefaultsStore;
class ErrorReporter;
class ModelContext;
class PlannedMaintenance;
class StatCard;
class TodoRowDelegate;
class Vehicle;

class TodoListView : public VehicleTabPage {
    Q_OBJECT
public:
    TodoListView(ModelContext &ctx, ErrorReporter &errors, DefaultsStore &defaults, QWidget *parent = nullptr);

    void setVehicle(Vehicle *vehicle) override;
    void openAddForm() override;

    void setSearch(const QString &text);
    void setShowDone(bool on);

    // What the list shows, in order.
    std::vector<PlannedMaintenance *> shownPlans() const;
    QStringList sectionTitles() const;

    void openEditor(PlannedMaintenance *plan); // nullptr: a new plan
    void openLogAsDone(PlannedMaintenance *plan);
    void requestDelete(PlannedMaintenance *plan);
    void deletePlan(PlannedMaintenance *plan);

    // The list, its header and states, the open sheet and delete question.
    SectionedListPage *page() const { return m_page; }
    StatCard *toDoCard() const { return m_toDoCard; }
    StatCard *overdueCard() const { return m_overdueCard; }
    StatCard *costCard() const { return m_costCard; }
    StatCard *doneCard() const { return m_doneCard; }
    QCheckBox *doneToggle() const { return m_doneToggle; }

private:
    void rebuild();

    ModelContext &m_ctx;
    ErrorReporter &m_errors;
    DefaultsStore &m_defaults;
    Vehicle *m_vehicle = nullptr;
    QString m_search;
    bool m_showDone = false;

    TodoRowDelegate *m_delegate = nullptr;
    SectionedListPageOf<PlannedMaintenance> *m_page = nullptr;
    StatCard *m_toDoCard = nullptr;
    StatCard *m_overdueCard = nullptr;
    StatCard *m_costCard = nullptr;
    StatCard *m_doneCard = nullptr;
    QLineEdit *m_searchField = nullptr;
    QCheckBox *m_doneToggle = nullptr;
    QPushButton *m_addButton = nullptr;
};

} // namespace dulvo
