#include "Views/Inventory/InventoryView.h"

#include "Models/BackgroundCollectionRead.h"
#include "Models/EnumLabels.h"
#include "Models/ModelContext.h"
#include "Platform/IconProvider.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Interchange/ImportResult.h"
#include "Services/Inventory/InventoryImporter.h"
#include "Services/Inventory/InventoryItemService.h"
#include "Views/Style/Style.h"
#include "Views/Components/Behaviours/FileDialogs.h"
#include "Views/Components/Sheets/JobProgressDialog.h"
#include "Views/Components/Sheets/FlowLayout.h"
#include "Views/Components/Lists/SectionedList.h"
#include "Views/Components/Lists/ListHeader.h"
#include "Views/Components/Lists/RecordActions.h"
#include "Views/Components/Lists/SectionedListPage.h"
#include "Views/Components/Lists/StatCard.h"
#include "Views/Components/Sheets/ImportQuestion.h"
#include "Views/Components/Sheets/StoreImportJob.h"
#include "Views/Components/Lists/UnavailableView.h"
#include "Views/Style/Style.h"
#include "Views/Inventory/InventoryFormView.h"
#include "Views/Inventory/InventoryRow.h"
#include "Views/Inventory/InventoryUseView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QUuid>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace dulvo {

namespace {

// The list's rows for `items` (filtered and sorted): one section per category.
std::vector<SectionedListModel::Entry> entriesOf(const std::vector<InventoryItem *> &items)
{
    const std::vector<InventorySection> sections = InventoryList::grouped(items);
    std::vector<SectionedListModel::Entry> entries;
    entries.reserve(items.size() + sections.size());
    int section = 0;
    for (const InventorySection &s : sections)
        SectionedListModel::appendSection(entries, icon(s.category), label(s.category), s.items, section++);
    return entries;
}

} // namespace

// What the worker made of the items it read: their order and figures, and
// the list's rows for the filters the tab had when it began (made there, so
// that a list of a million rows is not allocated on this thread).
struct InventoryView::PreparedItems {
    InventoryList::Prepared list;
    InventoryListFilter filter;
    std::vector<SectionedListModel::Entry> entries;
    bool entriesReady = false;
    // The filters whose rows the list shows from these items: the list is as it should be.
    std::optional<InventoryListFilter> shown;
};

InventoryView::InventoryView(ModelContext &ctx, ErrorReporter &errors, DefaultsStore &defaults, QWidget *parent)
    : VehicleTabPage(parent), m_ctx(ctx), m_errors(errors), m_defaults(defaults)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_page = new SectionedListPageOf<InventoryItem>(new InventoryRowDelegate(this), tr("Inventory items"), this);
    m_page->setKeepsSelection(true);
    root->addWidget(m_page);
    buildHeader();

    UnavailableView *empty = m_page->emptyState();
    empty->setContent(tr("Nothing in stock yet"), QStringLiteral("shippingbox"));
    empty->setMessage(tr("Add oil, filters, detailing supplies, fragrances \u2014 anything you want to keep on hand."));
    m_addButton = empty->addButton(tr("Add Item"), UnavailableView::Prominence::prominent);
    connect(m_addButton, &QPushButton::clicked, this, &InventoryView::openAddForm);
    m_emptyImportButton = empty->addButton(tr("Import from JSON/CSV\u2026"));
    connect(m_emptyImportButton, &QPushButton::clicked, this, &InventoryView::chooseImportFile);
    m_page->addNoMatchesState();

    m_page->onAction(this, [this](InventoryItem *item, int action) {
        switch (InventoryRowDelegate::Action(action)) {
        case InventoryRowDelegate::Action::use:
            openUseSheet(item);
            break;
        case InventoryRowDelegate::Action::edit:
            openEditor(item);
            break;
        case InventoryRowDelegate::Action::remove:
            requestDelete(item);
            break;
        }
    });
    m_page->bindRecordActions([this](InventoryItem *item) { openEditor(item); },
                              [this](InventoryItem *item) { requestDelete(item); },
                              [this](InventoryItem *item, QMenu &menu) {
                                  QAction *use = menu.addAction(IconProvider::icon(QStringLiteral("minus.circle")),
                                                                tr("Use\u2026"), this, [this, item] { openUseSheet(item); });
                                  use->setEnabled(item->quantity() > 0);
                                  menu.addSeparator();
                              });
    // What the tab prepared holds for the vehicle's items until an item is
    // written, one comes or goes, or the context saves or takes in: until
    // then a refresh does not look at each item again.
    onCollectionChanges(m_ctx, this, RecordType::Vehicle, Vehicle::C_inventoryItems, RecordType::InventoryItem,
                        [this] { m_unchangedFor = nullptr; });
    m_import = new StoreImportJob(this, m_ctx);
    m_read = new BackgroundCollectionRead(m_ctx, this);
    // A vehicle left whose items are let go of: nothing prepared of them stays.
    connect(&HeldCollections::of(m_ctx), &HeldCollections::lettingGo, this, [this](Record *owner, int collection) {
        if (collection != Vehicle::C_inventoryItems)
            return;
        if (m_preparedFor == owner) {
            m_prepared.reset();
            m_preparedFor = nullptr;
        }
        if (m_unchangedFor == owner)
            m_unchangedFor = nullptr;
        if (m_shownWhole == owner)
            m_shownWhole = nullptr;
    });
    m_page->refreshFrom(m_ctx, [this] { rebuild(); });
}

