#pragma once

// The inventory tab of one vehicle as plain functions over its items: the
// category, stock and search filters, the stable sort orders, the sections by
// category, the four figures above the list and the texts of one row. The
// order by name, the costly part over many items, is kept (Prepared) and
// follows a change by placing only the items that changed.

#include "Services/Common/CurrencySum.h"
#include "Models/Decimal.h"
#include "Models/Enums.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace dulvo {

class InventoryItem;
class Record;
class Vehicle;

enum class InventoryStockFilter { inStock, all, outOfStock };

template <> struct EnumTraits<InventoryStockFilter> {
    static constexpr std::array<const char *, 3> raw{"inStock", "all", "outOfStock"};
};

// "In stock", "All", "Out of stock".
QString label(InventoryStockFilter filter);

enum class InventorySort { nameAsc, priceDesc, quantityDesc, purchaseDesc, purchaseAsc };

template <> struct EnumTraits<InventorySort> {
    static constexpr std::array<const char *, 5> raw{"nameAsc", "priceDesc", "quantityDesc", "purchaseDesc",
                                                     "purchaseAsc"};
};

// "Name A-Z", "Price ↓", "Quantity ↓", "Newest first", "Oldest first".
QString label(InventorySort sort);

// What the user chose above the list. Lives as long as the tab; never stored.
struct InventoryListFilter {
    std::optional<InventoryCategory> category; // none: all categories
    InventoryStockFilter stock = InventoryStockFilter::inStock;
    InventorySort sort = InventorySort::nameAsc;
    QString search; // not trimmed: a space searches for a space

    friend bool operator==(const InventoryListFilter &, const InventoryListFilter &) = default;
};

struct InventorySection {
    InventoryCategory category;
    std::vector<InventoryItem *> items;
};

struct InventorySummary {
    int itemCount = 0;
    // Every item's unit price × quantity as its editor shows it (in the
    // currency's digits), per currency: the stock value adds up as they read.
    CurrencySum totalValue;
    QString currency = QStringLiteral("GBP"); // the first item's: a value of nothing is shown in it
    int lowStockCount = 0;   // low, but still in stock
    int outOfStockCount = 0; // quantity 0 or less

    // In each currency's own digits (asCurrency).
    QString stockValueText() const;
};

namespace InventoryList {

bool passesStock(const InventoryItem &item, InventoryStockFilter filter);
// Name or brand contains the text, ignoring case; an empty text matches all.
bool matchesSearch(const InventoryItem &item, const QString &search);
// Passes the category, stock and search filters.
bool passes(const InventoryItem &item, const InventoryListFilter &filter);

// The items that pass the three filters, stably sorted.
std::vector<InventoryItem *> filtered(const std::vector<InventoryItem *> &items, const InventoryListFilter &filter);
// One section per category that has items, in category order; the items
// keep their order.
std::vector<InventorySection> grouped(const std::vector<InventoryItem *> &items);
// Over all the items given, whatever the filters.
InventorySummary summarize(const std::vector<InventoryItem *> &items);

// What the list takes longest to make over many items, made once over all
// of a vehicle's items (on the worker that reads them, say): their order by
// name and the figures. It holds while the items are the same objects in the
// same order, none of them changed since (their revisions).
struct Prepared {
    std::vector<InventoryItem *> items; // in the collection's order
    std::vector<std::uint32_t> revisions;
    std::vector<InventoryItem *> byName; // `items` stably sorted by name
    InventorySummary summary;

    // What each item adds to the figures, so that a change takes out what an
    // item added before and adds what it adds now, not summing them all.
    struct Share {
        Decimal value; // unit price × quantity, as shown (shownAmount)
        std::uint32_t currency = 0; // in `totals`
        bool low = false;
        bool out = false;
    };
    struct Total {
        QString currency; // as the items give it
        int digits;       // its fraction digits
        Decimal sum;
        std::size_t count = 0; // items in it
    };
    std::vector<Share> shares; // of `items`
    std::vector<Total> totals;
    int lowStockCount = 0;
    int outOfStockCount = 0;
    // Room that follow() makes its vectors in, kept between changes.
    struct Spare {
        std::vector<std::uint32_t> revisions;
        std::vector<InventoryItem *> kept, byName;
        std::vector<Share> shares;
    } spare;

    bool holds(const std::vector<InventoryItem *> &all) const;
    // Brings the prepared items up to `all` (the collection as it is now),
    // placing in the order by name only the items that came or changed and
    // taking out those that went; the figures are made afresh when anything
    // changed. False, with nothing done, when so much changed that preparing
    // afresh costs no more. `changed` says whether anything did; `touched`
    // gets the items that came or changed (in the order by name), `left`
    // those that went or changed (sorted by address; some may be gone).
    bool follow(const std::vector<InventoryItem *> &all, bool *changed = nullptr,
                std::vector<InventoryItem *> *touched = nullptr, std::vector<const InventoryItem *> *left = nullptr);
    // Takes the prepared items as the context holds them: `replaced` names
    // the objects it held already for some (a read's copy, the context's
    // own, with the values stored: nothing unsaved), whose revisions are
    // read afresh; the others are the objects prepared, unwritten since.
    void adopt(const std::vector<std::pair<const Record *, Record *>> &replaced);

    // The shares and figures made afresh from `items`.
    void sumAfresh();
    Share shareOf(const InventoryItem &item);
    void add(const Share &share, int sign);
    void summarizeTotals();
};

// Prepares over a vehicle's items in the collection's order.
Prepared prepare(const std::vector<Record *> &records);
Prepared prepare(const std::vector<InventoryItem *> &items);
// As filtered(), taking the order by name from `prepared` (which holds the
// items given to filtered()).
std::vector<InventoryItem *> filtered(const Prepared &prepared, const InventoryListFilter &filter);

// "Permanently delete Oil filter? Usage history for this item will also be removed."
QString deleteConfirmationText(const InventoryItem &item);

} // namespace InventoryList

// One line of the list, ready to draw.
struct InventoryRowContent {
    enum class Stock { normal, low, out };

    QString icon;                 // the category's symbol
    QString name;
    QStringList details;          // brand, part number (each when set), then the purchase date
    QString quantityText;         // "4 pz", "1.50 L"
    std::optional<QString> packBadge; // "4-pack", "5 L container"
    QString priceText;            // the unit price
    Stock stock = Stock::normal;  // colours the amount: secondary, orange, red
    bool canUse = true;           // quantity above 0
    bool dimmed = false;          // drawn at 55 % when out of stock

    static InventoryRowContent of(const InventoryItem &item);
};

// "4-pack", "5 L container", "500 ml container"; none for a size of 0 or less.
std::optional<QString> packBadgeText(double packSize, InventoryUnit unit);

} // namespace dulvo
