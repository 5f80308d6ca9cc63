#pragma once

// One vehicle's shopping list: three figures (to buy, estimated total,
// purchased), a search field and a "Show purchased" switch, and the entries
// under "To buy" (by priority, then oldest first) and, when asked for,
// "Purchased" (newest purchase first). Entries are added and edited in
// ShoppingListFormView, deleted after a confirmation, and marked purchased,
// which moves them into the inventory. The view refreshes from the store's
// change signal; its search and switch are not stored.

#include "Views/VehicleTabPage.h"

#include <QPointer>

class QCheckBox;
class QLineEdit;
class QListView;
class QMessageBox;
class QPushButton;
class QStackedWidget;

namespace dulvo {

class DefaultsStore;
class ErrorReporter;
class ModelContext;
class SectionedListModel;
class ShoppingListItem;
class ShoppingListRowDelegate;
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

    QWidget *header() const { return m_header; }
    StatCard *toBuyCard() const { return m_toBuyCard; }
    StatCard *totalCard() const { return m_totalCard; }
    StatCard *purchasedCard() const { return m_purchasedCard; }
    QListView *listView() const { return m_list; }
    QWidget *currentContent() const;
    QWidget *emptyState() const { return m_emptyState; }
    QMessageBox *deleteConfirmation() const { return m_confirmation; }
    QWidget *openSheet() const { return m_sheet; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildEmptyState();
    void buildList();
    void rebuild();
    void scheduleRebuild();
    void showContextMenu(const QPoint &pos);

    ModelContext &m_ctx;
    ErrorReporter &m_errors;
    DefaultsStore &m_defaults;
    Vehicle *m_vehicle = nullptr;
    QString m_search;
    bool m_showPurchased = false;
    bool m_stale = true;

    QWidget *m_header = nullptr;
    StatCard *m_toBuyCard = nullptr;
    StatCard *m_totalCard = nullptr;
    StatCard *m_purchasedCard = nullptr;
    QLineEdit *m_searchField = nullptr;
    QCheckBox *m_purchasedToggle = nullptr;
    QStackedWidget *m_content = nullptr;
    QWidget *m_emptyState = nullptr;
    QPushButton *m_addButton = nullptr;
    QListView *m_list = nullptr;
    SectionedListModel *m_model = nullptr;
    ShoppingListRowDelegate *m_delegate = nullptr;
    QPointer<QWidget> m_sheet;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace dulvo