void InventoryView::buildHeader()
{
    ListHeader *header = m_page->header();
    // The filters, search and buttons flow onto a second row in a narrow window.
    header->setFlowing();
    m_itemsCard = header->addFigure(tr("Items"));
    m_valueCard = header->addFigure(tr("Stock value"));
    m_lowCard = header->addFigure(tr("Low stock"));
    m_outCard = header->addFigure(tr("Out of stock"));
    m_categoryPicker = header->addPicker<InventoryCategory>(tr("Category"), tr("All"));
    m_stockPicker = header->addPicker<InventoryStockFilter>(tr("Stock"));
    m_sortPicker = header->addPicker<InventorySort>(tr("Sort"));
    m_search = header->addSearchField();
    m_search->setMinimumWidth(140);
    auto *importButton = new QPushButton(IconProvider::icon(QStringLiteral("square.and.arrow.down")), tr("Import\u2026"));
    importButton->setToolTip(tr("Import items from JSON or CSV"));
    connect(importButton, &QPushButton::clicked, this, &InventoryView::chooseImportFile);
    header->addToBar(importButton);

    connect(m_categoryPicker, &QComboBox::currentIndexChanged, this, [this] {
        m_filter.category = ListHeader::picked<InventoryCategory>(m_categoryPicker);
        m_page->refresh();
    });
    connect(m_stockPicker, &QComboBox::currentIndexChanged, this, [this] {
        m_filter.stock = *ListHeader::picked<InventoryStockFilter>(m_stockPicker);
        m_page->refresh();
    });
    connect(m_sortPicker, &QComboBox::currentIndexChanged, this, [this] {
        m_filter.sort = *ListHeader::picked<InventorySort>(m_sortPicker);
        m_page->refresh();
    });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_filter.search = t;
        m_page->refresh();
    });
}


void InventoryView::setVehicle(Vehicle *vehicle)
{
    if (m_vehicle == vehicle)
        return;
    m_vehicle = vehicle;
    m_page->resetPosition();
    m_page->refresh();
}

void InventoryView::setCategoryFilter(std::optional<InventoryCategory> category)
{
    ListHeader::pick(m_categoryPicker, category);
}

void InventoryView::setStockFilter(InventoryStockFilter stock) { ListHeader::pick(m_stockPicker, std::optional(stock)); }

void InventoryView::setSort(InventorySort sort) { ListHeader::pick(m_sortPicker, std::optional(sort)); }

void InventoryView::setSearch(const QString &text) { m_search->setText(text); }

std::vector<InventoryItem *> InventoryView::shownItems() const { return m_page->shownRecords(); }

QStringList InventoryView::sectionTitles() const { return m_page->sectionTitles(); }

