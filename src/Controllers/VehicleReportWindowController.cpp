#include "Controllers/VehicleReportWindowController.h"

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/FileReveal.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Report/VehicleReportRenderer.h"
#include "Views/Components/Behaviours/FileDialogs.h"
#include "Views/Components/Sheets/JobProgressDialog.h"
#include "Views/Report/VehicleReportPickerView.h"

#include <QApplication>
#include <QScreen>

#include <algorithm>
#include <atomic>
#include <memory>

namespace dulvo {

VehicleReportWindowController &VehicleReportWindowController::shared()
{
    static VehicleReportWindowController *instance = new VehicleReportWindowController;
    return *instance;
}

VehicleReportPickerView *VehicleReportWindowController::window() const
{
    return m_window;
}

void VehicleReportWindowController::show(ModelContainer *container)
{
    if (!container) {
        ++m_beeps;
        QApplication::beep();
        return;
    }
    m_storePath = container->path();
    if (!m_window) {
        m_window = new VehicleReportPickerView(container->mainContext());
        m_window->setWindowTitle(QStringLiteral("Export Vehicle Report"));
        // Titled and closable only: no resizing, no minimising.
        m_window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                                 | Qt::CustomizeWindowHint);
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        m_window->setMinimumSize(460, 360);
        m_window->adjustSize();
        m_window->setFixedSize(m_window->size().expandedTo(QSize(460, 360)));
        connect(m_window, &VehicleReportPickerView::cancelRequested, this,
                &VehicleReportWindowController::dismiss);
        connect(m_window, &VehicleReportPickerView::saveRequested, this, &VehicleReportWindowController::save);
        connect(qApp, &QCoreApplication::aboutToQuit, m_window, &QObject::deleteLater);
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame = m_window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void VehicleReportWindowController::dismiss()
{
    if (!m_window)
        return;
    m_window->close();
    m_window->deleteLater();
    m_window = nullptr;
}

void VehicleReportWindowController::save()
{
    if (!m_window || m_progress)
        return;
    const Vehicle *vehicle = m_window->effectiveVehicle();
    if (!vehicle)
        return;
    // The moment the button was pressed.
    const VehicleReportOptions options{m_window->includeParts(), Clock::now()};
    const QString proposed = FileDialogs::proposedPath(VehicleReportRenderer::defaultFileName(*vehicle, options.generatedAt));
    const QUuid id = vehicle->id();
    QPointer<VehicleReportPickerView> window = m_window;
    QString path;
    if (m_chooser) {
        path = m_chooser(window, proposed);
    } else {
        path = FileDialogs::saveFileName(window, QStringLiteral("Save Vehicle Report"), proposed,
                                         QStringLiteral("PDF (*.pdf)"));
    }
    // The dialog ran its own event loop: the window or the vehicle may be gone.
    if (path.isEmpty() || !window || window != m_window)
        return;
    // Only the vehicle the name was proposed for; one deleted meanwhile gets no report.
    const auto &listed = window->vehicles();
    if (std::none_of(listed.begin(), listed.end(), [&](const Vehicle *v) { return v->id() == id; }))
        return;
    FileDialogs::remember(path);
    const auto failed = [this, window](const QString &failure) {
        window->setLastError(QStringLiteral("Failed to save: ") + failure);
        if (m_errors)
            m_errors->report(QStringLiteral("export vehicle report"), failure);
        emit saveFinished(false);
    };
    // The records are read, their rows made and the page drawn and written on
    // a worker, through a read connection of its own: the store as last saved,
    // which is what this window shows. A Stop (or a quit) gives its reads up
    // as well, however long the log.
    const QString storePath = m_storePath;
    auto committed = std::make_shared<std::atomic<bool>>(false);
    auto *dialog = new JobProgressDialog(QStringLiteral("Exporting vehicle report…"), window);
    m_progress = dialog;
    dialog->start(
        [storePath, id, options, path, committed](JobControl &control) {
            VehicleReportRenderer::writeStoredPDF(storePath, id, options, path, control);
            *committed = true;
        },
        [this, window, path, committed, failed](BackgroundJob &job) {
            m_progress = nullptr; // the dialog goes; another save may start
            // Written, even when a cancel came too late to stop it.
            if (!*committed) {
                if (job.outcome() == BackgroundJob::Outcome::failed && window)
                    failed(job.errorMessage());
                else
                    emit saveFinished(false);
                return;
            }
            FileReveal::reveal(path);
            if (window == m_window)
                dismiss();
            emit saveFinished(true);
        });
}

JobProgressDialog *VehicleReportWindowController::progressDialog() const { return m_progress; }

} // namespace dulvo
