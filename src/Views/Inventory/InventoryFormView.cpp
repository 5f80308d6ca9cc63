/*
 * Builds the sheet that adds or edits an inventory item and keeps a draft of it until the user
 * confirms. Edits in the fields go into m_draft through the slots of connectFields(), and
 * refresh() then brings labels, visible rows, worked-out figures and the footer in line with the
 * draft. Stock and price can each be entered singly or by the pack, so an edit on one side
 * rewrites the other. Changes to the store reach refreshFromStore(), which renews the suggestions
 * and the usage history and may prefill a new item once. The draft goes to InventoryItemService
 * only in save().
 */
#include "Views/Inventory/InventoryFormView.h"

#include "Services/Common/ValueBounds.h"
#include "Models/BackgroundStoreRead.h"
#include "Models/EnumLabels.h"
#include "Models/ModelContext.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Inventory/InventoryItemService.h"
#include "Services/Inventory/UsageHistory.h"
#include "Views/Components/Sheets/FormFooter.h"
#include "Views/Components/Sheets/FormSheet.h"
#include "Views/Components/Fields/AutoAdvanceDateField.h"
#include "Views/Components/Fields/ComboField.h"
#include "Views/Components/Sheets/GroupedForm.h"
#include "Views/Style/Style.h"
#include "Views/Components/Fields/MeasureFields.h"
#include "Views/Inventory/UsageHistoryView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace dulvo {

namespace {

constexpr auto kSaveAction = "save inventory item";

} // namespace

// Without a vehicle the item's own is used; with neither, m_vehicle stays null and save() refuses.
// Borrowing from the newest item is pending only when there is no item to edit, so an existing
// item's values are not replaced by it.
InventoryFormView::InventoryFormView(ModelContext &ctx, ErrorReporter &errors, DefaultsStore &defaults,
                                     Vehicle *vehicle, InventoryItem *item, QWidget *parent)
    : Sheet(parent), m_ctx(ctx), m_errors(errors), m_defaults(defaults),
      m_vehicle(vehicle ? vehicle : (item ? item->vehicle() : nullptr)), m_editing(item),
      m_draft(item ? InventoryItemDraft::forItem(*item) : InventoryItemDraft::forNewItem(defaults)),
      m_borrowPending(!item)
{
    // The order inside the callback matters: refreshFromStore() fills the history widgets and
    // refresh() writes to labels and the footer, so build() has to have made them all first.
    setUpEditorSheet(this, titleText(), QSize(560, 620), m_draft, [this] {
        build();
        connect(&m_ctx, &ModelContext::changed, this, &InventoryFormView::refreshFromStore);
        refreshFromStore();
        refresh();
    });
}

QString InventoryFormView::titleText() const
{
    return isNewItem() ? QStringLiteral("New Item") : QStringLiteral("Edit Item");
}

// The sections are built in dependency order. The pack section follows the cost section because
// its price field follows m_currency, the footer comes after the fields it watches, and the slots
// are connected after the footer because they end in refresh(), which uses it. Pack count and pack
// price are not stored figures: they are worked out from the draft and set at the end.
void InventoryFormView::build()
{
    SheetFrame frame(this, titleText());
    frame.scroll()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QVBoxLayout *column = frame.column();
    buildItemSection(column);
    buildStockSection(column);
    buildCostSection(column);
    buildPackSection(column);
    buildPurchaseSection(column);
    buildNotesSection(column);
    buildHistorySection(column, frame.page());
    buildFooter(frame);
    connectFields();
    m_packCount->setValue(m_draft.containersInStock());
    m_packPrice->setValue(m_draft.pricePerPack());
}

