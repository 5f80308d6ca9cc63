#pragma once

// One vehicle's shopping list: three figures (to buy, estimated total,
// purchased), a search field and a "Show purchased" switch, and the entries
// under "To buy" (by priority, then oldest first) and, when asked for,
// "Purchased" (newest purchase first). Entries are added and edited in
// ShoppingListFormView, deleted after a confirmation, and marked purchased,
// which moves them into the inventory; a line under the list then says what
// the purchase did. The view refreshes from the store's change signal; its
// search and switch are not stored.

#include "Views/Components/Lists/SectionedListPage.h"
#include "Views/VehicleTabPage.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace dulvo {

class DefaultsStore;
class ErrorReporter;
class ModelContext;
class ShoppingListItem;
class StatCard;
class Vehicle;

class ShoppingListView : public VehicleTabPage {
    Q_OBJECT
public:
    ShoppingListView(ModelContext &ctx, ErrorReporter &errors, DefaultsStore &defaults, QWidget *parent = nullptr);

    void setVehicle(Vehicle *vehicle) override;
    void openAddForm() override;

    void setSearch(const QString &text);
    void setShowPurchased(bool on);

    // What the list shows, in order.
    std::vector<ShoppingListItem *> shownEntries() const;
    QStringList sectionTitles() const;

    void openEditor(ShoppingListItem *entry); // nullptr: a new entry
    void markPurchased(ShoppingListItem *entry);
    void requestDelete(ShoppingListItem *entry);
    void deleteEntry(ShoppingListItem *entry);

    // The list, its header and states, the open sheet and delete question.
    SectionedListPage *page() const { return m_page; }
    StatCard *toBuyCard() const { return m_toBuyCard; }
    StatCard *totalCard() const { return m_totalCard; }
    StatCard *purchasedCard() const { return m_purchasedCard; }
    // What the last purchase did ("Added 2 to Oil filter"); hidden until one.
    QLabel *purchaseNote() const { return m_purchaseNote; }

private:
    void rebuild();

    ModelContext &m_ctx;
    ErrorReporter &m_errors;
    DefaultsStore &m_defaults;
    Vehicle *m_vehicle = nullptr;
    QString m_search;
    bool m_showPurchased = false;

    SectionedListPageOf<ShoppingListItem> *m_page = nullptr;
    StatCard *m_toBuyCard = nullptr;
    StatCard *m_totalCard = nullptr;
    StatCard *m_purchasedCard = nullptr;
    QLineEdit *m_searchField = nullptr;
    QCheckBox *m_purchasedToggle = nullptr;
    QPushButton *m_addButton = nullptr;
    QLabel *m_purchaseNote = nullptr;
};

} // namespace dulvo
