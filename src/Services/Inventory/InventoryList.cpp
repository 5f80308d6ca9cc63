#include "Services/Inventory/InventoryList.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Maintenance/StagedUsage.h"

#include <QCollator>

#include <algorithm>
#include <unordered_map>

namespace dulvo {

QString label(InventoryStockFilter filter)
{
    switch (filter) {
    case InventoryStockFilter::inStock:
        return QStringLiteral("In stock");
    case InventoryStockFilter::all:
        return QStringLiteral("All");
    case InventoryStockFilter::outOfStock:
        return QStringLiteral("Out of stock");
    }
    return QString();
}

QString label(InventorySort sort)
{
    switch (sort) {
    case InventorySort::nameAsc:
        return QStringLiteral("Name A-Z");
    case InventorySort::priceDesc:
        return QStringLiteral("Price \u2193");
    case InventorySort::quantityDesc:
        return QStringLiteral("Quantity \u2193");
    case InventorySort::purchaseDesc:
        return QStringLiteral("Newest first");
    case InventorySort::purchaseAsc:
        return QStringLiteral("Oldest first");
    }
    return QString();
}

QString InventorySummary::stockValueText() const { return asPriceCurrency(totalValue, currency); }

namespace InventoryList {

bool passesStock(const InventoryItem &item, InventoryStockFilter filter)
{
    switch (filter) {
    case InventoryStockFilter::inStock:
        return item.quantity() > 0;
    case InventoryStockFilter::all:
        return true;
    case InventoryStockFilter::outOfStock:
        return !(item.quantity() > 0);
    }
    return true;
}

bool matchesSearch(const InventoryItem &item, const QString &search)
{
    return search.isEmpty() || item.name().contains(search, Qt::CaseInsensitive)
        || item.brand().contains(search, Qt::CaseInsensitive);
}

namespace {

bool passes(const InventoryItem &item, const InventoryListFilter &filter)
{
    if (filter.category && item.category() != *filter.category)
        return false;
    return passesStock(item, filter.stock) && matchesSearch(item, filter.search);
}

std::vector<InventoryItem *> passing(const std::vector<InventoryItem *> &items, const InventoryListFilter &filter)
{
    std::vector<InventoryItem *> out;
    out.reserve(items.size());
    for (InventoryItem *item : items)
        if (passes(*item, filter))
            out.push_back(item);
    return out;
}

QCollator nameCollator()
{
    QCollator collator(Clock::locale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

void sortByName(std::vector<InventoryItem *> &items)
{
    const QCollator collator = nameCollator();
    std::stable_sort(items.begin(), items.end(), [&](const InventoryItem *a, const InventoryItem *b) {
        return collator.compare(a->name(), b->name()) < 0;
    });
}

} // namespace

std::vector<InventoryItem *> filtered(const std::vector<InventoryItem *> &items, const InventoryListFilter &filter)
{
    std::vector<InventoryItem *> out = passing(items, filter);
    switch (filter.sort) {
    case InventorySort::nameAsc:
        sortByName(out);
        break;
    case InventorySort::priceDesc:
        std::stable_sort(out.begin(), out.end(),
                         [](const InventoryItem *a, const InventoryItem *b) { return b->unitPrice() < a->unitPrice(); });
        break;
    case InventorySort::quantityDesc:
        std::stable_sort(out.begin(), out.end(),
                         [](const InventoryItem *a, const InventoryItem *b) { return b->quantity() < a->quantity(); });
        break;
    case InventorySort::purchaseDesc:
        std::stable_sort(out.begin(), out.end(), [](const InventoryItem *a, const InventoryItem *b) {
            return a->purchaseDate() > b->purchaseDate();
        });
        break;
    case InventorySort::purchaseAsc:
        std::stable_sort(out.begin(), out.end(), [](const InventoryItem *a, const InventoryItem *b) {
            return a->purchaseDate() < b->purchaseDate();
        });
        break;
    }
    return out;
}

std::vector<InventoryItem *> filtered(const Prepared &prepared, const InventoryListFilter &filter)
{
    // The items that pass, taken in the stable order by name of them all,
    // are in the stable order by name of those that pass.
    if (filter.sort != InventorySort::nameAsc)
        return filtered(prepared.items, filter);
    return passing(prepared.byName, filter);
}

bool Prepared::holds(const std::vector<InventoryItem *> &all) const
{
    if (all != items)
        return false;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i]->revision() != revisions[i])
            return false;
    return true;
}

bool Prepared::follow(const std::vector<InventoryItem *> &all, bool *changed)
{
    if (changed)
        *changed = false;
    // Beyond this many items come, gone or changed, sorting them all is as quick.
    const std::size_t most = std::max<std::size_t>(64, std::max(all.size(), items.size()) / 8);
    constexpr std::size_t kLookAhead = 16;

    // Walk the collection beside the items as they were: most often the same
    // objects in the same order, with a few edited, added at the end or taken
    // out. An item met out of its old place counts as gone and come again.
    std::vector<std::pair<InventoryItem *, std::size_t>> came; // with their places in `all`
    std::vector<const InventoryItem *> gone;
    std::vector<std::uint32_t> revised(all.size());
    std::size_t i = 0, j = 0;
    while (i < all.size()) {
        InventoryItem *item = all[i];
        if (j < items.size() && items[j] == item) {
            revised[i] = item->revision();
            if (revised[i] != revisions[j]) {
                came.emplace_back(item, i);
                gone.push_back(item);
            }
            ++i, ++j;
        } else {
            std::size_t k = 1;
            while (k <= kLookAhead && j + k < items.size() && items[j + k] != item)
                ++k;
            if (k <= kLookAhead && j + k < items.size()) {
                for (; k > 0; --k)
                    gone.push_back(items[j++]);
                continue; // matched on the next turn
            }
            revised[i] = item->revision();
            came.emplace_back(item, i);
            ++i;
        }
        if (came.size() + gone.size() > most)
            return false;
    }
    for (; j < items.size(); ++j)
        gone.push_back(items[j]);
    if (came.size() + gone.size() > most)
        return false;
    if (came.empty() && gone.empty())
        return true;

    // Out with what went or changed.
    std::sort(gone.begin(), gone.end());
    std::vector<InventoryItem *> kept;
    kept.reserve(all.size());
    for (InventoryItem *item : byName)
        if (!std::binary_search(gone.begin(), gone.end(), item))
            kept.push_back(item);

    // The order is by name, then by place in the collection (a stable sort).
    const QCollator collator = nameCollator();
    std::vector<std::pair<QCollatorSortKey, std::size_t>> keys; // of `came`, by index
    keys.reserve(came.size());
    for (std::size_t c = 0; c < came.size(); ++c)
        keys.emplace_back(collator.sortKey(came[c].first->name()), c);
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
    // Places of the kept items, made only when a name is met twice.
    std::optional<std::unordered_map<const InventoryItem *, std::size_t>> places;
    const auto placeOf = [&](const InventoryItem *item) {
        if (!places) {
            places.emplace();
            places->reserve(all.size());
            for (std::size_t p = 0; p < all.size(); ++p)
                places->emplace(all[p], p);
        }
        return places->at(item);
    };
    std::vector<InventoryItem *> merged;
    merged.reserve(all.size());
    auto from = kept.begin();
    for (const auto &sorted : keys) {
        const std::size_t c = sorted.second;
        InventoryItem *item = came[c].first;
        const std::size_t place = came[c].second;
        const QString name = item->name();
        const auto at = std::lower_bound(from, kept.end(), item, [&](const InventoryItem *k, const InventoryItem *) {
            const int order = collator.compare(k->name(), name);
            return order < 0 || (order == 0 && placeOf(k) < place);
        });
        merged.insert(merged.end(), from, at);
        merged.push_back(item);
        from = at;
    }
    merged.insert(merged.end(), from, kept.end());

    items = all;
    revisions = std::move(revised);
    byName = std::move(merged);
    summary = summarize(items);
    if (changed)
        *changed = true;
    return true;
}

void Prepared::adopt(const std::vector<std::pair<const Record *, Record *>> &replaced)
{
    if (!replaced.empty()) {
        std::vector<std::pair<const Record *, Record *>> held(replaced);
        std::sort(held.begin(), held.end());
        const auto own = [&](InventoryItem *&item) {
            const auto at = std::lower_bound(held.begin(), held.end(), std::pair<const Record *, Record *>(item, nullptr));
            if (at != held.end() && at->first == item)
                item = static_cast<InventoryItem *>(at->second);
        };
        std::for_each(items.begin(), items.end(), own);
        std::for_each(byName.begin(), byName.end(), own);
    }
    revisions.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        revisions[i] = items[i]->revision();
}

Prepared prepare(const std::vector<Record *> &records)
{
    std::vector<InventoryItem *> items;
    items.reserve(records.size());
    for (Record *r : records)
        items.push_back(static_cast<InventoryItem *>(r));
    return prepare(items);
}

Prepared prepare(const std::vector<InventoryItem *> &items)
{
    Prepared out;
    out.items = items;
    out.revisions.reserve(items.size());
    for (const InventoryItem *item : items)
        out.revisions.push_back(item->revision());
    out.byName = out.items;
    sortByName(out.byName);
    out.summary = summarize(out.items);
    return out;
}

std::vector<InventorySection> grouped(const std::vector<InventoryItem *> &items)
{
    std::array<std::vector<InventoryItem *>, enumCount<InventoryCategory>()> byCategory;
    for (InventoryItem *item : items)
        byCategory[std::size_t(item->category()) % byCategory.size()].push_back(item);
    std::vector<InventorySection> out;
    for (InventoryCategory c : allCases<InventoryCategory>())
        if (!byCategory[std::size_t(c)].empty())
            out.push_back({c, std::move(byCategory[std::size_t(c)])});
    return out;
}

InventorySummary summarize(const std::vector<InventoryItem *> &items)
{
    InventorySummary s;
    s.itemCount = int(items.size());
    if (!items.empty())
        s.currency = items.front()->currency();
    // Summed per currency text as the items give it (most often one), then
    // added to the sum once a text: the sum's reading of a code is not made
    // for every item.
    std::vector<std::pair<QString, Decimal>> totals;
    for (const InventoryItem *item : items) {
        const QString currency = item->currency();
        auto total = std::find_if(totals.begin(), totals.end(), [&](const auto &t) { return t.first == currency; });
        if (total == totals.end())
            total = totals.insert(totals.end(), {currency, Decimal(0)});
        total->second = total->second + item->unitPrice() * decimalOrZero(item->quantity());
        if (item->quantity() > 0 && item->isLowStock())
            ++s.lowStockCount;
        if (!(item->quantity() > 0))
            ++s.outOfStockCount;
    }
    for (const auto &[currency, total] : totals)
        s.totalValue.add(total, currency);
    return s;
}

QString deleteConfirmationText(const InventoryItem &item)
{
    return QStringLiteral("Permanently delete ") + item.name()
        + QStringLiteral("? Usage history for this item will also be removed.");
}

} // namespace InventoryList

std::optional<QString> packBadgeText(double packSize, InventoryUnit unit)
{
    if (!(packSize > 0))
        return std::nullopt;
    if (unit == InventoryUnit::piece)
        return wholeNumberText(packSize) + QStringLiteral("-pack");
    const QString size = unit == InventoryUnit::pack ? wholeNumberText(packSize) : shortGeneralText(packSize);
    return size + QLatin1Char(' ') + shortLabel(unit) + QStringLiteral(" container");
}

InventoryRowContent InventoryRowContent::of(const InventoryItem &item)
{
    InventoryRowContent r;
    r.icon = dulvo::icon(item.category());
    r.name = item.name();
    if (!item.brand().isEmpty())
        r.details << item.brand();
    if (!item.partNumber().isEmpty())
        r.details << item.partNumber();
    r.details << abbreviatedDate(item.purchaseDate());
    r.quantityText = dulvo::quantityText(item.quantity(), item.unit());
    r.packBadge = packBadgeText(item.packSize(), item.unit());
    r.priceText = asPriceCurrency(item.unitPrice(), item.currency());
    const bool inStock = item.quantity() > 0;
    r.stock = !inStock ? Stock::out : item.isLowStock() ? Stock::low : Stock::normal;
    r.canUse = inStock;
    r.dimmed = !inStock;
    return r;
}

} // namespace dulvo