void InventoryFormView::buildItemSection(QVBoxLayout *column)
{
    GroupedSection itemSection = addGroupedSection(column, QStringLiteral("Item"));
    // The suggestion list starts empty here, as it does for brand, part number and supplier;
    // refreshFromStore() fills the four when its read comes back.
    m_name = new ComboField(m_draft.name, {}, QStringLiteral("e.g. 5W-30 Oil, Air freshener"), itemSection.box);
    m_brand = new ComboField(m_draft.brand, {}, QStringLiteral("e.g. Castrol, Brembo, Little Trees\u2026"), itemSection.box);
    m_partNumber = new ComboField(m_draft.partNumber, {}, QStringLiteral("Optional"), itemSection.box);
    m_category = categoryCombo(m_draft.category, itemSection.box);
    m_name->lineEdit()->setAccessibleName(QStringLiteral("Name"));
    m_brand->lineEdit()->setAccessibleName(QStringLiteral("Brand"));
    m_partNumber->lineEdit()->setAccessibleName(QStringLiteral("Part number"));
    itemSection.form->addRow(QStringLiteral("Name"), m_name);
    itemSection.form->addRow(QStringLiteral("Brand"), m_brand);
    itemSection.form->addRow(QStringLiteral("Part number"), m_partNumber);
    itemSection.form->addRow(QStringLiteral("Category"), m_category);
}

void InventoryFormView::buildStockSection(QVBoxLayout *column)
{
    GroupedSection stock = addGroupedSection(column, QStringLiteral("Stock"));
    m_quantity = new QuantityField(2, stock.box);
    m_quantity->setMaximum(bounds::kMaxQuantity);
    m_quantity->setRequired(true);
    m_quantity->setValue(m_draft.quantity);
    m_quantity->setAccessibleName(QStringLiteral("Quantity"));
    m_unit = unitCombo(m_draft.unit, stock.box);
    m_threshold = new QuantityField(2, stock.box);
    m_threshold->setMaximum(bounds::kMaxQuantity);
    m_threshold->setRequired(true);
    m_threshold->setValue(m_draft.lowStockThreshold);
    m_threshold->setAccessibleName(QStringLiteral("Low-stock alert at"));
    stock.form->addRow(QStringLiteral("Quantity"), m_quantity);
    stock.form->addRow(QStringLiteral("Unit"), m_unit);
    stock.form->addRow(QStringLiteral("Low-stock alert at"), m_threshold);
}

void InventoryFormView::buildCostSection(QVBoxLayout *column)
{
    GroupedSection cost = addGroupedSection(column, QStringLiteral("Cost"));
    m_unitPrice = new DecimalField(2, 6, cost.box);
    m_unitPrice->setRequired(true);
    m_unitPrice->setValue(m_draft.unitPrice);
    m_unitPrice->setAccessibleName(QStringLiteral("Unit price"));
    m_currency = currencyCombo(m_draft.currency, cost.box);
    m_currency->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followCurrency(m_unitPrice, m_currency);
    cost.form->addRow(QStringLiteral("Unit price"), fieldWithTrailing(cost.box, m_unitPrice, m_currency));
    m_total = viewstyle::plainLabel(QString(), cost.box);
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cost.form->addRow(QStringLiteral("Total value"), m_total);
}

