/*
 * Builds the modal form for adding or editing one shopping list entry and hands the result to the
 * service. The constructor copies the entry, or the defaults for a new one, into a draft; the
 * widgets are filled from that draft and each later edit is written back to it. The entry itself
 * is not touched while the user types, so leaving the form without saving drops the edits. The
 * footer gets the draft's validity through refresh(), and its confirm signal leads to save(),
 * which closes the dialog on success.
 */
#include "Views/Shopping/ShoppingListFormView.h"

#include "Models/EnumLabels.h"
#include "Models/ModelContext.h"
#include "Platform/IconProvider.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Inventory/ShoppingList.h"
#include "Services/Settings/AppSettings.h"
#include "Views/Components/FormFooter.h"
#include "Views/Components/GroupedForm.h"
#include "Views/Style/Style.h"
#include "Views/Components/MeasureFields.h"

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

// A null item means a new entry. An explicit vehicle wins over the item's own; if neither gives
// one, m_vehicle stays null and save() refuses.
ShoppingListFormView::ShoppingListFormView(ModelContext &ctx, ErrorReporter &errors, DefaultsStore &defaults,
                                           Vehicle *vehicle, ShoppingListItem *item, QWidget *parent)
    : QDialog(parent), m_ctx(ctx), m_errors(errors), m_vehicle(vehicle ? vehicle : (item ? item->vehicle() : nullptr)),
      m_editing(item),
      m_draft(item ? ShoppingListItemDraft::forEntry(*item) : ShoppingListItemDraft::forNewEntry(defaults))
{
    setWindowTitle(titleText());
    setMinimumSize(520, 500);
    setSizeGripEnabled(true);
    // build() has to run before refresh(), because refresh() uses the footer that build() creates.
    build();
    refresh();
}

QString ShoppingListFormView::titleText() const
{
    return m_editing ? QStringLiteral("Edit Shopping Item") : QStringLiteral("New Shopping Item");
}

