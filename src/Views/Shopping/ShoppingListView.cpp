/*
 * Shows one vehicle's shopping list with summary cards, a search field and a switch for purchased
 * entries, or an empty page when the vehicle has none. rebuild() is the single place that fills
 * the page: it reads the entries from the vehicle, summarises them with the search text and
 * replaces the model's rows. Data changes reach it through scheduleRebuild(), which waits while
 * the page is hidden; search, the switch and a new vehicle call it directly. Row buttons, double
 * clicks and the context menu end in the same few methods, which check the entry again before
 * acting.
 */
#include "Views/Shopping/ShoppingListView.h"

#include "Models/ModelContext.h"
#include "Platform/IconProvider.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Inventory/ShoppingList.h"
#include "Views/Components/LogStyle.h"
#include "Views/Components/SectionedList.h"
#include "Views/Components/StatCard.h"
#include "Views/Shopping/ShoppingListFormView.h"
#include "Views/Shopping/ShoppingListRow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace dulvo {

// The order matters: the stack has to exist before buildList(), which uses it as parent, and
// rebuild() comes last because it touches the header, the cards, both pages and the add button.
ShoppingListView::ShoppingListView(ModelContext &ctx, ErrorReporter &errors, DefaultsStore &defaults, QWidget *parent)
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
    buildList();
    m_content->addWidget(m_list);
    root->addWidget(m_content, 1);
    connect(&m_ctx, &ModelContext::changed, this, &ShoppingListView::scheduleRebuild);
    rebuild();
}

// Creates the cards without values; rebuild() fills them in.
QWidget *ShoppingListView::buildHeader()
{
    auto *header = new QWidget(this);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *figures = new QHBoxLayout;
    figures->setContentsMargins(16, 14, 16, 14);
    figures->setSpacing(24);
    m_toBuyCard = new StatCard(tr("To buy"), QString(), QString(), QColor(), header);
    m_totalCard = new StatCard(tr("Estimated total"), QString(), QString(), QColor(), header);
    m_purchasedCard = new StatCard(tr("Purchased"), QString(), QString(), QColor(), header);
    for (StatCard *card : {m_toBuyCard, m_totalCard, m_purchasedCard})
        figures->addWidget(card, 1);
    column->addLayout(figures);
    column->addWidget(logstyle::divider(header));
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 16, 8);
    bar->setSpacing(12);
    m_searchField = new QLineEdit(header);
    m_searchField->setPlaceholderText(tr("Search\u2026"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setAccessibleName(tr("Search"));
    bar->addWidget(m_searchField, 1);
    m_purchasedToggle = new QCheckBox(tr("Show purchased"), header);
    bar->addWidget(m_purchasedToggle);
    column->addLayout(bar);
    column->addWidget(logstyle::divider(header));
    // Keeps the text in m_search, which rebuild() reads, so the list narrows with each keystroke.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_search = t;
        rebuild();
    });
    connect(m_purchasedToggle, &QCheckBox::toggled, this, [this](bool on) {
        m_showPurchased = on;
        rebuild();
    });
    return header;
}

