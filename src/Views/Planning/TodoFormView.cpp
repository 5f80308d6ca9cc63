/*
 * Lets the user edit a planned job through a draft that the widgets and the code both write to. An
 * edit signal stores its value in m_draft and calls refresh(), which shows or hides the dependent
 * rows and passes the draft's current problem to the footer. Job rows work the other way round:
 * rebuildJobs() discards them and draws them again from the draft after each addition or removal.
 * Widget pointers stay null until build() has run, so it has to come first. Confirming leads to
 * save(), which hands the draft to PlannedMaintenanceService and closes the sheet only on success.
 */
#include "Views/Planning/TodoFormView.h"

#include "Services/Common/ValueBounds.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/IconProvider.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Planning/PlannedMaintenanceService.h"
#include "Services/Planning/TodoList.h"
#include "Views/Components/Sheets/FormFooter.h"
#include "Views/Components/Sheets/FormSheet.h"
#include "Views/Components/Sheets/GroupedForm.h"
#include "Views/Components/Sheets/JobPickerView.h"
#include "Views/Style/Style.h"
#include "Views/Components/Fields/MeasureFields.h"
#include "Views/Components/Fields/NumberFields.h"
#include "Views/Components/Fields/AutoAdvanceDateField.h"
#include "Views/Components/Fields/TextField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace dulvo {

// Without a vehicle argument the plan's own vehicle is used, so an existing plan can be opened on
// its own. With neither, m_vehicle stays null, the draft is a default one and save() refuses. The
// draft's initializer reads m_vehicle, which works because the header declares m_vehicle before
// m_draft; keep that order. The defaults are needed only to fill a new plan, so no reference to
// them is kept.
TodoFormView::TodoFormView(ModelContext &ctx, ErrorReporter &errors, DefaultsStore &defaults, Vehicle *vehicle,
                           PlannedMaintenance *item, QWidget *parent)
    : Sheet(parent), m_ctx(ctx), m_errors(errors), m_vehicle(vehicle ? vehicle : (item ? item->vehicle() : nullptr)),
      m_editing(item),
      m_draft(item ? PlannedMaintenanceDraft::forPlan(*item)
                   : m_vehicle ? PlannedMaintenanceDraft::forNewPlan(*m_vehicle, defaults) : PlannedMaintenanceDraft())
{
    // refresh() dereferences the forms and the footer that build() creates, so the two calls can't
    // be swapped.
    setUpEditorSheet(this, titleText(), QSize(560, 560), m_draft, [this] { build(); refresh(); });
}

QString TodoFormView::titleText() const
{
    return m_editing ? QStringLiteral("Edit To-Do") : QStringLiteral("New To-Do");
}