// Creates the widgets from the draft first and connects their signals last, so that setting the
// initial values does not run the handlers that write to the draft.
void ShoppingListFormView::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *title = viewstyle::plainLabel(titleText(), this);
    title->setFont(viewstyle::font(viewstyle::TextStyle::headline, QFont::DemiBold, font()));
    title->setAlignment(Qt::AlignCenter);
    title->setContentsMargins(0, 10, 0, 6);
    outer->addWidget(title);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroll);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(0);

    // Makes a line edit with its accessible name set, since the visible label belongs to the form
    // row and not to the field.
    auto textField = [](const QString &text, const QString &name, const QString &placeholder, QWidget *parent) {
        auto *f = new QLineEdit(text, parent);
        f->setAccessibleName(name);
        f->setPlaceholderText(placeholder);
        return f;
    };

    GroupedSection item = addGroupedSection(column, QStringLiteral("Item"));
    m_name = textField(m_draft.name, QStringLiteral("Name"), QStringLiteral("e.g. Torque wrench, Brake pads"), item.box);
    auto *brand = textField(m_draft.brand, QStringLiteral("Brand"), QString(), item.box);
    auto *part = textField(m_draft.partNumber, QStringLiteral("Part number"), QString(), item.box);
    auto *category = new QComboBox(item.box);
    // Each choice carries its enum value as an int in the item data. Selection and read-back go
    // through that data, so the order of the list and the wording of the labels can change freely.
    for (InventoryCategory c : allCases<InventoryCategory>())
        category->addItem(IconProvider::icon(icon(c)), label(c), int(c));
    category->setCurrentIndex(category->findData(int(m_draft.category)));
    category->setAccessibleName(QStringLiteral("Category"));
    auto *priority = new QComboBox(item.box);
    for (ShoppingPriority p : allCases<ShoppingPriority>())
        priority->addItem(label(p), int(p));
    priority->setCurrentIndex(priority->findData(int(m_draft.priority)));
    priority->setAccessibleName(QStringLiteral("Priority"));
    item.form->addRow(QStringLiteral("Name"), m_name);
    item.form->addRow(QStringLiteral("Brand"), brand);
    item.form->addRow(QStringLiteral("Part number"), part);
    item.form->addRow(QStringLiteral("Category"), category);
    item.form->addRow(QStringLiteral("Priority"), priority);

    GroupedSection qp = addGroupedSection(column, QStringLiteral("Quantity & price"));
    m_quantity = new QuantityField(2, qp.box);
    m_quantity->setValue(m_draft.quantity);
    m_quantity->setAccessibleName(QStringLiteral("Quantity"));
    auto *unit = new QComboBox(qp.box);
    // Shows the long and the short label together, the short one in brackets; the enum value
    // travels in the item data as for the category.
    for (InventoryUnit u : allCases<InventoryUnit>())
        unit->addItem(label(u) + QStringLiteral(" (") + shortLabel(u) + QLatin1Char(')'), int(u));
    unit->setCurrentIndex(unit->findData(int(m_draft.unit)));
    unit->setAccessibleName(QStringLiteral("Unit"));
    auto *price = new DecimalField(2, 4, qp.box);
    price->setValue(m_draft.estimatedUnitPrice);
    price->setAccessibleName(QStringLiteral("Estimated unit price"));
    auto *currency = new QComboBox(qp.box);
    for (const QString &code : AppSettings::currencyCodes())
        currency->addItem(code, code);
    // A draft may hold a currency the settings list does not offer. Without this step findData()
    // would give -1 and the box would show nothing selected. If the list lacks "SEK", for
    // instance, "SEK" is appended as the last choice and the lookup below then finds it.
    if (currency->findData(m_draft.currency) < 0)
        currency->addItem(m_draft.currency, m_draft.currency);
    currency->setCurrentIndex(currency->findData(m_draft.currency));
    currency->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    currency->setAccessibleName(QStringLiteral("Currency"));
    // Price and currency share one form row; the stretch of 1 gives the spare width to the price.
    auto *priceRow = new QWidget(qp.box);
    auto *priceLayout = new QHBoxLayout(priceRow);
    priceLayout->setContentsMargins(0, 0, 0, 0);
    priceLayout->setSpacing(6);
    priceLayout->addWidget(price, 1);
    priceLayout->addWidget(currency);
    qp.form->addRow(QStringLiteral("Quantity"), m_quantity);
    qp.form->addRow(QStringLiteral("Unit"), unit);
    qp.form->addRow(QStringLiteral("Estimated unit price"), priceRow);

    GroupedSection supplierSection = addGroupedSection(column, QStringLiteral("Supplier"));
    auto *supplier = textField(m_draft.supplier, QStringLiteral("Supplier"),
                               QStringLiteral("e.g. Halfords, Euro Car Parts\u2026"), supplierSection.box);
    supplierSection.form->addRow(QStringLiteral("Supplier"), supplier);

    GroupedSection notesSection = addGroupedSection(column, QStringLiteral("Notes"));
    auto *notes = new QTextEdit(notesSection.box);
    // Pasted formatting is dropped, in line with the draft, which holds plain text.
    notes->setAcceptRichText(false);
    // Tab moves on to the next field instead of putting a tab character in the notes.
    notes->setTabChangesFocus(true);
    notes->setFrameShape(QFrame::NoFrame);
    notes->setPlaceholderText(QStringLiteral("Notes"));
    notes->setAccessibleName(QStringLiteral("Notes"));
    // Keeps the notes box between three and six text lines high plus 12 pixels. With a line
    // spacing of 16 that is 60 to 108 pixels; longer notes scroll inside the box.
    const int line = notes->fontMetrics().lineSpacing();
    notes->setMinimumHeight(3 * line + 12);
    notes->setMaximumHeight(6 * line + 12);
    notes->setPlainText(m_draft.notes);
    notesSection.form->addRow(notes);
    column->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    outer->addWidget(viewstyle::divider(this));
    m_footer = new FormFooter(m_editing ? QStringLiteral("Done") : QStringLiteral("Save"), this);
    m_footer->setContentsMargins(16, 10, 16, 12);
    m_confirm = m_footer->confirmButton();
    // The numeric fields are registered with the footer under a readable name. save() later asks
    // the footer whether its fields are acceptable, so a new numeric field needs registering here
    // too.
    m_footer->watch(m_quantity, QStringLiteral("Quantity"));
    m_footer->watch(price, QStringLiteral("Estimated price"));
    outer->addWidget(m_footer);
    // The result of save() is not needed here: on success save() closes the dialog itself, and on
    // failure the form stays open.
    connect(m_footer, &FormFooter::confirmed, this, [this] { save(); });

    // The name handler also calls refresh(), so the confirm state follows the text as it is typed.
    // The plain text fields after it just store their value.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &t) { m_draft.name = t; refresh(); });
    connect(brand, &QLineEdit::textChanged, this, [this](const QString &t) { m_draft.brand = t; });
    connect(part, &QLineEdit::textChanged, this, [this](const QString &t) { m_draft.partNumber = t; });
    connect(supplier, &QLineEdit::textChanged, this, [this](const QString &t) { m_draft.supplier = t; });
    // QTextEdit::textChanged carries no text, so the handler captures the widget and reads the
    // contents from it.
    connect(notes, &QTextEdit::textChanged, this, [this, notes] { m_draft.notes = notes->toPlainText(); });
    // The signal passes an index, which is ignored; the enum is rebuilt from the int stored with
    // the selected item.
    connect(category, &QComboBox::currentIndexChanged, this,
            [this, category] { m_draft.category = InventoryCategory(category->currentData().toInt()); });
    connect(priority, &QComboBox::currentIndexChanged, this,
            [this, priority] { m_draft.priority = ShoppingPriority(priority->currentData().toInt()); });
    connect(unit, &QComboBox::currentIndexChanged, this,
            [this, unit] { m_draft.unit = InventoryUnit(unit->currentData().toInt()); });
    connect(currency, &QComboBox::currentIndexChanged, this,
            [this, currency] { m_draft.currency = currency->currentData().toString(); });
    // Stores the number before refresh(), which judges the draft and not the widget.
    connect(m_quantity, &QuantityField::valueEdited, this, [this](double v) {
        m_draft.quantity = v;
        refresh();
    });
    connect(price, &DecimalField::valueEdited, this, [this](const Decimal &v) { m_draft.estimatedUnitPrice = v; });
}

// Passes the draft's validity to the footer, along with the hint text that goes with an invalid
// draft.
void ShoppingListFormView::refresh() { m_footer->setDraftState(m_draft.isValid(), QStringLiteral("Enter a name")); }

// Returns true when the entry was stored and the dialog accepted, and false in every other case,
// with the form left open and the draft kept.
bool ShoppingListFormView::save()
{
    // Checks again here instead of relying on the button state, since save() also needs a vehicle,
    // which refresh() does not look at.
    if (!m_vehicle || !m_draft.isValid() || !m_footer->fieldsAcceptable())
        return false;
    try {
        // m_editing is null when adding, and that is how the service is told which of the two
        // cases it has.
        ShoppingListService::save(m_ctx, *m_vehicle, m_editing, m_draft);
    } catch (const std::exception &e) {
        // The failure goes to the error reporter and no exception leaves the slot, so the user can
        // try again with the same input.
        m_errors.report(QStringLiteral("save shopping list item"), e);
        return false;
    }
    // Reached after a successful save alone. A dialog set to delete on close is removed through
    // the event loop, so the object still exists for the return below.
    accept();
    return true;
}

} // namespace dulvo