// Package or container.
void InventoryFormView::buildPackSection(QVBoxLayout *column)
{
    GroupedSection pack = addGroupedSection(column, QStringLiteral("Package"), QStringLiteral(" "));
    m_packForm = pack.form;
    // The lookups count back from the end of the column, where the section just added has left its
    // header, box and footer: with 9 items in the column they take items 6 and 8. They must run
    // before anything else is added to the column, or the casts would find other widgets. The
    // labels are kept because refresh() rewrites both texts from the draft.
    m_packHeader = qobject_cast<QLabel *>(column->itemAt(column->count() - 3)->widget());
    m_packFooter = qobject_cast<QLabel *>(column->itemAt(column->count() - 1)->widget());
    m_packToggle = new QCheckBox(pack.box);
    m_packToggle->setChecked(m_draft.isPack);
    m_packSize = new QuantityField(m_draft.packagingSizeDecimals(), pack.box);
    m_packSize->setMaximum(bounds::kMaxQuantity);
    m_packSize->setValue(m_draft.packSize);
    m_packCount = new QuantityField(2, pack.box);
    m_packPrice = new DecimalField(2, 2, pack.box);
    followCurrency(m_packPrice, m_currency);
    m_packCurrency = viewstyle::plainLabel(m_draft.currency, pack.box);
    m_packCurrency->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    viewstyle::setTextColor(m_packCurrency, viewstyle::secondary(palette()));
    // The form's row holds this combined widget, not m_packPrice itself, so refresh() has to use
    // m_packPriceRow to find the row's label or to hide the row.
    m_packPriceRow = fieldWithTrailing(pack.box, m_packPrice, m_packCurrency);
    m_perUnit = viewstyle::plainLabel(QString(), pack.box);
    m_perUnit->setFont(viewstyle::font(viewstyle::TextStyle::caption, QFont::Normal, font()));
    viewstyle::setTextColor(m_perUnit, viewstyle::secondary(palette()));
    pack.form->addRow(m_packToggle);
    pack.form->addRow(QStringLiteral("Size"), m_packSize);
    pack.form->addRow(QStringLiteral("Count"), m_packCount);
    pack.form->addRow(QStringLiteral("Price"), m_packPriceRow);
    pack.form->addRow(m_perUnit);
}

void InventoryFormView::buildPurchaseSection(QVBoxLayout *column)
{
    GroupedSection purchase = addGroupedSection(column, QStringLiteral("Purchase"));
    m_date = new AutoAdvanceDateField(m_draft.purchaseDate, purchase.box);
    m_date->setAccessibleName(QStringLiteral("Date"));
    m_supplier = new ComboField(m_draft.supplier, {}, QStringLiteral("e.g. Halfords, Euro Car Parts, Amazon\u2026"),
                                purchase.box);
    m_supplier->lineEdit()->setAccessibleName(QStringLiteral("Supplier"));
    purchase.form->addRow(QStringLiteral("Date"), m_date);
    purchase.form->addRow(QStringLiteral("Supplier"), m_supplier);
}

void InventoryFormView::buildNotesSection(QVBoxLayout *column)
{
    GroupedSection notes = addGroupedSection(column, QStringLiteral("Notes"));
    m_notes = notesBox(3, 6, QStringLiteral("Notes"), notes.box);
    m_notes->setPlainText(m_draft.notes);
    notes.form->addRow(m_notes);
}

// Usage history: shown for an edited item that has been used.
void InventoryFormView::buildHistorySection(QVBoxLayout *column, QWidget *page)
{
    // Header, box and footer sit in a widget of their own, so that refreshFromStore() can hide or
    // show the whole section with one call.
    m_historySection = new QWidget(page);
    auto *historyColumn = new QVBoxLayout(m_historySection);
    historyColumn->setContentsMargins(0, 0, 0, 0);
    historyColumn->setSpacing(0);
    GroupedSection history = addGroupedSection(historyColumn, usageHistoryTitle(), usageHistoryFooter());
    m_history = new UsageHistoryView(history.box);
    history.form->addRow(m_history);
    column->addWidget(m_historySection);
}

void InventoryFormView::buildFooter(SheetFrame &frame)
{
    m_footer = frame.finish(isNewItem() ? QStringLiteral("Save") : QStringLiteral("Done"));
    m_confirm = m_footer->confirmButton();
    m_footer->watch(m_name->lineEdit(), QStringLiteral("Name"));
    m_footer->watch(m_brand->lineEdit(), QStringLiteral("Brand"));
    m_footer->watch(m_partNumber->lineEdit(), QStringLiteral("Part number"));
    m_footer->watch(m_quantity, QStringLiteral("Quantity"));
    m_footer->watch(m_threshold, QStringLiteral("Low-stock alert at"));
    m_footer->watch(m_unitPrice, QStringLiteral("Unit price"));
    // The package rows are named as their labels read for the unit (refresh).
    m_footer->watch(m_packSize, m_draft.packagingSizeLabel());
    m_footer->watch(m_packCount, m_draft.packagingCountLabel());
    m_footer->watch(m_packPrice, m_draft.packagingPriceLabel());
    m_footer->watch(m_date, QStringLiteral("Date"));
    m_footer->watch(m_supplier->lineEdit(), QStringLiteral("Supplier"));
    connect(m_footer, &FormFooter::confirmed, this, [this] { save(); });
}

