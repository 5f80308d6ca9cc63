#pragma once

// Owns the "Export Vehicle Report" window. show() makes it on first use, or
// brings the existing one to the front with its selection, toggle and error
// line; without a store it only beeps. Closing with the close button hides
// the window; "Cancel" and a successful save drop it, so the next show()
// builds a new one.
//
// A save asks for the path (the save dialog, or the chooser tests install),
// then reads the vehicle's records, builds the report and draws and writes
// the PDF through VehicleReportRenderer (atomically), all on a worker over a
// read connection of its own, under a JobProgressDialog over the window whose
// Cancel stops it before the file is committed (the window then stays as it
// was): the window's thread does nothing that grows with the records. A
// written file is revealed and the window dropped. A failed write keeps the
// window open with "Failed to save: …" and goes to the ErrorReporter as
// "export vehicle report".

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace dulvo {

class ErrorReporter;
class JobProgressDialog;
class ModelContainer;
class VehicleReportPickerView;

class VehicleReportWindowController : public QObject {
    Q_OBJECT
public:
    static VehicleReportWindowController &shared();

    // Receives the failures of saves; may be none.
    void setErrorReporter(ErrorReporter *errors) { m_errors = errors; }

    void show(ModelContainer *container);

    // The window, while it exists (also when hidden).
    VehicleReportPickerView *window() const;

    // Asks for the file to write, given the window and the proposed path;
    // an empty result cancels. Default: the platform's save dialog.
    using PathChooser = std::function<QString(QWidget *parent, const QString &proposedPath)>;
    void setPathChooser(PathChooser chooser) { m_chooser = std::move(chooser); }

    // How many times show() beeped (tests).
    int beeps() const { return m_beeps; }

    // Drops the window (tests; "Cancel" does the same).
    void dismiss();

    // The dialog of the save in progress, if any.
    JobProgressDialog *progressDialog() const;

signals:
    // A save's work ended: `written` unless it failed or was cancelled.
    void saveFinished(bool written);

private:
    VehicleReportWindowController() = default;
    void save();

    QPointer<VehicleReportPickerView> m_window;
    QPointer<JobProgressDialog> m_progress;
    QString m_storePath; // the store the window lists
    ErrorReporter *m_errors = nullptr;
    PathChooser m_chooser;
    int m_beeps = 0;
};

} // namespace dulvo
