// The process entry: one application object per user session.

#include "DulvoApp.h"
#include "Platform/MemoryAdvice.h"
#include "Platform/SingleInstance.h"
#include "Views/Components/Sheets/Alert.h"

#include <QApplication>
#include <QMessageBox>
#include <QStandardPaths>

#include <cstdio>

int main(int argc, char **argv)
{
    dulvo::MemoryAdvice::startWithLargePagesForLargeBlocks(argv);
    dulvo::MemoryAdvice::keepFreedMemory();
    QApplication app(argc, argv);
    dulvo::DulvoApp::configure(app);

    // One copy per user: a second start brings the running window forward,
    // and never runs beside it.
    dulvo::SingleInstance instance(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    switch (instance.start()) {
    case dulvo::SingleInstance::Role::Primary:
        break;
    case dulvo::SingleInstance::Role::HandedOver:
        return 0;
    case dulvo::SingleInstance::Role::Refused:
        std::fprintf(stderr, "dulvo: %s\n", qPrintable(instance.refusal()));
        if (QApplication::platformName() != QLatin1String("offscreen")
            && QApplication::platformName() != QLatin1String("minimal")) { // a display to show it on
            dulvo::showAlert(nullptr, QMessageBox::Critical, QApplication::applicationDisplayName(),
                             instance.refusal());
        }
        return 1;
    }

    dulvo::DulvoApp dulvoApp;
    QObject::connect(&instance, &dulvo::SingleInstance::activationRequested, &app,
                     [&dulvoApp] { dulvoApp.bringToFront(); });
    // A copy that is ending (its work stopping, its window closed) is handed
    // over to no more: a later start waits for it to go.
    dulvoApp.setEnding([&instance] { instance.stopListening(); });
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &instance, &dulvo::SingleInstance::stopListening);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &instance, &dulvo::SingleInstance::stopListening);
    dulvoApp.launch();
    return app.exec();
}