// Edits write the draft and bring the footer up to date; the conversions
// keep the two views of the stock and the price in step.
void InventoryFormView::connectFields()
{
    connect(m_name, &ComboField::textChanged, this, [this](const QString &t) { m_draft.name = t; refresh(); });
    connect(m_brand, &ComboField::textChanged, this, [this](const QString &t) { m_draft.brand = t; refresh(); });
    connect(m_partNumber, &ComboField::textChanged, this, [this](const QString &t) {
        m_draft.partNumber = t;
        refresh();
    });
    connect(m_supplier, &ComboField::textChanged, this, [this](const QString &t) { m_draft.supplier = t; refresh(); });
    connect(m_category, &QComboBox::currentIndexChanged, this, [this] {
        m_draft.category = InventoryCategory(m_category->currentData().toInt());
        refresh();
    });
    // A stock figure typed directly becomes the new truth, so the value remembered from before the
    // pack edits is dropped; otherwise a count refused later would bring back the older stock. The
    // pack count is then worked out again from the draft.
    connect(m_quantity, &QuantityField::valueEdited, this, [this](double v) {
        m_draft.quantity = v;
        m_quantityBeforePacks.reset();
        m_packCount->setValue(m_draft.containersInStock());
        refresh();
    });
    // The decimals allowed in the pack size depend on the unit, so the field's limit is changed
    // before refresh() asks whether its text is acceptable.
    connect(m_unit, &QComboBox::currentIndexChanged, this, [this] {
        m_draft.unit = InventoryUnit(m_unit->currentData().toInt());
        m_packSize->setMaxDecimals(m_draft.packagingSizeDecimals());
        refresh();
    });
    connect(m_threshold, &QuantityField::valueEdited, this, [this](double v) {
        m_draft.lowStockThreshold = v;
        refresh();
    });
    // Works like the quantity above, for the price: the remembered unit price is dropped and the
    // pack price follows the new one.
    connect(m_unitPrice, &DecimalField::valueEdited, this, [this](const Decimal &v) {
        m_draft.unitPrice = v;
        m_unitPriceBeforePacks.reset();
        m_packPrice->setValue(m_draft.pricePerPack());
        refresh();
    });
    connect(m_currency, &QComboBox::currentIndexChanged, this, [this] {
        m_draft.currency = m_currency->currentData().toString();
        refresh();
    });
    // Switching the pack only flips the flag. Size, quantity and unit price stay in the draft, and
    // refresh() hides the rows and stops their refused texts from counting.
    connect(m_packToggle, &QCheckBox::toggled, this, [this](bool on) {
        m_draft.isPack = on;
        refresh();
    });
    // A new size leaves the draft's stock and unit price alone; what changes is how many packs and
    // what pack price they amount to.
    connect(m_packSize, &QuantityField::valueEdited, this, [this](double v) {
        m_draft.packSize = v;
        m_packCount->setValue(m_draft.containersInStock());
        m_packPrice->setValue(m_draft.pricePerPack());
        refresh();
    });
    // The pack rows write the stock and the unit price through the pack's
    // size. While one refuses its text, what it wrote since its editing
    // began goes back to what was there before: no start of a refused text
    // reaches the draft, whether the row stays shown or the pack is switched
    // off. Editing ends accepted, or the single field is typed into, and the
    // figure is the draft's own again.
    connect(m_packCount, &QuantityField::valueEdited, this, [this](double v) {
        // Remembered at the first accepted value of an editing run and not overwritten by later
        // ones. With 10 in stock, typing a count stores 10 here; further digits change the draft
        // again, but if the text is then refused the draft returns to 10, not to the value of the
        // last digit accepted.
        if (!m_quantityBeforePacks)
            m_quantityBeforePacks = m_draft.quantity;
        m_draft.setContainersInStock(v);
        m_quantity->setValue(m_draft.quantity);
        refresh();
    });
    connect(m_packPrice, &DecimalField::valueEdited, this, [this](const Decimal &v) {
        // The same memory for the price: the first accepted edit keeps the unit price from before
        // the run, so a refused text can be undone in full.
        if (!m_unitPriceBeforePacks)
            m_unitPriceBeforePacks = m_draft.unitPrice;
        m_draft.setPricePerPack(v);
        m_unitPrice->setValue(m_draft.unitPrice);
        refresh();
    });
    // This must be connected before the loop below connects refresh() to the same signal. Slots
    // run in the order they were connected, so the draft has its earlier quantity back by the time
    // refresh() works from it.
    connect(m_packCount, &CheckedLineEdit::problemChanged, this, [this] {
        if (!m_packCount->isAcceptable() && m_quantityBeforePacks)
            m_draft.quantity = *m_quantityBeforePacks;
    });
    connect(m_packPrice, &CheckedLineEdit::problemChanged, this, [this] {
        if (!m_packPrice->isAcceptable() && m_unitPriceBeforePacks)
            m_draft.unitPrice = *m_unitPriceBeforePacks;
    });
    // An accepted count ends the run, and the next edit will remember the stock as it is then. A
    // refused one keeps the memory, so the earlier stock can still be restored.
    connect(m_packCount, &QLineEdit::editingFinished, this, [this] {
        if (m_packCount->isAcceptable())
            m_quantityBeforePacks.reset();
    });
    connect(m_packPrice, &QLineEdit::editingFinished, this, [this] {
        if (m_packPrice->isAcceptable())
            m_unitPriceBeforePacks.reset();
    });
    // A figure worked out from a field shows "—" while the field refuses its text.
    for (NumberField *field :
         std::initializer_list<NumberField *>{m_quantity, m_unitPrice, m_packSize, m_packCount, m_packPrice})
        connect(field, &CheckedLineEdit::problemChanged, this, [this] { refresh(); });
    connect(m_date, &AutoAdvanceDateField::dateChanged, this, [this](const QDateTime &d) {
        m_draft.purchaseDate = d;
        refresh();
    });
    connect(m_notes, &QTextEdit::textChanged, this, [this] {
        m_draft.notes = m_notes->toPlainText();
        refresh();
    });
}

