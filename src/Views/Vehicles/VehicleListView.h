#pragma once

// The sidebar of the main window: the vehicles, newest purchase first, each
// as a two-line row (make and model; year and mileage), a list view over a
// model of the vehicles. Selecting a row
// selects the vehicle in AppState. Each row's context menu edits or deletes
// its vehicle (deleting asks first); the Delete key deletes the selected
// vehicle at once. With no vehicles the sidebar offers "Add Vehicle". A bar at
// the foot opens the settings, and its "+" (like File > New Vehicle…) the
// form for another vehicle.
//
// A delete is one unit of work: when its save fails the vehicles stay (the
// store rolls back), the failure goes to the ErrorReporter, and nothing is
// recorded as deleted. Only a saved delete records the identifiers in the
// deleted-vehicle store and clears the selection of a deleted vehicle.

#include "Views/Vehicles/VehicleFormSheet.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QListView;
class QStackedWidget;
class QToolButton;

namespace dulvo {

class AppSettings;
class AppState;
class ErrorReporter;
class ModelContext;
class Vehicle;
class VehicleListModel;

class VehicleListView : public QWidget {
    Q_OBJECT
public:
    enum Role { VehicleIdRole = Qt::UserRole + 1, TitleRole, CaptionRole };

    VehicleListView(ModelContext &context, AppSettings &settings, AppState &state,
                    ErrorReporter &errors, QWidget *parent = nullptr);

    // The vehicles as the rows show them.
    QList<Vehicle *> vehicles() const { return m_vehicles; }
    bool isShowingEmptyState() const;
    // The rows: a model over the vehicles, whose texts are made when a row
    // is drawn, so a store of thousands of vehicles fills it at once.
    QListView *listView() const { return m_list; }
    QToolButton *addVehicleButton() const { return m_addButton; }
    // The form for a new vehicle while it is open.
    VehicleFormSheet *addForm() const { return m_addSheet; }

    // The vehicle form, for a new vehicle or for `vehicle` (window-modal,
    // deletes itself when closed).
    VehicleFormSheet *openAddForm();
    VehicleFormSheet *openEditForm(Vehicle *vehicle);
    // The "Delete vehicle?" confirmation; "Delete" calls performDelete().
    QMessageBox *requestDelete(Vehicle *vehicle);
    // Deletes the vehicle with all its records and saves. False when nothing
    // was deleted (the save failed, or the vehicle was already gone).
    bool performDelete(Vehicle *vehicle);
    // The Delete key: the vehicles at these rows, at once, in one save.
    bool deleteVehicles(const QList<int> &rows);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reload();
    void syncSelectionFromState();
    void onSelectionChanged();
    void showContextMenu(const QPoint &pos);
    bool deleteAndSave(const QList<Vehicle *> &vehicles, const QString &action);
    // Vehicles that own many records go on a worker, with progress and Cancel.
    bool deleteInBackground(const QList<Vehicle *> &vehicles, const QString &action);

    ModelContext &m_context;
    AppSettings &m_settings;
    AppState &m_state;
    ErrorReporter &m_errors;
    QList<Vehicle *> m_vehicles;
    QStackedWidget *m_stack = nullptr;
    VehicleListModel *m_model = nullptr;
    QListView *m_list = nullptr;
    QWidget *m_emptyState = nullptr;
    QToolButton *m_addButton = nullptr;
    QPointer<VehicleFormSheet> m_addSheet;
    QPointer<VehicleFormSheet> m_editSheet;
    QPointer<QMessageBox> m_confirm;
    bool m_syncingSelection = false;
};

} // namespace dulvo
