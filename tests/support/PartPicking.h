#pragma once

// Parts staged in the maintenance editor as the user stages them: through
// the inventory picker its parts section opens.

#include "Views/Maintenance/InventoryPickerView.h"
#include "Views/Maintenance/StagedPartsView.h"
#include "support/WidgetSupport.h"

#include <QApplication>
#include <QListView>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace dulvo::test {

// Stages `item`: a click on the parts section's add button, then on the
// item's row in the inventory picker that opens.
inline void attachPart(StagedPartsView *parts, InventoryItem *item)
{
    ASSERT_TRUE(click(parts->addButton()));
    InventoryPickerView *picker = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        picker = qobject_cast<InventoryPickerView *>(QApplication::activeModalWidget());
        return picker != nullptr;
    }, 5000));
    const auto shown = picker->filtered();
    const auto at = std::find(shown.begin(), shown.end(), item);
    ASSERT_NE(at, shown.end());
    const QModelIndex row = picker->list()->model()->index(int(at - shown.begin()), 0);
    picker->list()->scrollTo(row);
    ASSERT_TRUE(click(picker->list()->viewport(), picker->list()->visualRect(row).center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() != picker; }, 5000));
    // The new row shows on the next turn of the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto rows = parts->rows();
        return std::all_of(rows.begin(), rows.end(), [](QWidget *row) { return row->isVisible(); });
    }, 5000));
}

} // namespace dulvo::test