void InventoryFormView::setRowShown(QFormLayout *form, QWidget *field, bool shown)
{
    // Hides the row's label together with its field, which hiding the field alone would not do.
    form->setRowVisible(field, shown);
}

void InventoryFormView::refresh()
{
    // The two views of the stock and of the price are worked out from each
    // other: while a field refuses its text, the figures worked out from it
    // show "—", until it takes a value again. The pack rows take part only
    // while the pack is on (the count and the price only with a size the
    // size field takes).
    const bool sizeTaken = m_packSize->isAcceptable() && !m_packSize->showsNoFigure();
    // A pack row that is hidden or disabled may still hold a refused text. This flag keeps such a
    // text from blanking Quantity and Unit price, which stay editable without the pack.
    const bool packRows = m_draft.isPack && m_draft.packRowsEnabled() && sizeTaken;
    const auto takesPart = [this, packRows](const NumberField *f) {
        if (f == m_packSize)
            return m_draft.isPack;
        if (f == m_packCount || f == m_packPrice)
            return packRows;
        return true;
    };
    // Both branches act only on a change of state. A field is blanked when a source is refused,
    // unless it already shows no figure or its own text is refused, since that text is what the
    // user is still typing. It gets its figure back only if it had been blanked, so an ordinary
    // refresh does not rewrite fields under the cursor.
    const auto workedOut = [&takesPart](NumberField *shown, std::initializer_list<const NumberField *> from,
                                        const std::function<void()> &show) {
        const bool refused = std::any_of(from.begin(), from.end(), [&takesPart](const NumberField *f) {
            return takesPart(f) && !f->isAcceptable();
        });
        if (refused && shown->isAcceptable() && !shown->showsNoFigure())
            shown->showNoFigure();
        else if (!refused && shown->showsNoFigure())
            show();
    };
    workedOut(m_packCount, {m_quantity, m_packSize}, [this] { m_packCount->setValue(m_draft.containersInStock()); });
    workedOut(m_packPrice, {m_unitPrice, m_packSize}, [this] { m_packPrice->setValue(m_draft.pricePerPack()); });
    // With a refused count, Quantity shows the dash. If the pack is then switched off, the count
    // no longer takes part, nothing is refused, and Quantity shows the draft's stock again, which
    // the refused text has already set back to its earlier value.
    workedOut(m_quantity, {m_packCount}, [this] { m_quantity->setValue(m_draft.quantity); });
    workedOut(m_unitPrice, {m_packPrice}, [this] { m_unitPrice->setValue(m_draft.unitPrice); });
    // A dash is not a figure even where the field accepts it, so both tests are needed before
    // anything is worked out from the field.
    const auto known = [](const NumberField *f) { return f->isAcceptable() && !f->showsNoFigure(); };
    const bool priced = known(m_quantity) && known(m_unitPrice);
    m_total->setText(priced ? m_draft.totalValueText() : QStringLiteral("\u2014"));
    m_packHeader->setText(m_draft.packagingHeader());
    m_packFooter->setText(m_draft.packagingFooter());
    m_packToggle->setText(m_draft.packagingToggleLabel());
    // The wording comes from the draft and can change with the unit, so it is renewed on each
    // refresh, in three places: the row's label, the accessible name and the footer's name for the
    // field.
    if (auto *l = qobject_cast<QLabel *>(m_packForm->labelForField(m_packSize)))
        l->setText(m_draft.packagingSizeLabel());
    if (auto *l = qobject_cast<QLabel *>(m_packForm->labelForField(m_packCount)))
        l->setText(m_draft.packagingCountLabel());
    if (auto *l = qobject_cast<QLabel *>(m_packForm->labelForField(m_packPriceRow)))
        l->setText(m_draft.packagingPriceLabel());
    m_packSize->setAccessibleName(m_draft.packagingSizeLabel());
    m_packCount->setAccessibleName(m_draft.packagingCountLabel());
    m_packPrice->setAccessibleName(m_draft.packagingPriceLabel());
    m_footer->rename(m_packSize, m_draft.packagingSizeLabel());
    m_footer->rename(m_packCount, m_draft.packagingCountLabel());
    m_footer->rename(m_packPrice, m_draft.packagingPriceLabel());
    setRowShown(m_packForm, m_packSize, m_draft.isPack);
    setRowShown(m_packForm, m_packCount, m_draft.isPack);
    setRowShown(m_packForm, m_packPriceRow, m_draft.isPack);
    // Worked out from the pack's price and size: none while either refuses its text.
    const std::optional<QString> caption = known(m_packSize) && known(m_packPrice)
                                               ? m_draft.perUnitCaption()
                                               : std::nullopt;
    // The caption's row needs the pack to be on as well as a caption to show; perUnitCaption() may
    // return none even when size and price are both known.
    setRowShown(m_packForm, m_perUnit, m_draft.isPack && caption.has_value());
    m_perUnit->setText(caption.value_or(QString()));
    // They work from the size: not while it refuses its text.
    m_packCount->setEnabled(m_draft.packRowsEnabled() && sizeTaken);
    m_packPrice->setEnabled(m_draft.packRowsEnabled() && sizeTaken);
    m_packCurrency->setText(m_draft.currency);
    // Passes on the draft's own problem only. A refused text can leave a valid draft behind it,
    // which is why save() also asks the footer about the fields.
    m_footer->setDraftState(m_draft.problem());
}

