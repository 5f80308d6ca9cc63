#pragma once

// The sheet in which the user adds a part or supply to a vehicle's inventory
// or changes one: item, stock, cost, the pack or container section, purchase
// and notes, and for an item already used, its usage history. It works on
// its own draft; nothing in the store changes until the confirm button saves
// the item in one unit of work. A failed save is reported ("save inventory
// item") and the sheet stays open with everything entered, so a retry
// applies once. Cancel writes nothing.

#include "Services/Inventory/InventoryItemDraft.h"

#include "Views/Components/Sheets/Sheet.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QTextEdit;
class QVBoxLayout;
class QWidget;

namespace dulvo {

class FormFooter;
class SheetFrame;

class AutoAdvanceDateField;
class BackgroundStoreRead;
class ComboField;
class DecimalField;
class DefaultsStore;
class ErrorReporter;
class InventoryItem;
class ModelContext;
class QuantityField;
class UsageHistoryView;
class Vehicle;

class InventoryFormView : public Sheet {
    Q_OBJECT
public:
    // `item` null: a new item for `vehicle`, with the defaults of `defaults`
    // and what the newest item of the store lends (read on a worker with the
    // suggestions, and taken when they come if nothing has been entered yet).
    InventoryFormView(ModelContext &ctx, ErrorReporter &errors, DefaultsStore &defaults, Vehicle *vehicle,
                      InventoryItem *item, QWidget *parent = nullptr);

    const InventoryItemDraft &draft() const { return m_draft; }
    bool isNewItem() const { return !m_editing; }
    QString titleText() const; // "New Item" / "Edit Item"

    // Saves and closes; on failure reports and stays open.
    bool save();

    // Controls, for tests and accessibility.
    ComboField *nameField() const { return m_name; }
    ComboField *brandField() const { return m_brand; }
    ComboField *partNumberField() const { return m_partNumber; }
    ComboField *supplierField() const { return m_supplier; }
    AutoAdvanceDateField *dateField() const { return m_date; }
    QComboBox *currencyPicker() const { return m_currency; }
    QuantityField *quantityField() const { return m_quantity; }
    QComboBox *unitPicker() const { return m_unit; }
    QuantityField *thresholdField() const { return m_threshold; }
    DecimalField *unitPriceField() const { return m_unitPrice; }
    QLabel *totalValueLabel() const { return m_total; }
    QCheckBox *packToggle() const { return m_packToggle; }
    QuantityField *packSizeField() const { return m_packSize; }
    QuantityField *packCountField() const { return m_packCount; }
    DecimalField *packPriceField() const { return m_packPrice; }
    QLabel *perUnitCaption() const { return m_perUnit; }
    QLabel *packagingHeader() const { return m_packHeader; }
    QLabel *packagingFooter() const { return m_packFooter; }
    QWidget *usageHistorySection() const { return m_historySection; }
    UsageHistoryView *usageHistory() const { return m_history; }
    QPushButton *confirmButton() const { return m_confirm; }

private:
    void build(); // a section at a time, then the footer and connectFields()
    void buildItemSection(QVBoxLayout *column);
    void buildStockSection(QVBoxLayout *column);
    void buildCostSection(QVBoxLayout *column);
    void buildPackSection(QVBoxLayout *column);
    void buildPurchaseSection(QVBoxLayout *column);
    void buildNotesSection(QVBoxLayout *column);
    void buildHistorySection(QVBoxLayout *column, QWidget *page);
    void buildFooter(SheetFrame &frame);
    void connectFields();
    void refresh();            // everything that follows the draft
    void refreshFromStore();   // suggestions (on a worker) and usage history
    void borrowFromNewest(const std::optional<InventoryBorrowed> &newest);
    void setRowShown(QFormLayout *form, QWidget *field, bool shown);

    ModelContext &m_ctx;
    ErrorReporter &m_errors;
    DefaultsStore &m_defaults;
    Vehicle *m_vehicle;
    InventoryItem *m_editing;
    InventoryItemDraft m_draft;
    bool m_borrowPending; // a new item, until the store's first answer
    // The stock and the unit price from before the pack rows' editing wrote them.
    std::optional<double> m_quantityBeforePacks;
    std::optional<Decimal> m_unitPriceBeforePacks;
    BackgroundStoreRead *m_suggestionsRead = nullptr;

    ComboField *m_name = nullptr;
    ComboField *m_brand = nullptr;
    ComboField *m_partNumber = nullptr;
    QComboBox *m_category = nullptr;
    QuantityField *m_quantity = nullptr;
    QComboBox *m_unit = nullptr;
    QuantityField *m_threshold = nullptr;
    DecimalField *m_unitPrice = nullptr;
    QComboBox *m_currency = nullptr;
    QLabel *m_total = nullptr;
    QFormLayout *m_packForm = nullptr;
    QLabel *m_packHeader = nullptr;
    QLabel *m_packFooter = nullptr;
    QCheckBox *m_packToggle = nullptr;
    QuantityField *m_packSize = nullptr;
    QuantityField *m_packCount = nullptr;
    QWidget *m_packPriceRow = nullptr;
    DecimalField *m_packPrice = nullptr;
    QLabel *m_packCurrency = nullptr;
    QLabel *m_perUnit = nullptr;
    AutoAdvanceDateField *m_date = nullptr;
    ComboField *m_supplier = nullptr;
    QTextEdit *m_notes = nullptr;
    QWidget *m_historySection = nullptr;
    UsageHistoryView *m_history = nullptr;
    QPushButton *m_confirm = nullptr;
    FormFooter *m_footer = nullptr;
};

} // namespace dulvo
