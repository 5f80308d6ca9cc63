#pragma once

// The inventory tab of one vehicle: four figures (items, stock value, low
// stock, out of stock), a bar of category, stock and sort pickers with a
// search field and "Import…", and the items grouped by category. Items are
// added and edited in InventoryFormView, used in InventoryUseView and deleted
// after a confirmation; files are imported off the GUI thread with a visible
// progress indicator. Filters live as long as the tab; nothing of them is
// stored. The tab refreshes from the store's change signal. Items it has not
// read (the first visit, an import just taken in) are read on a worker, which
// also sorts them by name and makes the figures; meanwhile the tab shows the
// items as it held them, or "Loading…". A saved change to a few items is
// followed in place (InventoryList's Prepared::follow, then followRows): only
// their rows go out and in. Another sort, a section that comes or goes, or so
// many changes that preparing afresh costs no more, builds the list whole.

#include "Services/Inventory/InventoryList.h"
#include "Views/Components/Lists/SectionedListPage.h"
#include "Views/VehicleTabPage.h"

#include <memory>

class QComboBox;
class QLineEdit;
class QMessageBox;
class QProgressDialog;
class QPushButton;

namespace dulvo {

class BackgroundCollectionRead;
class DefaultsStore;
class ErrorReporter;
class ImportQuestion;
class InventoryItem;
class ModelContext;
class StatCard;
class StoreImportJob;
class Vehicle;

class InventoryView : public VehicleTabPage {
    Q_OBJECT
public:
    InventoryView(ModelContext &ctx, ErrorReporter &errors, DefaultsStore &defaults, QWidget *parent = nullptr);

    void setVehicle(Vehicle *vehicle) override;
    void openAddForm() override;

    Vehicle *vehicle() const { return m_vehicle; }
    const InventoryListFilter &filter() const { return m_filter; }
    void setCategoryFilter(std::optional<InventoryCategory> category);
    void setStockFilter(InventoryStockFilter stock);
    void setSort(InventorySort sort);
    void setSearch(const QString &text);

    // The items shown, in order, and the section titles above them.
    std::vector<InventoryItem *> shownItems() const;
    QStringList sectionTitles() const;

    void openEditor(InventoryItem *item); // nullptr: a new item
    void openUseSheet(InventoryItem *item);
    // Asks "Delete item?"; Delete runs deleteItem().
    void requestDelete(InventoryItem *item);
    // Deletes at once as one unit of work; a failure goes to the error
    // reporter as "delete inventory item" and the item stays.
    void deleteItem(InventoryItem *item);

    // Imports a file: it is read and its items stored off the GUI thread
    // under a progress dialog with Cancel (a cancelled import stores nothing);
    // the "Import" alert shows when done ("Imported 3 items", "Import failed:
    // …"). When the file has rows the import names or columns it does not
    // read, nothing is stored until the user answers (importQuestion()).
    void startImport(const QString &path);
    QProgressDialog *progressDialog() const;

    // The list, its header and states, the open sheet and delete question.
    SectionedListPage *page() const { return m_page; }
    StatCard *itemsCard() const { return m_itemsCard; }
    StatCard *valueCard() const { return m_valueCard; }
    StatCard *lowStockCard() const { return m_lowCard; }
    StatCard *outOfStockCard() const { return m_outCard; }
    QComboBox *stockPicker() const { return m_stockPicker; }
    QLineEdit *searchField() const { return m_search; }
    QMessageBox *importResult() const;
    ImportQuestion *importQuestion() const;

private:
    void buildHeader();
    void rebuild();
    bool readInBackground(Vehicle *vehicle);
    // Takes out the rows of `left` and puts in those of `touched` that pass
    // the filters, row by row, where the order by name places them. False,
    // the list as it was or part way, when that cannot be done so (another
    // sort, a section that comes or goes).
    bool followRows(const std::vector<InventoryItem *> &touched, const std::vector<const InventoryItem *> &left);
    void chooseImportFile();

    ModelContext &m_ctx;
    ErrorReporter &m_errors;
    DefaultsStore &m_defaults;
    Vehicle *m_vehicle = nullptr;
    InventoryListFilter m_filter;

    SectionedListPageOf<InventoryItem> *m_page = nullptr;
    StatCard *m_itemsCard = nullptr;
    StatCard *m_valueCard = nullptr;
    StatCard *m_lowCard = nullptr;
    StatCard *m_outCard = nullptr;
    QComboBox *m_categoryPicker = nullptr;
    QComboBox *m_stockPicker = nullptr;
    QComboBox *m_sortPicker = nullptr;
    QLineEdit *m_search = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_emptyImportButton = nullptr;
    StoreImportJob *m_import = nullptr;
    BackgroundCollectionRead *m_read = nullptr;
    Vehicle *m_shownWhole = nullptr; // the vehicle whose items the list showed whole last
    // What the worker made of the items it read, while it holds.
    struct PreparedItems;
    std::shared_ptr<PreparedItems> m_prepared;
    Vehicle *m_preparedFor = nullptr;
    // The vehicle whose items are those of m_prepared, none written, come or
    // gone since and nothing saved or taken in.
    Vehicle *m_unchangedFor = nullptr;
};

} // namespace dulvo
