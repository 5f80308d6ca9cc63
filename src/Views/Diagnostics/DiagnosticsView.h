#pragma once

// The Diagnostics tab of the vehicle detail screen: five modes (tyres, A/C,
// lamps, battery, OBD). A measuring mode shows its panel beside the list of
// its readings; OBD mode shows the OBD tab. The tab owns the sheets (reading
// form, snapshot form, snapshot detail) and the delete confirmations, and
// answers New Record with the form of the visible mode. The mode is not kept
// anywhere; a new tab starts at Tires.

#include "Services/Diagnostics/DiagnosticsTab.h"
#include "Views/VehicleTabPage.h"

#include <QPointer>

#include <functional>
#include <vector>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QDialog;
class QMessageBox;
class QScrollArea;
class QStackedWidget;

namespace dulvo {

class ACPanel;
class BatteryPanel;
class DiagnosticReading;
class ErrorReporter;
class LampPanel;
class ModelContext;
class OBDSession;
class ObdTab;
class RecentReadingsPanel;
class TirePanel;

class DiagnosticsView : public VehicleTabPage {
    Q_OBJECT
public:
    DiagnosticsView(ModelContext &ctx, ErrorReporter &errors, QWidget *parent = nullptr);

    void setVehicle(Vehicle *vehicle) override;
    // New Record: the reading form of the mode's point, or in OBD mode the
    // snapshot form.
    void openAddForm() override;

    DiagnosticsMode mode() const { return m_mode; }
    void setMode(DiagnosticsMode mode);
    // The button of `mode` in the mode picker.
    QAbstractButton *modeButton(DiagnosticsMode mode) const;

    // Sheets, opened window-modal; the open one (null when none).
    void openReadingForm(DiagnosticComponent component, DiagnosticReading *reading);
    void openSnapshotForm();
    void openSessionDetail(OBDSession *session);
    QDialog *openSheet() const { return m_sheet; }

    // Asks "Delete reading?" / "Delete OBD session?" (window-modal, Cancel
    // the default); Delete runs the delete.
    void requestDeleteReading(DiagnosticReading *reading);
    void requestDeleteSession(OBDSession *session);
    // The open question; null when none.
    QMessageBox *deleteConfirmation() const;
    // Delete at once as one unit of work; a failure is reported.
    void deleteReading(DiagnosticReading *reading);
    void deleteSession(OBDSession *session);

    TirePanel *tirePanel() const { return m_tires; }
    ACPanel *acPanel() const { return m_ac; }
    LampPanel *lampPanel() const { return m_lamps; }
    BatteryPanel *batteryPanel() const { return m_battery; }
    RecentReadingsPanel *recentPanel() const { return m_recent; }
    ObdTab *obdTab() const { return m_obd; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRefresh();
    void refresh();
    void layoutColumns();
    void showSheet(QDialog *sheet);
    // "Permanently delete <what>?" under `title`; Delete runs `onDelete`.
    void confirmDelete(const QString &title, const QString &what, std::function<void()> onDelete);

    ModelContext &m_ctx;
    ErrorReporter &m_errors;
    Vehicle *m_vehicle = nullptr;
    DiagnosticsMode m_mode = DiagnosticsMode::tires;
    bool m_refreshPending = false;

    QButtonGroup *m_modes;
    QScrollArea *m_scroll;
    QWidget *m_measuring;
    QBoxLayout *m_measuringRow;
    QStackedWidget *m_panels;
    TirePanel *m_tires;
    ACPanel *m_ac;
    LampPanel *m_lamps;
    BatteryPanel *m_battery;
    RecentReadingsPanel *m_recent;
    ObdTab *m_obd;
    QWidget *m_obdPage;
    QStackedWidget *m_content;
    QPointer<QDialog> m_sheet;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace dulvo