// Widgets are filled from the draft first and connected last. A value set here therefore can't
// reach a handler and call refresh() while m_footer is still null.
void TodoFormView::build()
{
    SheetFrame frame(this, titleText());
    QVBoxLayout *column = frame.column();

    GroupedSection task = addGroupedSection(column, QStringLiteral("Task"));
    // The member is a plain QLineEdit for the header's accessor; the local keeps the TextField
    // type for the footer's watch() call below. The workshop and due mileage fields do the same.
    auto *title = new TextField(m_draft.title, task.box);
    m_title = title;
    m_title->setPlaceholderText(QStringLiteral("e.g. Change engine oil, MOT prep"));
    m_title->setAccessibleName(QStringLiteral("Title"));
    m_category = categoryCombo(m_draft.category, task.box);
    QComboBox *priority = priorityCombo(m_draft.priority, task.box);
    task.form->addRow(QStringLiteral("Title"), m_title);
    task.form->addRow(QStringLiteral("Category"), m_category);
    task.form->addRow(QStringLiteral("Priority"), priority);

    GroupedSection due = addGroupedSection(column, QStringLiteral("Due"));
    m_dueForm = due.form;
    m_hasDueDate = new QCheckBox(QStringLiteral("Set due date"), due.box);
    m_hasDueDate->setChecked(m_draft.hasDueDate);
    m_dueDate = new AutoAdvanceDateField(m_draft.dueDate, due.box);
    m_dueDate->setAccessibleName(QStringLiteral("Due date"));
    m_hasDueMileage = new QCheckBox(QStringLiteral("Set due mileage"), due.box);
    m_hasDueMileage->setChecked(m_draft.hasDueMileage);
    auto *dueMileage = new IntegerField(due.box);
    dueMileage->setMaximum(double(bounds::kMaxMileage));
    dueMileage->setRequired(true);
    dueMileage->setValue(m_draft.dueMileage);
    dueMileage->setAlignment(Qt::AlignRight);
    dueMileage->setAccessibleName(QStringLiteral("Due mileage"));
    m_dueMileage = dueMileage;
    due.form->addRow(m_hasDueDate);
    due.form->addRow(QStringLiteral("Due date"), m_dueDate);
    due.form->addRow(m_hasDueMileage);
    due.form->addRow(QStringLiteral("Due mileage"), m_dueMileage);

    GroupedSection cost = addGroupedSection(column, QStringLiteral("Cost & performer"));
    m_costForm = cost.form;
    auto *amount = new DecimalField(2, 4, cost.box);
    amount->setValue(m_draft.estimatedCost);
    amount->setAccessibleName(QStringLiteral("Estimated cost"));
    QComboBox *currency = currencyCombo(m_draft.currency, cost.box);
    followCurrency(amount, currency);
    QWidget *costRow = fieldWithTrailing(cost.box, amount, currency);
    m_performer = performerCombo(m_draft.performedBy, cost.box);
    auto *workshop = new TextField(m_draft.workshopName, cost.box);
    m_workshop = workshop;
    m_workshop->setAccessibleName(QStringLiteral("Workshop"));
    cost.form->addRow(QStringLiteral("Estimated cost"), costRow);
    cost.form->addRow(QStringLiteral("Performed by"), m_performer);
    cost.form->addRow(QStringLiteral("Workshop"), m_workshop);

    GroupedSection jobs = addGroupedSection(column, QStringLiteral("Jobs"));
    auto *jobsBox = new QWidget(jobs.box);
    auto *jobsColumn = new QVBoxLayout(jobsBox);
    jobsColumn->setContentsMargins(0, 0, 0, 0);
    jobsColumn->setSpacing(4);
    m_noJobs = secondaryLabel(QStringLiteral("No structured jobs selected."));
    jobsColumn->addWidget(m_noJobs);
    // Rows have a layout of their own, so rebuildJobs() can empty it without removing the
    // placeholder label above or the button below.
    m_jobRows = new QVBoxLayout;
    m_jobRows->setSpacing(4);
    jobsColumn->addLayout(m_jobRows);
    auto *addJobs = new QPushButton(IconProvider::icon(QStringLiteral("plus")), QStringLiteral("Add jobs\u2026"), jobsBox);
    // Push buttons in a dialog are auto-default, and Return could otherwise open the job picker
    // instead of confirming the sheet.
    addJobs->setAutoDefault(false);
    jobsColumn->addWidget(addJobs, 0, Qt::AlignLeft);
    jobs.form->addRow(jobsBox);

    GroupedSection notesSection = addGroupedSection(column, QStringLiteral("Notes"));
    QTextEdit *notes = notesBox(3, 6, QStringLiteral("Notes"), notesSection.box);
    notes->setPlainText(m_draft.notes);
    notesSection.form->addRow(notes);

    m_footer = frame.finish(m_editing ? QStringLiteral("Done") : QStringLiteral("Save"));
    m_confirm = m_footer->confirmButton();
    m_footer->watch(title, QStringLiteral("Title"));
    m_footer->watch(m_dueDate, QStringLiteral("Due date"));
    m_footer->watch(dueMileage, QStringLiteral("Due mileage"));
    m_footer->watch(amount, QStringLiteral("Estimated cost"));
    m_footer->watch(workshop, QStringLiteral("Workshop"));
    connect(m_footer, &FormFooter::confirmed, this, [this] { save(); });
    connect(addJobs, &QPushButton::clicked, this, [this] { openJobPicker(); });

    connect(m_title, &QLineEdit::textChanged, this, [this](const QString &t) { m_draft.title = t; refresh(); });
    // Every change brings the footer up to date.
    connect(m_workshop, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_draft.workshopName = t;
        refresh();
    });
    connect(notes, &QTextEdit::textChanged, this, [this, notes] {
        m_draft.notes = notes->toPlainText();
        refresh();
    });
    // The combo's item data holds the enum value as an int. Reading the data rather than the index
    // keeps the draft right if the entries are ever reordered.
    connect(m_category, &QComboBox::currentIndexChanged, this, [this] {
        m_draft.category = MaintenanceCategory(m_category->currentData().toInt());
        refresh();
    });
    connect(priority, &QComboBox::currentIndexChanged, this, [this, priority] {
        m_draft.priority = ShoppingPriority(priority->currentData().toInt());
        refresh();
    });
    connect(currency, &QComboBox::currentIndexChanged, this, [this, currency] {
        m_draft.currency = currency->currentData().toString();
        refresh();
    });
    connect(m_performer, &QComboBox::currentIndexChanged, this,
            [this] { setPerformedBy(PerformedBy(m_performer->currentData().toInt())); });
    connect(m_hasDueDate, &QCheckBox::toggled, this, &TodoFormView::setDueDateOn);
    connect(m_hasDueMileage, &QCheckBox::toggled, this, &TodoFormView::setDueMileageOn);
    connect(m_dueDate, &SegmentedDateEdit::dateChanged, this, [this](const QDateTime &d) {
        m_draft.dueDate = d;
        refresh();
    });
    connect(dueMileage, &IntegerField::valueEdited, this, [this](qint64 v) {
        m_draft.dueMileage = v;
        refresh();
    });
    connect(amount, &DecimalField::valueEdited, this, [this](const Decimal &v) {
        m_draft.estimatedCost = v;
        refresh();
    });
    // Draws the jobs an edited plan already has, and settles whether the placeholder label shows.
    rebuildJobs();
}

