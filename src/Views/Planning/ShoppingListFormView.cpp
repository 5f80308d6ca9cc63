/*
 * Builds the entry form from a draft and writes each edit straight back into that draft. A field's
 * change signal updates one draft member and then calls refresh, which passes the draft's current
 * problem to the footer. Confirming calls save, which checks the vehicle, the draft and the fields
 * before the service writes to the store. The stored entry itself is not touched by the edit
 * handlers.
 */
#include "Views/Planning/ShoppingListFormView.h"

#include "Services/Common/ValueBounds.h"
#include "Models/ModelContext.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Planning/ShoppingList.h"
#include "Services/Planning/ShoppingListItemService.h"
#include "Views/Components/Sheets/FormFooter.h"
#include "Views/Components/Sheets/FormSheet.h"
#include "Views/Components/Sheets/GroupedForm.h"
#include "Views/Style/Style.h"
#include "Views/Components/Fields/MeasureFields.h"
#include "Views/Components/Fields/TextField.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace dulvo {

// A null item means a new entry, whose draft starts from the defaults; otherwise the draft is
// filled from the item. The vehicle passed in wins, and the item's own vehicle is used only when
// that is null. With neither, m_vehicle stays null and save refuses.
ShoppingListFormView::ShoppingListFormView(ModelContext &ctx, ErrorReporter &errors, DefaultsStore &defaults,
                                           Vehicle *vehicle, ShoppingListItem *item, QWidget *parent)
    : Sheet(parent), m_ctx(ctx), m_errors(errors), m_vehicle(vehicle ? vehicle : (item ? item->vehicle() : nullptr)),
      m_editing(item),
      m_draft(item ? ShoppingListItemDraft::forEntry(*item) : ShoppingListItemDraft::forNewEntry(defaults))
{
    // The order inside the callback matters: refresh uses m_footer, which is null until build has
    // created it.
    setUpEditorSheet(this, titleText(), QSize(520, 500), m_draft, [this] { build(); refresh(); });
}

QString ShoppingListFormView::titleText() const
{
    return m_editing ? QStringLiteral("Edit Shopping Item") : QStringLiteral("New Shopping Item");
}