void InventoryFormView::refreshFromStore()
{
    // Every item of the store is read for them: on a worker, from the store
    // as saved (the window saves each change as it is made).
    if (!m_suggestionsRead)
        m_suggestionsRead = new BackgroundStoreRead(m_ctx, this);
    // The callback runs later, when the read is done, while the history below is taken from the
    // window's own item straight away. If the read fails, borrowing stays pending and a later
    // successful read can still do it.
    m_suggestionsRead->start<InventoryEditorSuggestions>(
        &inventoryEditorSuggestionsOf, [this](std::optional<InventoryEditorSuggestions> made) {
            if (!made)
                return; // the store could not be read here: the lists stay as they were
            m_name->setSuggestions(made->names);
            m_brand->setSuggestions(made->brands);
            m_partNumber->setSuggestions(made->partNumbers);
            m_supplier->setSuggestions(made->suppliers);
            borrowFromNewest(made->newest);
        });

    std::vector<UsageHistoryRow> rows;
    // The item may have been deleted while the sheet is open; it then gives no rows and the
    // section is hidden.
    if (m_editing && !m_editing->isDeleted())
        for (InventoryUsage *u : sortedUsages(*m_editing))
            rows.push_back(usageHistoryRow(*u, m_editing->unit()));
    // Must come before the next line, which moves the rows away.
    m_historySection->setVisible(!rows.empty());
    m_history->setRows(std::move(rows));
}

