// Pictures of what keeps records safe, for a look by eye (run under Xvfb,
// the pictures are of the whole screen): the confirmation the Delete key
// brings up in the vehicle list, the progress dialog of a long import, and
// what an import says about the rows and cells it could not read.
// safety_screenshots_tool <folder>. Uses a store in a temporary folder; never
// the user's data.

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/AppState.h"
#include "Views/Components/Sheets/ImportQuestion.h"
#include "Views/Components/Sheets/JobProgressDialog.h"
#include "Views/MainWindow.h"
#include "Views/Maintenance/MaintenanceLogTab.h"
#include "Views/Pages.h"
#include "Views/Vehicles/VehicleListView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QListView>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>

#include <cstdio>

using namespace dulvo;

namespace {

void settleFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool grabScreen(const QString &file)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const bool ok = screen && screen->grabWindow(0).save(file);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    return ok;
}

// The maintenance log of `vehicle` on its own on screen.
void showLog(MaintenanceLogTab &tab, Vehicle *vehicle)
{
    tab.setWindowTitle(QStringLiteral("Maintenance"));
    tab.setGeometry(40, 40, 1000, 700);
    tab.show();
    tab.setVehicle(vehicle);
    settleFor(300);
}

// Closes the windows that `keep` brought up (alerts, confirmations).
void closeAllBut(QWidget *keep)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != keep && w->isVisible())
            w->close();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir dir;
    Clock::setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    DefaultsStore defaults(dir.filePath(QStringLiteral("defaults.json")));
    AppSettings settings(defaults);
    AppState state(defaults);
    ErrorReporter errors;
    auto container = ModelContainer::open(dir.filePath(QStringLiteral("dulvo.sqlite")));
    ModelContext &ctx = container->mainContext();
    Vehicle *panda = ctx.create<Vehicle>("Fiat", "Panda", "", 2015, "", 1242, "", "", Transmission::manual, "",
                                         FuelType::petrol, 81000, MileageUnit::kilometers,
                                         Clock::now().addYears(-2), 0, Decimal(0), "EUR");
    ctx.create<Vehicle>("Volvo", "V70", "", 2009, "", 2400, "", "", Transmission::automatic, "",
                        FuelType::diesel, 210000, MileageUnit::kilometers, Clock::now().addYears(-6), 0,
                        Decimal(0), "EUR");
    ctx.save();

    // The Delete key in the vehicle list asks first.
    {
        MainWindow window(state, settings, errors, nullptr);
        window.showContent(*container, mainWindowPages());
        window.setGeometry(40, 40, 1200, 800);
        window.show();
        settleFor(800);
        auto *list = window.findChild<VehicleListView *>();
        if (list) {
            list->listView()->setFocus();
            list->listView()->setCurrentIndex(list->listView()->model()->index(0, 0));
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
            QApplication::sendEvent(list->listView(), &press);
        }
        settleFor(600);
        grabScreen(folder + QStringLiteral("/vehicle-delete-confirmation.png"));
        closeAllBut(&window);
    }

    // A long import: the dialog with its bar and Cancel over the log.
    {
        const QString csv = dir.filePath(QStringLiteral("long.csv"));
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write("date,mileage,category,description,cost\n");
        for (int i = 0; i < 600000; ++i)
            f.write("2023-05-01," + QByteArray::number(90000 + i) + ",engine,Oil change,49.99\n");
        f.close();
        MaintenanceLogTab tab(ctx, settings, errors);
        showLog(tab, panda);
        tab.importFrom(csv);
        QElapsedTimer t;
        t.start();
        // Caught while the bar is on its way.
        while (t.elapsed() < 20000 && tab.progressDialog()
               && !(tab.progressDialog()->isVisible() && tab.progressDialog()->value() > 150))
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        grabScreen(folder + QStringLiteral("/import-progress.png"));
        if (tab.progressDialog())
            tab.progressDialog()->cancel();
        settleFor(500);
    }

    // A spreadsheet with a few rows the reader cannot take: the question before
    // anything is stored names them, and so does the result.
    {
        const QString csv = dir.filePath(QStringLiteral("owner.csv"));
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write("date,mileage,category,description,cost\n"
                "2024-03-14,24310,engine,Oil and filter,89.00\n"
                "14th March,24400,brakes,Front pads,120.00\n"
                "2024-05-02,\"24,31\",tyres,Two new tyres,180.00\n"
                "2024-06-20,25900,engine,Coolant top-up,\"£89.00\"\n"
                "2024-09-10,,electrical,Battery,95.50\n");
        f.close();
        MaintenanceLogTab tab(ctx, settings, errors);
        showLog(tab, panda);
        tab.importFrom(csv);
        settleFor(1500);
        grabScreen(folder + QStringLiteral("/import-question.png"));
        if (ImportQuestion *question = tab.importQuestion())
            for (QAbstractButton *button : question->buttons())
                if (button->text() == QStringLiteral("Import All"))
                    button->click();
        settleFor(1500);
        grabScreen(folder + QStringLiteral("/import-result.png"));
        closeAllBut(&tab);
        settleFor(200);
    }
    return 0;
}
