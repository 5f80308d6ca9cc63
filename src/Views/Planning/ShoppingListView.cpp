/*
 * Shows a vehicle's shopping entries in a sectioned list and carries out the actions on them.
 * Search text, the purchased switch and the vehicle are the inputs; each change is stored in a
 * member first and then refreshes the page, which works through rebuild. Row buttons and the
 * page's bound actions end in the same three methods: markPurchased, openEditor and requestDelete.
 * Changes to the store go through a service call wrapped in ErrorReporter::attempt.
 */
#include "Views/Planning/ShoppingListView.h"

#include "Models/ModelContext.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Planning/ShoppingList.h"
#include "Services/Planning/ShoppingListItemService.h"
#include "Views/Components/Lists/ListHeader.h"
#include "Views/Components/Lists/SectionedListPage.h"
#include "Views/Components/Lists/StatCard.h"
#include "Views/Components/Lists/UnavailableView.h"
#include "Views/Planning/ShoppingListFormView.h"
#include "Views/Planning/ShoppingListRow.h"
#include "Views/Style/Style.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace dulvo {

ShoppingListView::ShoppingListView(ModelContext &ctx, ErrorReporter &errors, DefaultsStore &defaults, QWidget *parent)
    : VehicleTabPage(parent), m_ctx(ctx), m_errors(errors), m_defaults(defaults)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_page = new SectionedListPageOf<ShoppingListItem>(new ShoppingListRowDelegate(this), tr("Shopping list"), this);
    root->addWidget(m_page);
    m_purchaseNote = viewstyle::plainLabel(QString(), this);
    m_purchaseNote->setContentsMargins(16, 6, 16, 8);
    viewstyle::setTextColor(m_purchaseNote, viewstyle::secondary(palette()));
    m_purchaseNote->hide();
    root->addWidget(m_purchaseNote);

    ListHeader *header = m_page->header();
    m_toBuyCard = header->addFigure(tr("To buy"));
    m_totalCard = header->addFigure(tr("Estimated total"));
    m_purchasedCard = header->addFigure(tr("Purchased"));
    m_searchField = header->addSearchField();
    m_purchasedToggle = header->addSwitch(tr("Show purchased"));
    // The text is stored before the refresh because rebuild reads m_search, not the field.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_search = t;
        m_page->refresh();
    });
    connect(m_purchasedToggle, &QCheckBox::toggled, this, [this](bool on) {
        m_showPurchased = on;
        m_page->refresh();
    });

    UnavailableView *empty = m_page->emptyState();
    empty->setContent(tr("Shopping list is empty"), QStringLiteral("cart"));
    empty->setMessage(tr("Add tools or spares you plan to buy \u2014 later mark them as purchased to move them into Inventory."));
    m_addButton = empty->addButton(tr("Add Item"), UnavailableView::Prominence::prominent);
    connect(m_addButton, &QPushButton::clicked, this, &ShoppingListView::openAddForm);

    // The action arrives as the integer that the row delegate put into its buttons, so the cast
    // must use the same enum.
    m_page->onAction(this, [this](ShoppingListItem *entry, int action) {
        switch (ShoppingListRowDelegate::Action(action)) {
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
    // The first callback tells whether a record is already finished; the others lead to the same
    // methods as the row buttons, so both ways share their checks.
    m_page->bindFinishableActions(
        {tr("Mark purchased"), [](ShoppingListItem *record) { return record->isPurchased(); },
         [this](ShoppingListItem *record) { markPurchased(record); },
         [this](ShoppingListItem *record) { openEditor(record); },
         [this](ShoppingListItem *record) { requestDelete(record); }});
    // Comes last, since rebuild uses the figure cards and the add button created above.
    m_page->refreshFrom(m_ctx, [this] { rebuild(); });
}


void ShoppingListView::setVehicle(Vehicle *vehicle)
{
    // Setting the same vehicle again changes nothing, which keeps the list position and the
    // purchase note. For another vehicle the note is hidden, as it speaks of a purchase made for
    // the previous one.
    if (m_vehicle == vehicle)
        return;
    m_vehicle = vehicle;
    m_purchaseNote->hide();
    m_page->resetPosition();
    m_page->refresh();
}

// Both setters go through the widget, so its signal updates the member and the page, and the
// control always shows the value in force.
void ShoppingListView::setSearch(const QString &text) { m_searchField->setText(text); }
void ShoppingListView::setShowPurchased(bool on) { m_purchasedToggle->setChecked(on); }

std::vector<ShoppingListItem *> ShoppingListView::shownEntries() const
{
    return m_page->shownRecords();
}

QStringList ShoppingListView::sectionTitles() const { return m_page->sectionTitles(); }

void ShoppingListView::rebuild()
{
    // A deleted vehicle is treated like none: the list is empty and the add button is disabled.
    Vehicle *vehicle = m_vehicle && !m_vehicle->isDeleted() ? m_vehicle : nullptr;
    const std::vector<ShoppingListItem *> all =
        vehicle ? vehicle->shoppingListItems() : std::vector<ShoppingListItem *>();
    const ShoppingListSummary s = ShoppingList::summarize(all, m_search);
    std::vector<SectionedListModel::Entry> entries;
    SectionedListModel::appendSection(entries, QStringLiteral("cart.fill"), tr("To buy"), s.pending, 0);
    // The switch governs only the section, not the figures. With three pending and two purchased
    // entries in the summary and the switch off, one section is listed, yet the cards read 3 and
    // 2.
    if (m_showPurchased)
        SectionedListModel::appendSection(entries, QStringLiteral("checkmark.circle.fill"), tr("Purchased"), s.purchased, 1);
    // The flag comes from the unfiltered entries, so the page can tell a vehicle without entries
    // from one whose entries are hidden by the search or the switch.
    m_page->showEntries(std::move(entries), !all.empty());
    m_toBuyCard->setValue(QString::number(s.pending.size()));
    m_totalCard->setValue(s.estimatedTotalText());
    m_purchasedCard->setValue(QString::number(s.purchased.size()));
    m_addButton->setEnabled(vehicle != nullptr);
}

void ShoppingListView::openAddForm() { openEditor(nullptr); }

void ShoppingListView::openEditor(ShoppingListItem *entry)
{
    // One sheet at a time, and none for a deleted vehicle or entry. A null entry passes, because
    // it stands for a new one.
    if (!m_vehicle || m_vehicle->isDeleted() || m_page->hasOpenSheet() || (entry && entry->isDeleted()))
        return;
    m_page->openSheet(new ShoppingListFormView(m_ctx, m_errors, m_defaults, m_vehicle, entry, this));
}

void ShoppingListView::markPurchased(ShoppingListItem *entry)
{
    // An entry already purchased is turned away, so a repeated request does not reach the service
    // a second time.
    if (!m_vehicle || !entry || entry->isDeleted() || entry->isPurchased())
        return;
    // The text stays empty unless the service call returns a result. An empty text hides the note,
    // so a failed attempt also clears the message of an earlier purchase.
    QString done;
    m_errors.attempt(QStringLiteral("mark shopping list item purchased"),
                     [&] { done = ShoppingListItemService::markPurchased(m_ctx, *m_vehicle, *entry).text; });
    m_purchaseNote->setText(done);
    m_purchaseNote->setVisible(!done.isEmpty());
    m_page->refresh();
}

void ShoppingListView::requestDelete(ShoppingListItem *entry)
{
    if (!entry || entry->isDeleted())
        return;
    // The deletion runs only from the callback, after the question. The entry may have been
    // deleted in the meantime, which is why deleteEntry tests it again.
    m_page->askToDelete(tr("Delete item?"), ShoppingList::deleteConfirmationText(*entry), [this, entry] { deleteEntry(entry); });
}

void ShoppingListView::deleteEntry(ShoppingListItem *entry)
{
    if (!entry || entry->isDeleted())
        return;
    m_errors.attempt(QStringLiteral("delete shopping list item"),
                     [&] { ShoppingListItemService::deleteEntry(m_ctx, *entry); });
    // The refresh follows whether or not the attempt succeeded, so the list shows what the vehicle
    // holds now.
    m_page->refresh();
}

} // namespace dulvo