// A new item borrows from the most recently updated item once, when it is
// known, and only while nothing has been entered: what the user typed stays.
void InventoryFormView::borrowFromNewest(const std::optional<InventoryBorrowed> &newest)
{
    if (!m_borrowPending)
        return;
    // Cleared before the checks, so the first successful read settles the matter. If the user has
    // already typed something then, a later change to the store does not try again.
    m_borrowPending = false;
    // A date being typed has not reached the draft yet: it stays too.
    if (!newest || hasChanges() || m_date->hasFocus())
        return;
    // The draft is filled first and the widgets are then set from it. Their slots may write the
    // same values back, which does no harm.
    m_draft.borrowFrom(*newest, m_defaults);
    m_date->setDate(m_draft.purchaseDate);
    m_supplier->setText(m_draft.supplier);
    // A borrowed currency may be absent from the list. findData() would then give -1,
    // setCurrentIndex(-1) would clear the selection, and the currency slot would write an empty
    // text into the draft. Adding the entry first gives the lookup below a real index.
    if (m_currency->findData(m_draft.currency) < 0)
        m_currency->addItem(m_draft.currency, m_draft.currency);
    m_currency->setCurrentIndex(m_currency->findData(m_draft.currency));
    // Called directly because a widget that already held the borrowed value sends no change
    // signal, and the draft may have changed all the same.
    refresh();
    // What is borrowed is where the sheet starts: closing it now loses nothing.
    watchDraft(m_draft);
}

bool InventoryFormView::save()
{
    // Validity of the draft is not enough: while a field refuses its text, the draft holds an
    // earlier value, and saving it would store something other than what the sheet shows.
    if (!m_vehicle || !m_draft.isValid() || !m_footer->fieldsAcceptable())
        return false;
    // If the attempt fails the sheet stays open with the draft untouched, so the user can try
    // again. The sheet is accepted only after the service has returned. For a new item m_editing
    // is null, and the service is given that null.
    if (!m_errors.attempt(QString::fromLatin1(kSaveAction),
                          [&] { InventoryItemService::save(m_ctx, *m_vehicle, m_editing, m_draft); }))
        return false;
    accept();
    return true;
}

} // namespace dulvo
