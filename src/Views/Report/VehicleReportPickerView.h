#pragma once

// The content of the "Export Vehicle Report" window: the vehicle to report on
// (all vehicles, most recently updated first, following the store), whether
// the parts inventory goes in, the line of the last failed save, and the
// "Cancel" / "Save PDF…" buttons (Escape / Return). The view only chooses;
// whoever owns the window answers saveRequested() and cancelRequested().

#include <QUuid>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace dulvo {

class ModelContext;
class Vehicle;

class VehicleReportPickerView : public QWidget {
    Q_OBJECT
public:
    explicit VehicleReportPickerView(ModelContext &context, QWidget *parent = nullptr);

    // The vehicles listed, in list order.
    const std::vector<Vehicle *> &vehicles() const { return m_vehicles; }

    std::optional<QUuid> selectedID() const { return m_selectedID; }
    void setSelectedID(std::optional<QUuid> id);
    // The listed vehicle with the selected identifier, or none.
    Vehicle *selectedVehicle() const;
    // What a save reports on: the selected vehicle, else the first one listed.
    Vehicle *effectiveVehicle() const;

    bool includeParts() const;
    void setIncludeParts(bool include);

    // The line under the form; empty hides it.
    QString lastError() const { return m_lastError; }
    void setLastError(const QString &text);

    QComboBox *vehicleBox() const { return m_vehicleBox; }
    QCheckBox *partsToggle() const { return m_partsToggle; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *errorLabel() const { return m_error; }
    bool showsNoVehiclesText() const;

signals:
    void saveRequested();
    void cancelRequested();

private:
    void reload();
    void syncBox();

    ModelContext &m_context;
    std::vector<Vehicle *> m_vehicles;
    std::optional<QUuid> m_selectedID;
    QString m_lastError;
    bool m_syncing = false;

    QStackedWidget *m_body = nullptr;
    QWidget *m_emptyText = nullptr;
    QWidget *m_form = nullptr;
    QComboBox *m_vehicleBox = nullptr;
    QCheckBox *m_partsToggle = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace dulvo
