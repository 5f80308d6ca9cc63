#pragma once

// Jobs added to a form as the user adds them: through the job picker the
// form's add-jobs button opens.

#include "Views/Components/Fields/SegmentedPicker.h"
#include "Views/Components/Sheets/JobPickerView.h"
#include "support/WidgetSupport.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace dulvo::test {

// Clicks `opener` (a form's add-jobs button), ticks each of `jobs` in the
// job picker that opens, searching for it in each scope until one lists it,
// and clicks Add. False when no picker opens or a job is listed nowhere.
inline bool pickJobs(QAbstractButton *opener, const QStringList &jobs)
{
    QWidget *form = opener ? opener->window() : nullptr;
    if (!click(opener))
        return false;
    JobPickerView *picker = nullptr;
    if (!QTest::qWaitFor([&] {
            for (JobPickerView *open : form->findChildren<JobPickerView *>())
                if (open->isVisible())
                    picker = open;
            return picker != nullptr;
        }, 5000))
        return false;
    for (const QString &job : jobs) {
        bool ticked = false;
        for (int scope = 0; scope < picker->scopes().size() && !ticked; ++scope) {
            if (!clickSegment(picker->scopePicker(), scope))
                return false;
            typeInto(picker->searchField(), job);
            ticked = clickRow(picker->list(), job);
        }
        if (!ticked)
            return false;
    }
    return click(picker->addButton());
}

} // namespace dulvo::test