// Serves both the check box and callers in code. Called with true while the box is clear, it sets
// the draft, then setChecked(true) emits toggled and enters here again; that inner call finds the
// box already matching and stops the loop. Only the flag changes, so m_draft.dueDate survives
// switching off and on.
void TodoFormView::setDueDateOn(bool on)
{
    m_draft.hasDueDate = on;
    if (m_hasDueDate->isChecked() != on)
        m_hasDueDate->setChecked(on);
    refresh();
}

// Same guard against re-entry as setDueDateOn(). The typed mileage also stays in the draft while
// its row is hidden: 120000 is still there when the box is ticked again.
void TodoFormView::setDueMileageOn(bool on)
{
    m_draft.hasDueMileage = on;
    if (m_hasDueMileage->isChecked() != on)
        m_hasDueMileage->setChecked(on);
    refresh();
}

// Picks the combo entry by its data and changes the index only if it differs, which ends the round
// trip through currentIndexChanged. The value must be one the picker offers, since findData()
// returns -1 for others and that would clear the selection.
void TodoFormView::setPerformedBy(PerformedBy by)
{
    m_draft.performedBy = by;
    const int index = m_performer->findData(int(by));
    if (m_performer->currentIndex() != index)
        m_performer->setCurrentIndex(index);
    refresh();
}

void TodoFormView::appendJobs(const QStringList &names)
{
    m_draft.appendJobs(names);
    rebuildJobs();
    refresh();
}

void TodoFormView::removeJob(const QString &name)
{
    m_draft.removeJob(name);
    rebuildJobs();
    refresh();
}

// Returns at once, as open() doesn't block; chosen names arrive later through the callback. The
// picker is a child of this sheet, so the captured this outlives it. It deletes itself on closing,
// so callers must not keep the returned pointer beyond that. It starts from the category selected
// at this moment, with an empty history when there is no vehicle.
JobPickerView *TodoFormView::openJobPicker()
{
    const QStringList history = m_vehicle ? plannedJobHistory(*m_vehicle) : QStringList();
    auto *picker = new JobPickerView(m_draft.category, history,
                                     [this](const QStringList &names) { appendJobs(names); }, this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setWindowModality(Qt::WindowModal);
    picker->open();
    return picker;
}

void TodoFormView::rebuildJobs()
{
    // takeAt() hands over ownership of the layout item and returns null once the layout is empty,
    // which ends the loop. Deleting the item doesn't delete its widget, so both need releasing.
    while (QLayoutItem *item = m_jobRows->takeAt(0)) {
        // Deletion has to be deferred: when a Remove button starts this, its clicked signal is
        // still being delivered, and destroying it now would pull the sender and its handler's
        // captured name from under the call.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const QString &job : m_draft.jobs) {
        auto *row = new QWidget(this);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(viewstyle::plainLabel(job, row), 1);
        auto *remove = new QToolButton(row);
        remove->setAutoRaise(true);
        remove->setIcon(IconProvider::icon(QStringLiteral("xmark.circle.fill"), viewstyle::secondary(palette())));
        remove->setIconSize(QSize(16, 16));
        remove->setToolTip(QStringLiteral("Remove"));
        // The buttons show the same icon, so the job name is what tells them apart for a screen
        // reader.
        remove->setAccessibleName(QStringLiteral("Remove ") + job);
        layout->addWidget(remove);
        // The name is captured by value because the loop variable refers into m_draft.jobs, the
        // list that removeJob() changes.
        connect(remove, &QToolButton::clicked, this, [this, job] { removeJob(job); });
        m_jobRows->addWidget(row);
    }
    m_noJobs->setVisible(m_draft.jobs.isEmpty());
}

// Hides a row together with its label when its switch is off, or when the work isn't done by a
// garage. The hidden values are not cleared from the draft.
void TodoFormView::refresh()
{
    m_dueForm->setRowVisible(m_dueDate, m_draft.hasDueDate);
    m_dueForm->setRowVisible(m_dueMileage, m_draft.hasDueMileage);
    m_costForm->setRowVisible(m_workshop, m_draft.performedBy == PerformedBy::garage);
    m_footer->setDraftState(m_draft.problem());
}

// Returns true only after the plan is saved and the sheet accepted. The draft and the fields are
// checked separately, because the draft holds values while fieldsAcceptable() asks about the
// widgets. The vehicle check also protects the dereference in the call below. A null m_editing
// tells the service there is no existing plan; on failure the draft is left as it was for another
// try.
bool TodoFormView::save()
{
    if (!m_vehicle || !m_draft.isValid() || !m_footer->fieldsAcceptable())
        return false;
    if (!m_errors.attempt(QStringLiteral("save planned maintenance"),
                          [&] { PlannedMaintenanceService::save(m_ctx, *m_vehicle, m_editing, m_draft); }))
        return false;
    accept();
    return true;
}

} // namespace dulvo