void ShoppingListFormView::build()
{
    SheetFrame frame(this, titleText());
    QVBoxLayout *column = frame.column();

    // The accessible name set here serves twice: the footer is later given the same text as the
    // label of the field it watches.
    auto textField = [](const QString &text, const QString &name, const QString &placeholder, QWidget *parent) {
        auto *f = new TextField(text, parent);
        f->setAccessibleName(name);
        f->setPlaceholderText(placeholder);
        return f;
    };

    GroupedSection item = addGroupedSection(column, QStringLiteral("Item"));
    // Kept as a TextField as well as in m_name, because m_name is a plain QLineEdit pointer and
    // the loop that registers fields with the footer needs the TextField type.
    TextField *name = textField(m_draft.name, QStringLiteral("Name"), QStringLiteral("e.g. Torque wrench, Brake pads"), item.box);
    m_name = name;
    auto *brand = textField(m_draft.brand, QStringLiteral("Brand"), QString(), item.box);
    auto *part = textField(m_draft.partNumber, QStringLiteral("Part number"), QString(), item.box);
    QComboBox *category = categoryCombo(m_draft.category, item.box);
    QComboBox *priority = priorityCombo(m_draft.priority, item.box);
    item.form->addRow(QStringLiteral("Name"), m_name);
    item.form->addRow(QStringLiteral("Brand"), brand);
    item.form->addRow(QStringLiteral("Part number"), part);
    item.form->addRow(QStringLiteral("Category"), category);
    item.form->addRow(QStringLiteral("Priority"), priority);

    GroupedSection qp = addGroupedSection(column, QStringLiteral("Quantity & price"));
    // The bound, the required flag and the draft's value are all set before valueEdited is
    // connected further down, so preparing the field cannot write to the draft.
    m_quantity = new QuantityField(2, qp.box);
    m_quantity->setMaximum(bounds::kMaxQuantity);
    m_quantity->setRequired(true);
    m_quantity->setValue(m_draft.quantity);
    m_quantity->setAccessibleName(QStringLiteral("Quantity"));
    QComboBox *unit = unitCombo(m_draft.unit, qp.box);
    auto *price = new DecimalField(2, 4, qp.box);
    price->setValue(m_draft.estimatedUnitPrice);
    price->setAccessibleName(QStringLiteral("Estimated unit price"));
    QComboBox *currency = currencyCombo(m_draft.currency, qp.box);
    followCurrency(price, currency);
    QWidget *priceRow = fieldWithTrailing(qp.box, price, currency);
    qp.form->addRow(QStringLiteral("Quantity"), m_quantity);
    qp.form->addRow(QStringLiteral("Unit"), unit);
    qp.form->addRow(QStringLiteral("Estimated unit price"), priceRow);

    GroupedSection supplierSection = addGroupedSection(column, QStringLiteral("Supplier"));
    auto *supplier = textField(m_draft.supplier, QStringLiteral("Supplier"),
                               QStringLiteral("e.g. Halfords, Euro Car Parts\u2026"), supplierSection.box);
    supplierSection.form->addRow(QStringLiteral("Supplier"), supplier);

    GroupedSection notesSection = addGroupedSection(column, QStringLiteral("Notes"));
    QTextEdit *notes = notesBox(3, 6, QStringLiteral("Notes"), notesSection.box);
    notes->setPlainText(m_draft.notes);
    notesSection.form->addRow(notes);

    // The footer comes after all sections and before the connections, since each handler below
    // ends in refresh and so needs it. The button reads "Done" for an existing entry and "Save"
    // for a new one.
    m_footer = frame.finish(m_editing ? QStringLiteral("Done") : QStringLiteral("Save"));
    m_confirm = m_footer->confirmButton();
    // Watched fields are the ones that fieldsAcceptable can answer for in save, so a new input
    // field whose text can be refused has to be registered here as well.
    for (TextField *field : {name, brand, part})
        m_footer->watch(field, field->accessibleName());
    m_footer->watch(m_quantity, QStringLiteral("Quantity"));
    m_footer->watch(price, QStringLiteral("Estimated unit price"));
    m_footer->watch(supplier, QStringLiteral("Supplier"));
    connect(m_footer, &FormFooter::confirmed, this, [this] { save(); });

    // The handlers are connected only after the fields hold the draft's values. Connected earlier,
    // the filling itself would run them, and refresh would meet a null footer.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &t) { m_draft.name = t; refresh(); });
    // Every change brings the footer up to date.
    connect(brand, &QLineEdit::textChanged, this, [this](const QString &t) { m_draft.brand = t; refresh(); });
    connect(part, &QLineEdit::textChanged, this, [this](const QString &t) { m_draft.partNumber = t; refresh(); });
    connect(supplier, &QLineEdit::textChanged, this, [this](const QString &t) { m_draft.supplier = t; refresh(); });
    // QTextEdit's textChanged carries no text, unlike the line edits' signal, so the box is
    // captured and read here.
    connect(notes, &QTextEdit::textChanged, this, [this, notes] {
        m_draft.notes = notes->toPlainText();
        refresh();
    });
    // The combo boxes are read through the data of the current item, not its index, so the order
    // of the choices can change without altering what is stored. Category, priority and unit carry
    // the enum's integer; currency carries a string.
    connect(category, &QComboBox::currentIndexChanged, this, [this, category] {
        m_draft.category = InventoryCategory(category->currentData().toInt());
        refresh();
    });
    connect(priority, &QComboBox::currentIndexChanged, this, [this, priority] {
        m_draft.priority = ShoppingPriority(priority->currentData().toInt());
        refresh();
    });
    connect(unit, &QComboBox::currentIndexChanged, this, [this, unit] {
        m_draft.unit = InventoryUnit(unit->currentData().toInt());
        refresh();
    });
    connect(currency, &QComboBox::currentIndexChanged, this, [this, currency] {
        m_draft.currency = currency->currentData().toString();
        refresh();
    });
    // The number fields deliver a parsed value instead of text, so the draft never holds
    // half-typed input.
    connect(m_quantity, &QuantityField::valueEdited, this, [this](double v) {
        m_draft.quantity = v;
        refresh();
    });
    connect(price, &DecimalField::valueEdited, this, [this](const Decimal &v) {
        m_draft.estimatedUnitPrice = v;
        refresh();
    });
}

void ShoppingListFormView::refresh() { m_footer->setDraftState(m_draft.problem()); }

bool ShoppingListFormView::save()
{
    // Two separate checks are needed: isValid judges the values in the draft, while
    // fieldsAcceptable judges the watched fields, whose text the draft does not hold. The test is
    // repeated here because save is public and can be called without the button.
    if (!m_vehicle || !m_draft.isValid() || !m_footer->fieldsAcceptable())
        return false;
    // m_editing is null for a new entry, which is how the service is told to add instead of
    // change. When the attempt fails, the return comes before accept, so the sheet and its draft
    // stay as they were.
    if (!m_errors.attempt(QStringLiteral("save shopping list item"),
                          [&] { ShoppingListItemService::save(m_ctx, *m_vehicle, m_editing, m_draft); }))
        return false;
    accept();
    return true;
}

} // namespace dulvo