void InventoryView::rebuild()
{
    Vehicle *vehicle = m_vehicle && !m_vehicle->isDeleted() ? m_vehicle : nullptr;
    std::vector<InventoryItem *> all;
    // The items are those prepared, unchanged: neither copied nor looked at.
    bool asPrepared = false;
    bool whole = false; // the collection as it is, not what is held of it while it is read
    if (vehicle) {
        if (!readInBackground(vehicle)) {
            whole = true;
            asPrepared = m_unchangedFor == vehicle && m_prepared && m_preparedFor == vehicle;
            if (!asPrepared)
                all = vehicle->inventoryItems();
            m_shownWhole = vehicle;
        } else if (m_shownWhole == vehicle) {
            // The items as this window held them (whole, with what was saved
            // here since) until those written elsewhere are read.
            for (Record *r : BackgroundCollectionRead::held(*vehicle, Vehicle::C_inventoryItems))
                all.push_back(static_cast<InventoryItem *>(r));
        } else {
            // Nothing of them shown yet: no figures until they are read.
            m_page->model()->setEntries({});
            m_page->showLoading();
            if (m_prepared)
                m_prepared->shown.reset();
            return;
        }
    }
    // The order by name is kept: a change places only the items it touched.
    if (m_prepared && m_preparedFor != vehicle)
        m_prepared.reset();
    // The items that changed while the list showed the rest as they are: only
    // their rows are told to the list.
    std::optional<std::vector<InventoryItem *>> touched;
    if (m_prepared && !asPrepared) {
        bool changed = false;
        std::vector<InventoryItem *> came;
        std::vector<const InventoryItem *> left;
        if (!m_prepared->list.follow(all, &changed, &came, &left)) {
            m_prepared.reset();
        } else if (changed) {
            const bool wasShown = m_prepared->shown == m_filter;
            m_prepared->entriesReady = false;
            m_prepared->shown.reset();
            if (wasShown) {
                bool followed = false;
                m_page->editEntries([&](SectionedListModel &) { followed = followRows(came, left); }, !all.empty());
                if (followed)
                    m_prepared->shown = m_filter;
                else
                    touched = std::move(came);
            }
        }
    }
    if (!m_prepared) {
        m_prepared = std::make_shared<PreparedItems>();
        m_prepared->list = InventoryList::prepare(all);
        m_preparedFor = vehicle;
    }
    if (whole)
        m_unchangedFor = vehicle;
    const bool hasItems = !m_prepared->list.items.empty();
    const InventorySummary &summary = m_prepared->list.summary;
    if (m_prepared->shown != m_filter) {
        if (m_prepared->entriesReady && m_prepared->filter == m_filter) {
            m_prepared->entriesReady = false;
            m_page->showEntries(std::move(m_prepared->entries), hasItems);
        } else if (touched) {
            m_page->changeEntries(entriesOf(InventoryList::filtered(m_prepared->list, m_filter)), hasItems,
                                  std::vector<const Record *>(touched->begin(), touched->end()));
        } else {
            m_page->showEntries(entriesOf(InventoryList::filtered(m_prepared->list, m_filter)), hasItems);
        }
        m_prepared->shown = m_filter;
    }

    m_itemsCard->setValue(QString::number(summary.itemCount));
    m_valueCard->setValue(summary.stockValueText());
    m_lowCard->setValue(QString::number(summary.lowStockCount));
    m_outCard->setValue(QString::number(summary.outOfStockCount));
    m_lowCard->setTint(summary.lowStockCount > 0 ? viewstyle::orange() : QColor());
    m_lowCard->setSymbol(summary.lowStockCount > 0 ? QStringLiteral("exclamationmark.triangle.fill") : QString());
    m_addButton->setEnabled(vehicle != nullptr);
    m_emptyImportButton->setEnabled(vehicle != nullptr);
}

bool InventoryView::followRows(const std::vector<InventoryItem *> &touched,
                               const std::vector<const InventoryItem *> &left)
{
    // Each row found is a walk over the list: beyond a few, the rows made
    // afresh cost no more.
    constexpr std::size_t kMost = 16;
    if (m_filter.sort != InventorySort::nameAsc || touched.size() + left.size() > 2 * kMost)
        return false;
    SectionedListModel &model = *m_page->model();
    const auto &entries = model.entries();
    const auto isLeft = [&](const Record *record) {
        return std::binary_search(left.begin(), left.end(), static_cast<const InventoryItem *>(record));
    };

    // Out with the rows that went or changed, from the last; a section they
    // would empty is made afresh.
    std::vector<int> out;
    for (std::size_t row = 0; row < entries.size() && out.size() < left.size(); ++row)
        if (!entries[row].header && isLeft(entries[row].record))
            out.push_back(int(row));
    for (auto row = out.rbegin(); row != out.rend(); ++row) {
        const bool alone = entries[std::size_t(*row) - 1].header
            && (std::size_t(*row) + 1 == entries.size() || entries[std::size_t(*row) + 1].header);
        if (alone)
            return false;
        model.removeEntry(*row);
    }

    // In with those that came or changed, in the order by name: each after
    // the nearest item before it in that order shown in its section, else
    // first in its section.
    const std::vector<InventoryItem *> &byName = m_prepared->list.byName;
    for (InventoryItem *item : touched) {
        if (!InventoryList::passes(*item, m_filter))
            continue;
        const auto at = std::find(byName.begin(), byName.end(), item);
        if (at == byName.end())
            return false;
        int row = -1;
        for (auto before = std::make_reverse_iterator(at); before != byName.rend(); ++before) {
            InventoryItem *other = *before;
            if (other->category() != item->category() || !InventoryList::passes(*other, m_filter))
                continue;
            row = model.rowOf(other);
            if (row < 0)
                return false;
            ++row;
            break;
        }
        if (row < 0) {
            const QString title = label(item->category());
            for (std::size_t r = 0; r < entries.size(); ++r)
                if (entries[r].header && entries[r].title == title) {
                    row = int(r) + 1;
                    break;
                }
            if (row < 0)
                return false;
        }
        const int section = entries[std::size_t(row) - 1].section;
        model.insertEntry(row, {false, QString(), QString(), item, section});
    }
    return true;
}

