// The process entry: one application object per user session.

#include "DulvoApp.h"
#include "Platform/SingleInstance.h"

#include <QApplication>
#include <QStandardPaths>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    dulvo::DulvoApp::configure(app);

    // One copy per user: a second start brings the running window forward.
    dulvo::SingleInstance instance(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    if (instance.start() == dulvo::SingleInstance::Role::HandedOver)
        return 0;

    dulvo::DulvoApp dulvoApp;
    QObject::connect(&instance, &dulvo::SingleInstance::activationRequested, &app,
                     [&dulvoApp] { dulvoApp.bringToFront(); });
    dulvoApp.launch();
    return app.exec();
}
