#include "Views/Planning/TodoLogAsDoneView.h"

#include "Models/EnumLabels.h"
#include "Models/Records.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Settings/AppSettings.h"
#include "Views/Components/FormFooter.h"
#include "Views/Components/GroupedForm.h"
#include "Views/Style/Style.h"
#include "Views/Components/MeasureFields.h"
#include "Views/Components/NumberFields.h"
#include "Views/Components/SegmentedDateEdit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

namespace dulvo {

TodoLogAsDoneView::TodoLogAsDoneView(ModelContext &ctx, ErrorReporter &errors, Vehicle &vehicle,
                                     PlannedMaintenance &plan, QWidget *parent)
    : QDialog(parent), m_ctx(ctx), m_errors(errors), m_vehicle(vehicle), m_plan(plan),
      m_draft(PlanLogDraft::forPlan(vehicle, plan))
{
    setWindowTitle(QStringLiteral("Log as Done"));
    setMinimumSize(520, 460);
    setSizeGripEnabled(true);
    build();
    refresh();
}

void TodoLogAsDoneView::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *heading = viewstyle::plainLabel(QStringLiteral("Log as Done"), this);
    heading->setFont(viewstyle::font(viewstyle::TextStyle::headline, QFont::DemiBold, font()));
    heading->setAlignment(Qt::AlignCenter);
    heading->setContentsMargins(0, 10, 0, 6);
    outer->addWidget(heading);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroll);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(0);

    GroupedSection confirm = addGroupedSection(column, QStringLiteral("Confirm"));
    confirm.form->addRow(QStringLiteral("Task"), viewstyle::plainLabel(m_plan.title(), confirm.box));
    confirm.form->addRow(QStringLiteral("Category"), viewstyle::plainLabel(label(m_plan.category()), confirm.box));

    GroupedSection entry = addGroupedSection(column, QStringLiteral("Log entry"));
    m_entryForm = entry.form;
    auto *date = new SegmentedDateEdit(entry.box);
    date->setDate(m_draft.date);
    date->setAccessibleName(QStringLiteral("Date"));
    auto *mileage = new IntegerField(entry.box);
    mileage->setValue(m_draft.mileage);
    mileage->setAlignment(Qt::AlignRight);
    mileage->setAccessibleName(QStringLiteral("Mileage"));
    m_mileage = mileage;
    auto *description = new QTextEdit(entry.box);
    description->setAcceptRichText(false);
    description->setTabChangesFocus(true);
    description->setAccessibleName(QStringLiteral("Description"));
    const int line = description->fontMetrics().lineSpacing();
    description->setMinimumHeight(2 * line + 12);
    description->setMaximumHeight(4 * line + 12);
    description->setPlainText(m_draft.description);
    auto *cost = new DecimalField(2, 4, entry.box);
    cost->setValue(m_draft.cost);
    cost->setAccessibleName(QStringLiteral("Cost"));
    auto *currency = new QComboBox(entry.box);
    for (const QString &code : AppSettings::currencyCodes())
        currency->addItem(code, code);
    if (currency->findData(m_draft.currency) < 0)
        currency->addItem(m_draft.currency, m_draft.currency);
    currency->setCurrentIndex(currency->findData(m_draft.currency));
    currency->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    currency->setAccessibleName(QStringLiteral("Currency"));
    auto *costRow = new QWidget(entry.box);
    auto *costLayout = new QHBoxLayout(costRow);
    costLayout->setContentsMargins(0, 0, 0, 0);
    costLayout->setSpacing(6);
    costLayout->addWidget(cost, 1);
    costLayout->addWidget(currency);
    m_performer = new QComboBox(entry.box);
    m_performer->addItem(QStringLiteral("DIY"), int(PerformedBy::diy));
    m_performer->addItem(QStringLiteral("Garage"), int(PerformedBy::garage));
    m_performer->setCurrentIndex(m_performer->findData(int(m_draft.performedBy)));
    m_performer->setAccessibleName(QStringLiteral("Performed by"));
    m_workshop = new QLineEdit(m_draft.workshopName, entry.box);
    m_workshop->setAccessibleName(QStringLiteral("Workshop"));
    entry.form->addRow(QStringLiteral("Date"), date);
    entry.form->addRow(QStringLiteral("Mileage"), m_mileage);
    entry.form->addRow(QStringLiteral("Description"), description);
    entry.form->addRow(QStringLiteral("Cost"), costRow);
    entry.form->addRow(QStringLiteral("Performed by"), m_performer);
    entry.form->addRow(QStringLiteral("Workshop"), m_workshop);
    column->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    outer->addWidget(viewstyle::divider(this));
    m_footer = new FormFooter(QStringLiteral("Log"), this);
    m_footer->setContentsMargins(16, 10, 16, 12);
    m_confirm = m_footer->confirmButton();
    m_footer->watch(date, QStringLiteral("Date"));
    m_footer->watch(mileage, QStringLiteral("Mileage"));
    m_footer->watch(cost, QStringLiteral("Cost"));
    // Cancel, Escape and closing the window all end the sheet.
    connect(this, &QDialog::rejected, this, &TodoLogAsDoneView::sheetFinished);
    outer->addWidget(m_footer);
    connect(m_footer, &FormFooter::confirmed, this, [this] { logAsDone(); });

    connect(date, &SegmentedDateEdit::dateChanged, this, [this](const QDateTime &d) { m_draft.date = d; });
    connect(mileage, &IntegerField::valueEdited, this, &TodoLogAsDoneView::setMileage);
    connect(description, &QTextEdit::textChanged, this,
            [this, description] { m_draft.description = description->toPlainText(); });
    connect(cost, &DecimalField::valueEdited, this, [this](const Decimal &v) { m_draft.cost = v; });
    connect(currency, &QComboBox::currentIndexChanged, this,
            [this, currency] { m_draft.currency = currency->currentData().toString(); });
    connect(m_performer, &QComboBox::currentIndexChanged, this,
            [this] { setPerformedBy(PerformedBy(m_performer->currentData().toInt())); });
    connect(m_workshop, &QLineEdit::textChanged, this, [this](const QString &t) { m_draft.workshopName = t; });
}

void TodoLogAsDoneView::setPerformedBy(PerformedBy by)
{
    m_draft.performedBy = by;
    const int index = m_performer->findData(int(by));
    if (m_performer->currentIndex() != index)
        m_performer->setCurrentIndex(index);
    refresh();
}

void TodoLogAsDoneView::setMileage(qint64 mileage)
{
    m_draft.mileage = mileage;
    refresh();
}

void TodoLogAsDoneView::refresh()
{
    m_entryForm->setRowVisible(m_workshop, m_draft.performedBy == PerformedBy::garage);
    m_footer->setDraftState(m_draft.canLog() && !m_plan.isDone());
}

void TodoLogAsDoneView::cancel()
{
    reject();
}

bool TodoLogAsDoneView::logAsDone()
{
    if (!m_footer->canConfirm())
        return false;
    try {
        PlanLogService::logAsDone(m_ctx, m_vehicle, m_plan, m_draft);
    } catch (const std::exception &e) {
        m_errors.report(QStringLiteral("log planned maintenance as done"), e);
        refresh();
        return false;
    }
    accept();
    emit sheetFinished();
    return true;
}

} // namespace dulvo
