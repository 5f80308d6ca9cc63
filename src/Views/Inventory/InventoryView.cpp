#include "Views/Inventory/InventoryView.h"

#include "Models/EnumLabels.h"
#include "Models/ModelContext.h"
#include "Platform/IconProvider.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Inventory/InventoryImporter.h"
#include "Services/Inventory/InventoryItemService.h"
#include "Views/Style/Style.h"
#include "Views/Components/FlowLayout.h"
#include "Views/Components/SectionedList.h"
#include "Views/Components/StatCard.h"
#include "Views/Components/UnavailableView.h"
#include "Views/Inventory/InventoryFormView.h"
#include "Views/Inventory/InventoryRow.h"
#include "Views/Inventory/InventoryUseView.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>

#include <memory>
#include <variant>

namespace dulvo {

namespace {

QComboBox *picker(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return combo;
}

} // namespace

InventoryView::InventoryView(ModelContext &ctx, ErrorReporter &errors, DefaultsStore &defaults, QWidget *parent)
    : VehicleTabPage(parent), m_ctx(ctx), m_errors(errors), m_defaults(defaults)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_header = buildHeader();
    root->addWidget(m_header);
    m_content = new QStackedWidget(this);
    m_emptyState = buildEmptyState();
    m_content->addWidget(m_emptyState);
    m_noMatches = new UnavailableView(tr("No matches"), QStringLiteral("magnifyingglass"), m_content);
    m_content->addWidget(m_noMatches);
    buildList();
    m_content->addWidget(m_list);
    // The list scrolls and the empty states are short: the content never makes a short window taller.
    m_content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    root->addWidget(m_content, 1);
    connect(&m_ctx, &ModelContext::changed, this, &InventoryView::scheduleRebuild);
    rebuild();
}

QWidget *InventoryView::buildHeader()
{
    auto *header = new QWidget(this);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *figures = new QHBoxLayout;
    figures->setContentsMargins(16, 14, 16, 14);
    figures->setSpacing(24);
    m_itemsCard = new StatCard(tr("Items"), QString(), QString(), QColor(), header);
    m_valueCard = new StatCard(tr("Stock value"), QString(), QString(), QColor(), header);
    m_lowCard = new StatCard(tr("Low stock"), QString(), QString(), QColor(), header);
    m_outCard = new StatCard(tr("Out of stock"), QString(), QString(), QColor(), header);
    for (StatCard *card : {m_itemsCard, m_valueCard, m_lowCard, m_outCard})
        figures->addWidget(card, 1);
    column->addLayout(figures);
    column->addWidget(viewstyle::divider(header));

    // The filters, search and buttons flow onto a second row in a narrow window.
    auto *barHost = new QWidget(header);
    auto *bar = new FlowLayout(12, 8, barHost);
    bar->setContentsMargins(16, 8, 16, 8);
    m_categoryPicker = picker(header);
    m_categoryPicker->addItem(tr("All"), -1);
    for (InventoryCategory c : allCases<InventoryCategory>())
        m_categoryPicker->addItem(IconProvider::icon(icon(c)), label(c), int(c));
    m_stockPicker = picker(header);
    for (InventoryStockFilter s : allCases<InventoryStockFilter>())
        m_stockPicker->addItem(label(s), int(s));
    m_sortPicker = picker(header);
    for (InventorySort s : allCases<InventorySort>())
        m_sortPicker->addItem(label(s), int(s));
    const std::pair<QString, QComboBox *> pickers[] = {
        {tr("Category"), m_categoryPicker}, {tr("Stock"), m_stockPicker}, {tr("Sort"), m_sortPicker}};
    for (const auto &[title, combo] : pickers) {
        auto *pairHost = new QWidget(barHost);
        auto *pair = new QHBoxLayout(pairHost);
        pair->setContentsMargins(0, 0, 0, 0);
        pair->setSpacing(6);
        QLabel *caption = viewstyle::plainLabel(title, header);
        viewstyle::setTextColor(caption, viewstyle::secondary(palette()));
        caption->setBuddy(combo);
        combo->setAccessibleName(title);
        pair->addWidget(caption);
        pair->addWidget(combo);
        bar->addWidget(pairHost);
    }
    m_search = new QLineEdit(header);
    m_search->setPlaceholderText(tr("Search\u2026"));
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleName(tr("Search"));
    m_search->setMinimumWidth(140);
    bar->addWidget(m_search);
    auto *importButton = new QPushButton(IconProvider::icon(QStringLiteral("square.and.arrow.down")), tr("Import\u2026"),
                                         header);
    importButton->setToolTip(tr("Import items from JSON or CSV"));
    connect(importButton, &QPushButton::clicked, this, &InventoryView::chooseImportFile);
    bar->addWidget(importButton);
    column->addWidget(barHost);
    column->addWidget(viewstyle::divider(header));

    connect(m_categoryPicker, &QComboBox::currentIndexChanged, this, [this] {
        const int v = m_categoryPicker->currentData().toInt();
        m_filter.category = v < 0 ? std::nullopt : std::optional(InventoryCategory(v));
        rebuild();
    });
    connect(m_stockPicker, &QComboBox::currentIndexChanged, this, [this] {
        m_filter.stock = InventoryStockFilter(m_stockPicker->currentData().toInt());
        rebuild();
    });
    connect(m_sortPicker, &QComboBox::currentIndexChanged, this, [this] {
        m_filter.sort = InventorySort(m_sortPicker->currentData().toInt());
        rebuild();
    });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_filter.search = t;
        rebuild();
    });
    return header;
}

