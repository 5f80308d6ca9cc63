#include "Services/Inventory/InventoryList.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Inventory/StagedUsage.h"

#include <QCollator>

#include <algorithm>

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

QString InventorySummary::stockValueText() const { return asCurrency(totalValue, currency); }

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

bool passes(const InventoryItem &item, const InventoryListFilter &filter)
{
    if (filter.category && item.category() != *filter.category)
        return false;
    return passesStock(item, filter.stock) && matchesSearch(item, filter.search);
}

namespace {

std::vector<InventoryItem *> passing(const std::vector<InventoryItem *> &items, const InventoryListFilter &filter)
{
    std::vector<InventoryItem *> out;
    out.reserve(items.size());
    for (InventoryItem *item : items)
        if (passes(*item, filter))
            out.push_back(item);
    return out;
}

// Room for `count` and some more, so that a list grown by an item or two is
// not moved to a new place each time.
template <class T>
void roomFor(std::vector<T> &v, std::size_t count)
{
    if (v.capacity() < count)
        v.reserve(count + count / 8);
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

bool Prepared::follow(const std::vector<InventoryItem *> &all, bool *changed, std::vector<InventoryItem *> *touched,
                      std::vector<const InventoryItem *> *left)
{
    if (changed)
        *changed = false;
    if (touched)
        touched->clear();
    if (left)
        left->clear();
    // Beyond this many items come, gone or changed, sorting them all is as quick.
    const std::size_t most = std::max<std::size_t>(64, std::max(all.size(), items.size()) / 8);
    constexpr std::size_t kLookAhead = 16;

    // Walk the collection beside the items as they were: most often the same
    // objects in the same order, with a few edited, added at the end or taken
    // out. An item met out of its old place counts as gone and come again.
    std::vector<std::pair<InventoryItem *, std::size_t>> came; // with their places in `all`
    std::vector<const InventoryItem *> gone;
    std::vector<std::size_t> gonePlaces; // in `items`, for their shares
    std::vector<std::uint32_t> &revised = spare.revisions;
    roomFor(revised, all.size());
    revised.assign(all.size(), 0);
    std::size_t i = 0, j = 0;
    while (i < all.size()) {
        // The items lie apart in memory: reading each revision waits on
        // memory unless it is fetched a little ahead.
        constexpr std::size_t kAhead = 24;
        if (i + kAhead < all.size()) {
            // The revision lies within the first 64 bytes of the record.
            const char *ahead = reinterpret_cast<const char *>(all[i + kAhead]);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 63);
        }
        InventoryItem *item = all[i];
        if (j < items.size() && items[j] == item) {
            revised[i] = item->revision();
            if (revised[i] != revisions[j]) {
                came.emplace_back(item, i);
                gone.push_back(item);
                gonePlaces.push_back(j);
            }
            ++i, ++j;
        } else {
            std::size_t k = 1;
            while (k <= kLookAhead && j + k < items.size() && items[j + k] != item)
                ++k;
            if (k <= kLookAhead && j + k < items.size()) {
                for (; k > 0; --k) {
                    gonePlaces.push_back(j);
                    gone.push_back(items[j++]);
                }
                continue; // matched on the next turn
            }
            revised[i] = item->revision();
            came.emplace_back(item, i);
            ++i;
        }
        if (came.size() + gone.size() > most)
            return false;
    }
    for (; j < items.size(); ++j) {
        gonePlaces.push_back(j);
        gone.push_back(items[j]);
    }
    if (came.size() + gone.size() > most)
        return false;
    if (came.empty() && gone.empty())
        return true;

    // Out with what went or changed.
    std::sort(gone.begin(), gone.end());
    std::vector<InventoryItem *> &kept = spare.kept;
    kept.clear();
    roomFor(kept, all.size());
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
    // The place of a kept item, asked only when a name is met twice (rare:
    // a walk costs less than a table of all the places).
    const auto placeOf = [&](const InventoryItem *item) {
        return std::size_t(std::find(all.begin(), all.end(), item) - all.begin());
    };
    std::vector<InventoryItem *> &merged = spare.byName;
    merged.clear();
    roomFor(merged, all.size());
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

    // The figures: out with the shares of what went or changed, in with
    // those of what came, each share kept in the collection's order.
    for (const std::size_t place : gonePlaces)
        add(shares[place], -1);
    std::vector<Share> &sharesNow = spare.shares;
    sharesNow.clear();
    roomFor(sharesNow, all.size());
    {
        std::sort(gonePlaces.begin(), gonePlaces.end());
        std::size_t from = 0, c = 0;
        for (std::size_t place = 0; place < all.size(); ++place) {
            if (c < came.size() && came[c].second == place) {
                sharesNow.push_back(shareOf(*all[place]));
                add(sharesNow.back(), 1);
                ++c;
                continue;
            }
            // The next kept item of the old order.
            while (std::binary_search(gonePlaces.begin(), gonePlaces.end(), from))
                ++from;
            sharesNow.push_back(shares[from++]);
        }
    }
    items = all;
    // The vectors made here are kept for the next change: a list this long
    // is slow to allocate afresh (every page of it faulted in again).
    revisions.swap(revised);
    byName.swap(merged);
    shares.swap(sharesNow);
    summarizeTotals();
    if (changed)
        *changed = true;
    if (touched)
        for (const auto &sorted : keys)
            touched->push_back(came[sorted.second].first);
    if (left)
        *left = std::move(gone);
    return true;
}

void Prepared::adopt(const std::vector<std::pair<const Record *, Record *>> &replaced)
{
    // The items read keep the revisions read with them (nothing has written
    // to them since), so that a million of them are not looked at again;
    // those held already are the context's own objects, with theirs.
    if (replaced.empty())
        return;
    std::vector<std::pair<const Record *, Record *>> held(replaced);
    std::sort(held.begin(), held.end());
    const auto own = [&](InventoryItem *&item) {
        const auto at = std::lower_bound(held.begin(), held.end(), std::pair<const Record *, Record *>(item, nullptr));
        if (at == held.end() || at->first != item)
            return false;
        item = static_cast<InventoryItem *>(at->second);
        return true;
    };
    revisions.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        if (own(items[i]))
            revisions[i] = items[i]->revision();
    std::for_each(byName.begin(), byName.end(), own);
}

void Prepared::sumAfresh()
{
    totals.clear();
    lowStockCount = outOfStockCount = 0;
    shares.clear();
    shares.reserve(items.size());
    for (const InventoryItem *item : items) {
        shares.push_back(shareOf(*item));
        add(shares.back(), 1);
    }
    summarizeTotals();
}

Prepared::Share Prepared::shareOf(const InventoryItem &item)
{
    Share share;
    const QString currency = item.currency();
    auto total = std::find_if(totals.begin(), totals.end(), [&](const Total &t) { return t.currency == currency; });
    if (total == totals.end())
        total = totals.insert(totals.end(), {currency, currencyFractionDigits(currency), Decimal(0), 0});
    share.currency = std::uint32_t(total - totals.begin());
    share.value = shownAmount(item.unitPrice() * decimalOrZero(item.quantity()), total->digits);
    share.out = !(item.quantity() > 0);
    share.low = !share.out && item.isLowStock();
    return share;
}

void Prepared::add(const Share &share, int sign)
{
    Total &total = totals[share.currency];
    if (sign > 0) {
        total.sum = total.sum + share.value;
        ++total.count;
    } else {
        total.sum = total.sum - share.value;
        --total.count;
    }
    lowStockCount += share.low ? sign : 0;
    outOfStockCount += share.out ? sign : 0;
}

void Prepared::summarizeTotals()
{
    InventorySummary s;
    s.itemCount = int(items.size());
    if (!items.empty())
        s.currency = items.front()->currency();
    for (const Total &total : totals)
        if (total.count > 0)
            s.totalValue.add(total.sum, total.currency);
    s.lowStockCount = lowStockCount;
    s.outOfStockCount = outOfStockCount;
    summary = std::move(s);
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
    out.sumAfresh();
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
    // added to the sum once a text: the sum's reading of a code, and the
    // currency's digits, are not looked up for every item.
    struct Total {
        QString currency;
        int digits;
        Decimal sum;
    };
    std::vector<Total> totals;
    for (const InventoryItem *item : items) {
        const QString currency = item->currency();
        auto total = std::find_if(totals.begin(), totals.end(), [&](const Total &t) { return t.currency == currency; });
        if (total == totals.end())
            total = totals.insert(totals.end(), {currency, currencyFractionDigits(currency), Decimal(0)});
        total->sum = total->sum + shownAmount(item->unitPrice() * decimalOrZero(item->quantity()), total->digits);
        if (item->quantity() > 0 && item->isLowStock())
            ++s.lowStockCount;
        if (!(item->quantity() > 0))
            ++s.outOfStockCount;
    }
    for (const Total &total : totals)
        s.totalValue.add(total.sum, total.currency);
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
