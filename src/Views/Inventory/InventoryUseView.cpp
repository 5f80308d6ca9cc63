/*
 * Builds the sheet for using up stock of one item and passes the finished draft to
 * InventoryUseService. Edits go from the widgets into m_draft, and refresh() then derives the
 * dependent rows and the footer state from the draft and the item. A change in the model context
 * runs the same refresh(), so the sheet also follows stock that changes while it is open. build()
 * has to come before any refresh(), which uses the widgets without null checks. performUse()
 * closes the sheet only when the service call succeeded.
 */
#include "Views/Inventory/InventoryUseView.h"

#include "Services/Common/ValueBounds.h"
#include "Models/EnumLabels.h"
#include "Models/ModelContext.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Maintenance/InventoryUseService.h"
#include "Services/Inventory/StagedUsage.h"
#include "Views/Components/Sheets/FormFooter.h"
#include "Views/Components/Sheets/FormSheet.h"
#include "Views/Components/Fields/AutoAdvanceDateField.h"
#include "Views/Components/Sheets/GroupedForm.h"
#include "Views/Style/Style.h"
#include "Views/Components/Fields/MeasureFields.h"
#include "Views/Components/Fields/NumberFields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace dulvo {

namespace {

constexpr auto kUseAction = "log inventory usage";

QLabel *valueLabel(QWidget *parent)
{
    QLabel *l = viewstyle::plainLabel(QString(), parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

// The draft is made from both objects in the initialiser list, so neither vehicle nor item may be
// null.
InventoryUseView::InventoryUseView(ModelContext &ctx, ErrorReporter &errors, Vehicle *vehicle, InventoryItem *item,
                                   QWidget *parent)
    : Sheet(parent), m_ctx(ctx), m_errors(errors), m_vehicle(vehicle), m_item(item),
      m_draft(InventoryUseDraft::forItem(*vehicle, *item))
{
    setUpEditorSheet(this, titleText(), QSize(520, 520), m_draft, [this] {
        build();
        // The stock rows and the button follow the item's current stock.
        connect(&m_ctx, &ModelContext::changed, this, &InventoryUseView::refresh);
        // build() leaves the On hand and After use labels empty and all maintenance rows in place;
        // this first call fills the labels and hides the rows that don't apply.
        refresh();
    });
}

QString InventoryUseView::titleText() const { return QStringLiteral("Use ") + m_item->name(); }

// Widgets take their starting values from the draft first, and the change signals are connected
// last. Filling a field therefore neither writes back to the draft nor runs refresh() while later
// widgets are still null.
void InventoryUseView::build()
{
    SheetFrame frame(this, titleText());
    QVBoxLayout *column = frame.column();

    GroupedSection itemSection = addGroupedSection(column, QStringLiteral("Item"));
    QLabel *name = valueLabel(itemSection.box);
    name->setText(m_item->name());
    itemSection.form->addRow(QStringLiteral("Name"), name);
    // Decided once, when the sheet is built: an item without a brand gets no Brand row.
    if (!m_item->brand().isEmpty()) {
        QLabel *brand = valueLabel(itemSection.box);
        brand->setText(m_item->brand());
        itemSection.form->addRow(QStringLiteral("Brand"), brand);
    }
    m_onHand = valueLabel(itemSection.box);
    m_afterUse = valueLabel(itemSection.box);
    itemSection.form->addRow(QStringLiteral("On hand"), m_onHand);
    itemSection.form->addRow(QStringLiteral("After use"), m_afterUse);

    GroupedSection usage = addGroupedSection(column, QStringLiteral("Usage"));
    m_date = new AutoAdvanceDateField(m_draft.date, usage.box);
    m_date->setAccessibleName(QStringLiteral("Date"));
    usage.form->addRow(QStringLiteral("Date"), m_date);
    m_quantity = new QuantityField(2, usage.box);
    m_quantity->setMaximum(bounds::kMaxQuantity);
    m_quantity->setRequired(true);
    m_quantity->setValue(m_draft.quantityUsed);
    m_quantity->setAccessibleName(QStringLiteral("Quantity used"));
    QLabel *unit = viewstyle::plainLabel(shortLabel(m_item->unit()), usage.box);
    viewstyle::setTextColor(unit, viewstyle::secondary(palette()));
    usage.form->addRow(QStringLiteral("Quantity used"), fieldWithTrailing(usage.box, m_quantity, unit));
    m_mileage = new IntegerField(usage.box);
    m_mileage->setMaximum(double(bounds::kMaxMileage));
    m_mileage->setRequired(true);
    m_mileage->setValue(m_draft.mileage);
    m_mileage->setFrame(false);
    m_mileage->setAccessibleName(QStringLiteral("Mileage"));
    usage.form->addRow(QStringLiteral("Mileage"), m_mileage);
    m_note = notesBox(2, 4, QStringLiteral("Note (optional)"), usage.box);
    usage.form->addRow(m_note);

    GroupedSection link = addGroupedSection(
        column, QStringLiteral("Maintenance link"),
        QStringLiteral("Creates a maintenance record with the item's cost proportional to the quantity used."));
    m_linkForm = link.form;
    // The section's footer text is fetched as the last widget in the column, so this must run
    // before anything else is added there. The cast gives null if that widget isn't a QLabel, and
    // refresh() uses the pointer unchecked.
    m_linkFooter = qobject_cast<QLabel *>(column->itemAt(column->count() - 1)->widget());
    m_link = new QCheckBox(QStringLiteral("Also log as maintenance event"), link.box);
    m_link->setChecked(m_draft.logAsMaintenance);
    link.form->addRow(m_link);
    m_category = categoryCombo(m_draft.maintenanceCategory, link.box);
    link.form->addRow(QStringLiteral("Category"), m_category);
    // The job labels share one container, so that refresh() can show or hide them as a single form
    // row.
    m_jobs = new QWidget(link.box);
    auto *jobsColumn = new QVBoxLayout(m_jobs);
    jobsColumn->setContentsMargins(0, 0, 0, 0);
    jobsColumn->setSpacing(2);
    for (const QString &job : m_draft.inferredJobs) {
        QLabel *l = viewstyle::plainLabel(job, m_jobs);
        l->setFont(viewstyle::font(viewstyle::TextStyle::caption, QFont::Normal, font()));
        viewstyle::setTextColor(l, viewstyle::secondary(palette()));
        l->setAlignment(Qt::AlignRight);
        jobsColumn->addWidget(l);
    }
    link.form->addRow(QStringLiteral("Jobs"), m_jobs);
    m_description = notesBox(1, 3, QStringLiteral("Description"), link.box);
    m_description->setPlainText(m_draft.maintenanceDescription);
    link.form->addRow(m_description);

    m_footer = frame.finish(QStringLiteral("Use"));
    m_confirm = m_footer->confirmButton();
    // Fields watched here are named to the footer by their labels; performUse() asks the footer
    // whether the fields are acceptable before it saves.
    m_footer->watch(m_date, QStringLiteral("Date"));
    m_footer->watch(m_quantity, QStringLiteral("Quantity used"));
    m_footer->watch(m_mileage, QStringLiteral("Mileage"));
    connect(m_footer, &FormFooter::confirmed, this, [this] { performUse(); });

    // Every change brings the footer up to date.
    connect(m_date, &AutoAdvanceDateField::dateChanged, this, [this](const QDateTime &d) {
        m_draft.date = d;
        refresh();
    });
    connect(m_quantity, &QuantityField::valueEdited, this, [this](double v) {
        m_draft.quantityUsed = v;
        refresh();
    });
    // refresh() reads isAcceptable() for the After use row, so it has to run when the field's
    // problem changes as well as when its value does.
    connect(m_quantity, &CheckedLineEdit::problemChanged, this, [this] { refresh(); });
    connect(m_mileage, &IntegerField::valueEdited, this, [this](qint64 v) {
        m_draft.mileage = v;
        refresh();
    });
    connect(m_note, &QTextEdit::textChanged, this, [this] {
        m_draft.note = m_note->toPlainText();
        refresh();
    });
    connect(m_link, &QCheckBox::toggled, this, [this](bool on) {
        m_draft.logAsMaintenance = on;
        refresh();
    });
    connect(m_category, &QComboBox::currentIndexChanged, this, [this] {
        // The combo's item data holds the category as an integer, so the choice doesn't depend on
        // the row's position or its translated text.
        m_draft.maintenanceCategory = MaintenanceCategory(m_category->currentData().toInt());
        refresh();
    });
    connect(m_description, &QTextEdit::textChanged, this, [this] {
        m_draft.maintenanceDescription = m_description->toPlainText();
        refresh();
    });
}

void InventoryUseView::refresh()
{
    // Checked before the item's stock is read. The rows keep their last texts, and the footer
    // gives the reason why Use is not available.
    if (m_item->isDeleted()) {
        m_footer->setDraftState(false, QStringLiteral("This item was deleted"));
        return;
    }
    const QString unit = shortLabel(m_item->unit());
    m_onHand->setText(quantityText(m_item->quantity(), m_item->unit()));
    const double remaining = m_draft.remaining(*m_item);
    // Worked out from the quantity used: none while that refuses its text
    // or is more than the stock (Use is held back then too).
    const bool known = m_quantity->isAcceptable() && m_draft.quantityUsed <= m_item->quantity();
    // With 4 on hand, a use of 4 passes the test because the limit is inclusive, while 5 shows the
    // dash.
    m_afterUse->setText(known ? quantityText(remaining, m_item->unit()) : QStringLiteral("\u2014"));
    // The colour depends on the remaining amount alone: exactly zero is already red, and the dash
    // is coloured by the same test.
    viewstyle::setTextColor(m_afterUse, remaining > 0 ? palette().color(QPalette::WindowText) : viewstyle::red());
    const bool linked = m_draft.logAsMaintenance;
    // Hiding the rows leaves the draft's category and description alone, so switching the link off
    // and on again brings back what was entered.
    m_linkForm->setRowVisible(m_category, linked);
    m_linkForm->setRowVisible(m_jobs, linked && !m_draft.inferredJobs.isEmpty());
    m_linkForm->setRowVisible(m_description, linked);
    m_linkFooter->setVisible(linked);
    m_footer->setDraftState(m_draft.problem(*m_item));
}

bool InventoryUseView::performUse()
{
    // Repeats the checks because this method is public and can be called without the button.
    // Deletion is tested before the draft is validated against the item, and the footer is asked
    // too, since a field may hold text it refuses while the draft still has an earlier value. A
    // refusal here returns false without an error report.
    if (!m_vehicle || m_item->isDeleted() || !m_draft.isValid(*m_item) || !m_footer->fieldsAcceptable())
        return false;
    if (!m_errors.attempt(QString::fromLatin1(kUseAction),
                          [&] { InventoryUseService::performUse(m_ctx, *m_vehicle, *m_item, m_draft); }))
        return false;
    // Reached only after attempt() returned true; the earlier returns leave the widgets and
    // m_draft as they were.
    accept();
    return true;
}

} // namespace dulvo
