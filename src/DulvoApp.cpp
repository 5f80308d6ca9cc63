// Application entry point.
#include "Models/ModelContext.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dulvo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Dulvo"));

    std::unique_ptr<dulvo::ModelContainer> container;
    try {
        container = dulvo::ModelContainer::open(dulvo::ModelContainer::defaultStorePath());
    } catch (const dulvo::StoreError &e) {
        QMessageBox::critical(nullptr, QStringLiteral("Dulvo"), e.message());
    }
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Dulvo"));
    window.resize(1000, 700);
    window.show();
    return app.exec();
}
