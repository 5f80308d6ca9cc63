// Desktop conventions users of Qt apps rely on: the wheel scrolls a form
// rather than changing a control it passes over, secondary windows close
// with Escape and Ctrl+W, and file dialogs start in a sensible folder.

#include "Views/Components/FileDialogs.h"
#include "Views/Components/WheelGuard.h"
#include "Views/Components/WindowShortcuts.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace dulvo;

namespace {

void wheelDown(QWidget *w)
{
    const QPointF local(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(local, w->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(WheelGuardTest, TheWheelScrollsTheFormInsteadOfChangingAnUnfocusedControl)
{
    WheelGuard::install();
    QScrollArea area;
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    auto *name = new QLineEdit; // where the user is typing
    column->addWidget(name);
    auto *fuel = new QComboBox;
    fuel->addItems({"Petrol", "Diesel", "LPG", "CNG"});
    auto *year = new QSpinBox;
    year->setRange(1900, 2100);
    year->setValue(2018);
    auto *date = new QDateEdit(QDate(2024, 3, 5));
    column->addWidget(fuel);
    column->addWidget(year);
    column->addWidget(date);
    column->addSpacing(3000);
    area.setWidget(form);
    area.resize(300, 200);
    area.show();
    area.activateWindow();
    name->setFocus();
    QApplication::processEvents();

    const int before = area.verticalScrollBar()->value();
    for (QWidget *control : std::initializer_list<QWidget *>{fuel, year, date})
        wheelDown(control);
    EXPECT_EQ(fuel->currentText(), "Petrol");
    EXPECT_EQ(year->value(), 2018);
    EXPECT_EQ(date->date(), QDate(2024, 3, 5));
    EXPECT_GT(area.verticalScrollBar()->value(), before) << "the form scrolled";

    // A control the user is working in still takes the wheel.
    year->setFocus();
    QApplication::processEvents();
    if (year->hasFocus()) {
        wheelDown(year);
        EXPECT_NE(year->value(), 2018);
    }
}

TEST(WindowShortcutsTest, EscapeAndCtrlWCloseASecondaryWindow)
{
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        QWidget window;
        auto *field = new QLineEdit(&window);
        installCloseShortcuts(&window);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QTest::keySequence(field, keys);
        EXPECT_FALSE(window.isVisible()) << keys.toString().toStdString();
    }
}

TEST(FileDialogsTest, StartInTheLastFolderElseDocumentsNeverTheWorkingFolder)
{
    FileDialogs::reset();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(documents);
    EXPECT_EQ(FileDialogs::startFolder(), documents);
    EXPECT_NE(FileDialogs::startFolder(), QDir::currentPath());

    QTemporaryDir chosen;
    FileDialogs::remember(chosen.filePath("export.csv"));
    EXPECT_EQ(FileDialogs::startFolder(), chosen.path());
    EXPECT_EQ(FileDialogs::proposedPath("log.pdf"), chosen.filePath("log.pdf"));
    FileDialogs::reset();
}