QWidget *InventoryView::buildEmptyState()
{
    auto *empty = new QWidget(this);
    auto *column = new QVBoxLayout(empty);
    column->setSpacing(10);
    column->addStretch(1);
    auto *icon = new QLabel(empty);
    icon->setPixmap(IconProvider::pixmap(QStringLiteral("shippingbox"), 44, viewstyle::secondary(palette()),
                                         devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto *title = viewstyle::plainLabel(tr("Nothing in stock yet"), empty);
    title->setFont(viewstyle::font(viewstyle::TextStyle::title3, QFont::Bold, font()));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *text = viewstyle::plainLabel(
        tr("Add oil, filters, detailing supplies, fragrances \u2014 anything you want to keep on hand."), empty);
    viewstyle::setTextColor(text, viewstyle::secondary(palette()));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    m_addButton = new QPushButton(tr("Add Item"), empty);
    QPalette p = m_addButton->palette();
    p.setColor(QPalette::Button, viewstyle::accent(palette()));
    p.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
    m_addButton->setPalette(p);
    m_addButton->setMinimumHeight(30);
    connect(m_addButton, &QPushButton::clicked, this, &InventoryView::openAddForm);
    m_emptyImportButton = new QPushButton(tr("Import from JSON/CSV\u2026"), empty);
    m_emptyImportButton->setMinimumHeight(30);
    connect(m_emptyImportButton, &QPushButton::clicked, this, &InventoryView::chooseImportFile);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_addButton);
    row->addWidget(m_emptyImportButton);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    return empty;
}

void InventoryView::buildList()
{
    m_list = new QListView(m_content);
    m_model = new SectionedListModel(m_list);
    m_delegate = new InventoryRowDelegate(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setMouseTracking(true);
    m_list->setAccessibleName(tr("Inventory items"));
    connect(m_delegate, &InventoryRowDelegate::actionTriggered, this,
            [this](InventoryItem *item, InventoryRowDelegate::Action action) {
                switch (action) {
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
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        if (auto *item = static_cast<InventoryItem *>(m_model->recordAt(index.row())))
            openEditor(item);
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, &InventoryView::showContextMenu);
}

void InventoryView::setVehicle(Vehicle *vehicle)
{
    if (m_vehicle == vehicle)
        return;
    m_vehicle = vehicle;
    m_list->scrollToTop();
    m_list->clearSelection();
    rebuild();
}

void InventoryView::setCategoryFilter(std::optional<InventoryCategory> category)
{
    m_categoryPicker->setCurrentIndex(m_categoryPicker->findData(category ? int(*category) : -1));
}

void InventoryView::setStockFilter(InventoryStockFilter stock)
{
    m_stockPicker->setCurrentIndex(m_stockPicker->findData(int(stock)));
}

void InventoryView::setSort(InventorySort sort) { m_sortPicker->setCurrentIndex(m_sortPicker->findData(int(sort))); }

void InventoryView::setSearch(const QString &text) { m_search->setText(text); }

std::vector<InventoryItem *> InventoryView::shownItems() const
{
    std::vector<InventoryItem *> out;
    for (const SectionedListModel::Entry &e : m_model->entries())
        if (!e.header)
            out.push_back(static_cast<InventoryItem *>(e.record));
    return out;
}

QStringList InventoryView::sectionTitles() const
{
    QStringList out;
    for (const SectionedListModel::Entry &e : m_model->entries())
        if (e.header)
            out << e.title;
    return out;
}

QWidget *InventoryView::currentContent() const { return m_content->currentWidget(); }

void InventoryView::showEvent(QShowEvent *event)
{
    VehicleTabPage::showEvent(event);
    if (m_stale)
        rebuild();
}

void InventoryView::scheduleRebuild()
{
    if (isVisible())
        rebuild();
    else
        m_stale = true;
}

void InventoryView::rebuild()
{
    m_stale = false;
    Vehicle *vehicle = m_vehicle && !m_vehicle->isDeleted() ? m_vehicle : nullptr;
    const std::vector<InventoryItem *> all = vehicle ? vehicle->inventoryItems() : std::vector<InventoryItem *>();
    const InventorySummary summary = InventoryList::summarize(all);
    const std::vector<InventoryItem *> items = InventoryList::filtered(all, m_filter);

    void *selected = nullptr;
    if (const QModelIndex cur = m_list->currentIndex(); cur.isValid() && m_list->selectionModel()->isSelected(cur))
        selected = m_model->recordAt(cur.row());
    const int scroll = m_list->verticalScrollBar()->value();

    std::vector<SectionedListModel::Entry> entries;
    int section = 0;
    for (InventorySection &s : InventoryList::grouped(items)) {
        entries.push_back({true, icon(s.category), label(s.category), nullptr, section});
        for (InventoryItem *item : s.items)
            entries.push_back({false, QString(), QString(), item, section});
        ++section;
    }
    m_model->setEntries(std::move(entries));
    if (selected) {
        const int row = m_model->rowOf(selected);
        if (row >= 0)
            m_list->setCurrentIndex(m_model->index(row));
    }
    m_list->verticalScrollBar()->setValue(scroll);

    m_itemsCard->setValue(QString::number(summary.itemCount));
    m_valueCard->setValue(summary.stockValueText());
    m_lowCard->setValue(QString::number(summary.lowStockCount));
    m_outCard->setValue(QString::number(summary.outOfStockCount));
    m_lowCard->setTint(summary.lowStockCount > 0 ? viewstyle::orange() : QColor());
    m_lowCard->setSymbol(summary.lowStockCount > 0 ? QStringLiteral("exclamationmark.triangle.fill") : QString());

    const bool hasItems = !all.empty();
    m_header->setVisible(hasItems);
    m_addButton->setEnabled(vehicle != nullptr);
    m_emptyImportButton->setEnabled(vehicle != nullptr);
    if (!hasItems)
        m_content->setCurrentWidget(m_emptyState);
    else if (items.empty())
        m_content->setCurrentWidget(m_noMatches);
    else
        m_content->setCurrentWidget(m_list);
}

void InventoryView::openAddForm() { openEditor(nullptr); }

void InventoryView::openEditor(InventoryItem *item)
{
    if (!m_vehicle || m_vehicle->isDeleted() || m_sheet || (item && item->isDeleted()))
        return;
    auto *sheet = new InventoryFormView(m_ctx, m_errors, m_defaults, m_vehicle, item, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}

void InventoryView::openUseSheet(InventoryItem *item)
{
    if (!m_vehicle || m_vehicle->isDeleted() || m_sheet || !item || item->isDeleted() || !(item->quantity() > 0))
        return;
    auto *sheet = new InventoryUseView(m_ctx, m_errors, m_vehicle, item, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}

void InventoryView::requestDelete(InventoryItem *item)
{
    if (!item || item->isDeleted() || m_confirmation)
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Delete item?"), InventoryList::deleteConfirmationText(*item),
                                QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *remove = box->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QPointer<QPushButton> removePtr = remove;
    connect(box, &QMessageBox::buttonClicked, this, [this, removePtr, item](QAbstractButton *button) {
        if (button == removePtr)
            deleteItem(item);
    });
    m_confirmation = box;
    box->open();
}

void InventoryView::deleteItem(InventoryItem *item)
{
    if (!item || item->isDeleted())
        return;
    try {
        InventoryItemService::deleteItem(m_ctx, *item);
    } catch (const std::exception &e) {
        m_errors.report(QStringLiteral("delete inventory item"), e);
    }
    rebuild();
}

void InventoryView::showContextMenu(const QPoint &pos)
{
    const QModelIndex index = m_list->indexAt(pos);
    auto *item = static_cast<InventoryItem *>(m_model->recordAt(index.row()));
    if (!item)
        return;
    m_list->setCurrentIndex(index);
    QMenu menu(this);
    QAction *use = menu.addAction(IconProvider::icon(QStringLiteral("minus.circle")), tr("Use\u2026"), this,
                                  [this, item] { openUseSheet(item); });
    use->setEnabled(item->quantity() > 0);
    menu.addSeparator();
    menu.addAction(IconProvider::icon(QStringLiteral("pencil")), tr("Edit\u2026"), this, [this, item] { openEditor(item); });
    menu.addSeparator();
    menu.addAction(IconProvider::icon(QStringLiteral("trash")), tr("Delete"), this, [this, item] { requestDelete(item); });
    menu.exec(m_list->viewport()->mapToGlobal(pos));
}

// ---- Import ------------------------------------------------------------------------

void InventoryView::chooseImportFile()
{
    if (!m_vehicle)
        return;
    const QString path = QFileDialog::getOpenFileName(this, tr("Import items"), QString(),
                                                      tr("Inventory files (*.json *.csv *.JSON *.CSV)"));
    if (!path.isEmpty())
        startImport(path);
}

QString InventoryView::importFrom(const QString &path)
{
    if (!m_vehicle)
        return QString();
    try {
        return InventoryImporter::resultMessage(InventoryImporter::importItems(path, *m_vehicle, m_ctx));
    } catch (const UserError &e) {
        return InventoryImporter::failureMessage(e.message());
    } catch (const std::exception &e) {
        return InventoryImporter::failureMessage(QString::fromUtf8(e.what()));
    }
}

void InventoryView::startImport(const QString &path)
{
    if (!m_vehicle || m_progress)
        return;
    auto *progress = new QProgressDialog(tr("Reading %1\u2026").arg(path.section(QLatin1Char('/'), -1)), QString(), 0, 0, this);
    progress->setWindowTitle(tr("Import"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    m_progress = progress;
    progress->show();

    // The file is read and parsed off the GUI thread; the items reach the
    // store here, on the context's thread, in one save.
    using Outcome = std::variant<InventoryImporter::Parsed, QString>;
    auto outcome = std::make_shared<Outcome>();
    Vehicle *vehicle = m_vehicle;
    QThread *worker = QThread::create([outcome, path] {
        try {
            *outcome = InventoryImporter::readFile(path);
        } catch (const UserError &e) {
            *outcome = e.message();
        } catch (const std::exception &e) {
            *outcome = QString::fromUtf8(e.what());
        }
    });
    connect(worker, &QThread::finished, this, [this, worker, outcome, vehicle] {
        worker->deleteLater();
        if (m_progress)
            m_progress->close();
        QString message;
        if (const QString *failure = std::get_if<QString>(outcome.get())) {
            message = InventoryImporter::failureMessage(*failure);
        } else if (vehicle->isDeleted()) {
            message = InventoryImporter::failureMessage(tr("The vehicle has been deleted."));
        } else {
            try {
                message = InventoryImporter::resultMessage(
                    InventoryImporter::insert(std::get<InventoryImporter::Parsed>(*outcome), *vehicle, m_ctx));
            } catch (const UserError &e) {
                message = InventoryImporter::failureMessage(e.message());
            }
        }
        showImportResult(message);
    });
    worker->start();
}

void InventoryView::showImportResult(const QString &message)
{
    if (message.isEmpty())
        return;
    auto *box = new QMessageBox(QMessageBox::NoIcon, tr("Import"), message, QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_importResult = box;
    box->open();
}

} // namespace dulvo