QWidget *ShoppingListView::buildEmptyState()
{
    auto *empty = new QWidget(this);
    auto *column = new QVBoxLayout(empty);
    column->setSpacing(10);
    column->addStretch(1);
    auto *icon = new QLabel(empty);
    icon->setPixmap(IconProvider::pixmap(QStringLiteral("cart"), 44, logstyle::secondary(palette()), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto *title = logstyle::plainLabel(tr("Shopping list is empty"), empty);
    title->setFont(logstyle::font(logstyle::TextStyle::title3, QFont::Bold, font()));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *text = logstyle::plainLabel(
        tr("Add tools or spares you plan to buy \u2014 later mark them as purchased to move them into Inventory."), empty);
    logstyle::setTextColor(text, logstyle::secondary(palette()));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    m_addButton = new QPushButton(tr("Add Item"), empty);
    // Colours the button as the main action by changing its own palette; the colours are read
    // once, when the page is built.
    QPalette p = m_addButton->palette();
    p.setColor(QPalette::Button, logstyle::accent(palette()));
    p.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
    m_addButton->setPalette(p);
    m_addButton->setMinimumHeight(30);
    connect(m_addButton, &QPushButton::clicked, this, &ShoppingListView::openAddForm);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_addButton);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    return empty;
}

// Model and delegate are children of the list view and are destroyed with it.
void ShoppingListView::buildList()
{
    m_list = new QListView(m_content);
    m_model = new SectionedListModel(m_list);
    m_delegate = new ShoppingListRowDelegate(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // With pixel scrolling the scroll bar value is a pixel offset, which is what rebuild() saves
    // and puts back.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The customContextMenuRequested signal connected below is emitted under this policy alone.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setMouseTracking(true);
    m_list->setAccessibleName(tr("Shopping list"));
    // The delegate reports which button was hit; the page carries out the action. A new action
    // needs a case here as well as an entry in the delegate's list.
    connect(m_delegate, &ShoppingListRowDelegate::actionTriggered, this,
            [this](ShoppingListItem *entry, ShoppingListRowDelegate::Action action) {
                switch (action) {
                case ShoppingListRowDelegate::Action::purchase:
                    markPurchased(entry);
                    break;
                case ShoppingListRowDelegate::Action::edit:
                    openEditor(entry);
                    break;
                case ShoppingListRowDelegate::Action::remove:
                    requestDelete(entry);
                    break;
                }
            });
    // Double click edits pending entries. Headers carry no record and are skipped, and a purchased
    // entry is edited through its pencil button or the menu.
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        auto *entry = static_cast<ShoppingListItem *>(m_model->recordAt(index.row()));
        if (entry && !entry->isPurchased())
            openEditor(entry);
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, &ShoppingListView::showContextMenu);
}

void ShoppingListView::setVehicle(Vehicle *vehicle)
{
    // Setting the same vehicle again keeps the scroll position and does no work.
    if (m_vehicle == vehicle)
        return;
    m_vehicle = vehicle;
    // Has to come before rebuild(), which saves and restores the scroll position; otherwise the
    // new vehicle's list would open at the old one's offset.
    m_list->scrollToTop();
    rebuild();
}

// Goes through the field, so the visible text and m_search stay the same. The field's signal
// triggers the rebuild, and setting an unchanged text triggers none.
void ShoppingListView::setSearch(const QString &text) { m_searchField->setText(text); }
// Works through the check box in the same way; its toggled signal updates m_showPurchased.
void ShoppingListView::setShowPurchased(bool on) { m_purchasedToggle->setChecked(on); }

// Reads the rows back from the model, so the result follows the current search and the purchased
// switch, in display order and without headers.
std::vector<ShoppingListItem *> ShoppingListView::shownEntries() const
{
    std::vector<ShoppingListItem *> out;
    for (const SectionedListModel::Entry &e : m_model->entries())
        if (!e.header)
            out.push_back(static_cast<ShoppingListItem *>(e.record));
    return out;
}

QStringList ShoppingListView::sectionTitles() const
{
    QStringList out;
    for (const SectionedListModel::Entry &e : m_model->entries())
        if (e.header)
            out << e.title;
    return out;
}

QWidget *ShoppingListView::currentContent() const { return m_content->currentWidget(); }

void ShoppingListView::showEvent(QShowEvent *event)
{
    VehicleTabPage::showEvent(event);
    // Catches up on changes that came in while the page was hidden.
    if (m_stale)
        rebuild();
}

// While hidden it just sets a flag, so ten changes in a row cost one rebuild when the page is next
// shown.
void ShoppingListView::scheduleRebuild()
{
    if (isVisible())
        rebuild();
    else
        m_stale = true;
}

void ShoppingListView::rebuild()
{
    // This run covers whatever was pending, so a later show does not repeat it.
    m_stale = false;
    // A vehicle already marked as deleted counts as none: the page turns empty and the add button
    // is disabled.
    Vehicle *vehicle = m_vehicle && !m_vehicle->isDeleted() ? m_vehicle : nullptr;
    const std::vector<ShoppingListItem *> all =
        vehicle ? vehicle->shoppingListItems() : std::vector<ShoppingListItem *>();
    const ShoppingListSummary s = ShoppingList::summarize(all, m_search);
    // Taken before the rows are replaced, so the user's place in the list can be restored
    // afterwards.
    const int scroll = m_list->verticalScrollBar()->value();
    std::vector<SectionedListModel::Entry> entries;
    // A header is added just for a group with entries, so no title stands alone. Header rows have
    // a null record, which is how the click and menu code tells them from entries. The last value
    // is 0 throughout this group and 1 throughout the purchased one.
    if (!s.pending.empty()) {
        entries.push_back({true, QStringLiteral("cart.fill"), tr("To buy"), nullptr, 0});
        for (ShoppingListItem *e : s.pending)
            entries.push_back({false, QString(), QString(), e, 0});
    }
    // The switch hides the purchased rows but not their number: the card below still shows the
    // count.
    if (m_showPurchased && !s.purchased.empty()) {
        entries.push_back({true, QStringLiteral("checkmark.circle.fill"), tr("Purchased"), nullptr, 1});
        for (ShoppingListItem *e : s.purchased)
            entries.push_back({false, QString(), QString(), e, 1});
    }
    m_model->setEntries(std::move(entries));
    // The scroll bar limits the value to its range, so an offset past the end of a shorter list
    // does no harm.
    m_list->verticalScrollBar()->setValue(scroll);
    m_toBuyCard->setValue(QString::number(s.pending.size()));
    m_totalCard->setValue(s.estimatedTotalText());
    m_purchasedCard->setValue(QString::number(s.purchased.size()));
    // Tests the full list, not the search result. With five entries and a search that matches
    // none, the header stays visible and the search field can still be cleared; hiding it would
    // leave the user stuck.
    m_header->setVisible(!all.empty());
    m_addButton->setEnabled(vehicle != nullptr);
    m_content->setCurrentWidget(all.empty() ? m_emptyState : static_cast<QWidget *>(m_list));
}

void ShoppingListView::openAddForm() { openEditor(nullptr); }

// Opens the form for the given entry, or for a new one when entry is null.
void ShoppingListView::openEditor(ShoppingListItem *entry)
{
    // One form at a time: a second request is ignored while m_sheet is set. Entries or vehicles
    // already deleted are turned away here too.
    if (!m_vehicle || m_vehicle->isDeleted() || m_sheet || (entry && entry->isDeleted()))
        return;
    auto *sheet = new ShoppingListFormView(m_ctx, m_errors, m_defaults, m_vehicle, entry, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Nothing in these methods resets m_sheet, so the guard above relies on it reading null again
    // once the closed form is destroyed.
    m_sheet = sheet;
    // open() returns at once and the form's result is not read here; the page rebuilds when the
    // context reports a change.
    sheet->open();
}

void ShoppingListView::markPurchased(ShoppingListItem *entry)
{
    // An entry already purchased is left alone, so a repeated request cannot run the purchase
    // twice.
    if (!m_vehicle || !entry || entry->isDeleted() || entry->isPurchased())
        return;
    try {
        ShoppingListService::markPurchased(m_ctx, *m_vehicle, *entry);
    } catch (const std::exception &e) {
        m_errors.report(QStringLiteral("mark shopping list item purchased"), e);
    }
    // Runs after a failure as well, so the rows show what the data holds now.
    rebuild();
}

// Asks first and deletes from the answer's handler. While one question is open, further requests
// are ignored.
void ShoppingListView::requestDelete(ShoppingListItem *entry)
{
    if (!entry || entry->isDeleted() || m_confirmation)
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Delete item?"), ShoppingList::deleteConfirmationText(*entry),
                                QMessageBox::NoButton, this);
    // The message is built from the entry, so markup characters in a name are shown as typed.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *remove = box->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    // Enter and Escape both lead to Cancel, so deleting takes a deliberate choice.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QPointer<QPushButton> removePtr = remove;
    // Runs after this method has returned. Cancel does not match the Delete button and changes
    // nothing.
    connect(box, &QMessageBox::buttonClicked, this, [this, removePtr, entry](QAbstractButton *button) {
        if (button == removePtr)
            deleteEntry(entry);
    });
    m_confirmation = box;
    box->open();
}

void ShoppingListView::deleteEntry(ShoppingListItem *entry)
{
    // Checked again because the entry may have been deleted while the question was on screen.
    if (!entry || entry->isDeleted())
        return;
    try {
        ShoppingListService::deleteEntry(m_ctx, *entry);
    } catch (const std::exception &e) {
        m_errors.report(QStringLiteral("delete shopping list item"), e);
    }
    rebuild();
}

void ShoppingListView::showContextMenu(const QPoint &pos)
{
    const QModelIndex index = m_list->indexAt(pos);
    auto *entry = static_cast<ShoppingListItem *>(m_model->recordAt(index.row()));
    // Section headers have no record and so get no menu.
    if (!entry)
        return;
    // Selects the row under the pointer, so the user sees which entry the menu is for.
    m_list->setCurrentIndex(index);
    QMenu menu(this);
    // Offers purchase for pending entries alone, matching the buttons on the row.
    if (!entry->isPurchased()) {
        menu.addAction(IconProvider::icon(QStringLiteral("checkmark.circle")), tr("Mark purchased"), this,
                       [this, entry] { markPurchased(entry); });
        menu.addSeparator();
    }
    menu.addAction(IconProvider::icon(QStringLiteral("pencil")), tr("Edit\u2026"), this, [this, entry] { openEditor(entry); });
    menu.addSeparator();
    menu.addAction(IconProvider::icon(QStringLiteral("trash")), tr("Delete"), this, [this, entry] { requestDelete(entry); });
    // exec() blocks until the menu closes, so the menu can live on the stack. The position is
    // relative to the viewport, not to the list's frame, and is mapped from there.
    menu.exec(m_list->viewport()->mapToGlobal(pos));
}

} // namespace dulvo
