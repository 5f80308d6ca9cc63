#include "Views/Planning/TodoLogAsDoneView.h"

#include "Services/Common/ValueBounds.h"
#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Planning/TodoLogAsDoneService.h"
#include "Views/Components/Sheets/FormFooter.h"
#include "Views/Components/Sheets/FormSheet.h"
#include "Views/Components/Sheets/GroupedForm.h"
#include "Views/Style/Style.h"
#include "Views/Components/Fields/NumberFields.h"
#include "Views/Components/Fields/AutoAdvanceDateField.h"
#include "Views/Components/Fields/TextField.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace dulvo {

// Vehicle and plan are held by reference, so both must outlive the sheet.
TodoLogAsDoneView::TodoLogAsDoneView(ModelContext &ctx, ErrorReporter &errors, Vehicle &vehicle,
                                     PlannedMaintenance &plan, QWidget *parent)
    : Sheet(parent), m_ctx(ctx), m_errors(errors), m_vehicle(vehicle), m_plan(plan),
      m_draft(TodoLogAsDoneDraft::forPlan(vehicle, plan))
{
    setUpEditorSheet(this, QStringLiteral("Log as Done"), QSize(520, 460), m_draft, [this] { build(); refresh(); });
}

void TodoLogAsDoneView::build()
{
    SheetFrame frame(this, QStringLiteral("Log as Done"));
    QVBoxLayout *column = frame.column();

    GroupedSection confirm = addGroupedSection(column, QStringLiteral("Confirm"));
    // Task and category are read from the plan and shown as labels, as they are not part of what
    // can be changed here.
    confirm.form->addRow(QStringLiteral("Task"), viewstyle::plainLabel(m_plan.title(), confirm.box));
    confirm.form->addRow(QStringLiteral("Category"), viewstyle::plainLabel(label(m_plan.category()), confirm.box));

    GroupedSection entry = addGroupedSection(column, QStringLiteral("Log entry"));
    m_entryForm = entry.form;
    auto *date = new AutoAdvanceDateField(m_draft.date, entry.box);
    date->setAccessibleName(QStringLiteral("Date"));
    auto *mileage = new IntegerField(entry.box);
    mileage->setMaximum(double(bounds::kMaxMileage));
    mileage->setRequired(true);
    mileage->setValue(m_draft.mileage);
    mileage->setAlignment(Qt::AlignRight);
    mileage->setAccessibleName(QStringLiteral("Mileage"));
    m_mileage = mileage;
    QTextEdit *description = plainTextBox(2, 4, QStringLiteral("Description"), entry.box);
    description->setPlainText(m_draft.description);
    // A maintenance record's cost, with the maintenance editor's own places.
    auto *cost = new AmountField(entry.box);
    cost->setValue(m_draft.cost);
    cost->setAccessibleName(QStringLiteral("Cost"));
    QComboBox *currency = currencyCombo(m_draft.currency, entry.box);
    followCurrency(cost, currency);
    QWidget *costRow = fieldWithTrailing(entry.box, cost, currency);
    m_performer = performerCombo(m_draft.performedBy, entry.box);
    auto *workshop = new TextField(m_draft.workshopName, entry.box);
    m_workshop = workshop;
    m_workshop->setAccessibleName(QStringLiteral("Workshop"));
    entry.form->addRow(QStringLiteral("Date"), date);
    entry.form->addRow(QStringLiteral("Mileage"), m_mileage);
    entry.form->addRow(QStringLiteral("Description"), description);
    entry.form->addRow(QStringLiteral("Cost"), costRow);
    entry.form->addRow(QStringLiteral("Performed by"), m_performer);
    entry.form->addRow(QStringLiteral("Workshop"), m_workshop);

    m_footer = frame.finish(QStringLiteral("Log"));
    m_confirm = m_footer->confirmButton();
    m_footer->watch(date, QStringLiteral("Date"));
    m_footer->watch(mileage, QStringLiteral("Mileage"));
    m_footer->watch(cost, QStringLiteral("Cost"));
    m_footer->watch(workshop, QStringLiteral("Workshop"));
    // Cancel, Escape and closing the window all end the sheet.
    connect(this, &QDialog::rejected, this, &TodoLogAsDoneView::sheetFinished);
    // Connected after finish() has created the footer; the edit handlers below rely on it too,
    // since refresh() uses it.
    connect(m_footer, &FormFooter::confirmed, this, [this] { logAsDone(); });

    // Every change brings the footer up to date.
    connect(date, &SegmentedDateEdit::dateChanged, this, [this](const QDateTime &d) {
        m_draft.date = d;
        refresh();
    });
    connect(mileage, &IntegerField::valueEdited, this, &TodoLogAsDoneView::setMileage);
    connect(description, &QTextEdit::textChanged, this, [this, description] {
        m_draft.description = description->toPlainText();
        refresh();
    });
    connect(cost, &AmountField::valueEdited, this, [this](const Decimal &v) {
        m_draft.cost = v;
        refresh();
    });
    connect(currency, &QComboBox::currentIndexChanged, this, [this, currency] {
        m_draft.currency = currency->currentData().toString();
        refresh();
    });
    connect(m_performer, &QComboBox::currentIndexChanged, this,
            [this] { setPerformedBy(PerformedBy(m_performer->currentData().toInt())); });
    connect(m_workshop, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_draft.workshopName = t;
        refresh();
    });
}

// The draft is set before the combo, so when setCurrentIndex() emits its signal and enters here
// again, the inner call finds the index already matching and only refreshes.
void TodoLogAsDoneView::setPerformedBy(PerformedBy by)
{
    m_draft.performedBy = by;
    const int index = m_performer->findData(int(by));
    if (m_performer->currentIndex() != index)
        m_performer->setCurrentIndex(index);
    refresh();
}

// Writes the draft and not the field, because it is the handler for the field's own edits. A call
// from code leaves the displayed number as it was.
void TodoLogAsDoneView::setMileage(qint64 mileage)
{
    m_draft.mileage = mileage;
    refresh();
}

void TodoLogAsDoneView::refresh()
{
    m_entryForm->setRowVisible(m_workshop, m_draft.performedBy == PerformedBy::garage);
    // A finished plan outranks any problem in the draft, since no correction to the fields could
    // make it loggable again.
    if (m_plan.isDone())
        m_footer->setDraftState(false, QStringLiteral("This job has already been logged as done"));
    else
        m_footer->setDraftState(m_draft.problem());
}

// reject() emits rejected, which build() connected to sheetFinished(), so nothing more has to be
// emitted here.
void TodoLogAsDoneView::cancel()
{
    reject();
}

bool TodoLogAsDoneView::logAsDone()
{
    // Relies on the state the last refresh() gave the footer, which is why each change to the
    // draft must end in refresh(). It also covers calls that don't come from the button.
    if (!m_footer->canConfirm())
        return false;
    if (!m_errors.attempt(QStringLiteral("log planned maintenance as done"),
                          [&] { TodoLogAsDoneService::logAsDone(m_ctx, m_vehicle, m_plan, m_draft); })) {
        // The sheet stays open with the draft intact. Refreshing reads isDone() again, so the
        // footer reflects the plan as it stands after the failed attempt.
        refresh();
        return false;
    }
    accept();
    // Emitted by hand because accept() emits accepted and not rejected, so the connection in
    // build() doesn't fire on this path. Adding the signal to that connection as well would
    // announce the end twice.
    emit sheetFinished();
    return true;
}

} // namespace dulvo