bool InventoryView::readInBackground(Vehicle *vehicle)
{
    // Read on a worker, sorted, summed and made into rows there too; the
    // items join this context in one step and the change signal rebuilds.
    const auto prepare = [filter = m_filter](const std::vector<Record *> &records) {
        PreparedItems prepared;
        prepared.list = InventoryList::prepare(records);
        prepared.filter = filter;
        prepared.entries = entriesOf(InventoryList::filtered(prepared.list, filter));
        prepared.entriesReady = true;
        return prepared;
    };
    return m_read->start<PreparedItems>(
        vehicle, Vehicle::C_inventoryItems, prepare,
        [this](const BackgroundCollectionRead::Done &done, std::shared_ptr<PreparedItems> prepared) {
            m_prepared.reset();
            // A copy of an item changed here and not saved yet would not hold.
            if (prepared && (done.replaced.empty() || !m_ctx.hasChanges())) {
                m_prepared = std::move(prepared);
                m_prepared->list.adopt(done.replaced);
                if (!done.replaced.empty()) // its rows name the copies
                    m_prepared->entriesReady = false;
                m_preparedFor = static_cast<Vehicle *>(done.owner);
                // The items joined as they were read (collectionChanged has come).
                m_unchangedFor = m_preparedFor;
            }
            // Also when nothing joined (no change signal then).
            QMetaObject::invokeMethod(this, [this] { m_page->refresh(); }, Qt::QueuedConnection);
        });
}

void InventoryView::openAddForm() { openEditor(nullptr); }

void InventoryView::openEditor(InventoryItem *item)
{
    if (!m_vehicle || m_vehicle->isDeleted() || m_page->hasOpenSheet() || (item && item->isDeleted()))
        return;
    m_page->openSheet(new InventoryFormView(m_ctx, m_errors, m_defaults, m_vehicle, item, this));
}

void InventoryView::openUseSheet(InventoryItem *item)
{
    if (!m_vehicle || m_vehicle->isDeleted() || m_page->hasOpenSheet() || !item || item->isDeleted()
        || !(item->quantity() > 0))
        return;
    m_page->openSheet(new InventoryUseView(m_ctx, m_errors, m_vehicle, item, this));
}

void InventoryView::requestDelete(InventoryItem *item)
{
    if (!item || item->isDeleted())
        return;
    m_page->askToDelete(tr("Delete item?"), InventoryList::deleteConfirmationText(*item), [this, item] { deleteItem(item); });
}

void InventoryView::deleteItem(InventoryItem *item)
{
    if (!item || item->isDeleted())
        return;
    m_errors.attempt(QStringLiteral("delete inventory item"), [&] { InventoryItemService::deleteItem(m_ctx, *item); });
    m_page->refresh();
}

// ---- Import ------------------------------------------------------------------------

void InventoryView::chooseImportFile()
{
    if (!m_vehicle)
        return;
    const QString path = FileDialogs::openFileName(this, tr("Import items"), FileDialogs::startFolder(),
                                                   tr("Inventory files (*.json *.csv *.JSON *.CSV)"));
    if (path.isEmpty())
        return;
    FileDialogs::remember(path);
    startImport(path);
}

QProgressDialog *InventoryView::progressDialog() const { return m_import->progressDialog(); }

QMessageBox *InventoryView::importResult() const { return m_import->result(); }

ImportQuestion *InventoryView::importQuestion() const { return m_import->question(); }

void InventoryView::startImport(const QString &path)
{
    if (!m_vehicle)
        return;
    // The file is read and its items stored off the GUI thread, through a
    // connection of its own; this context then takes them in.
    const QUuid vehicleId = m_vehicle->id();
    const QString storePath = m_ctx.container()->path();
    m_import->start(
        tr("Reading %1\u2026").arg(path.section(QLatin1Char('/'), -1)), tr("Import"),
        [path, vehicleId, storePath](JobControl &control, ImportFallbacks fallbacks) {
            return StoreImportJob::outcomeOf(
                InventoryImporter::store(path, vehicleId, storePath, &control, fallbacks),
                &InventoryImporter::resultMessage, &InventoryImporter::question);
        },
        &InventoryImporter::failureMessage);
}

} // namespace dulvo
