#include "Views/Maintenance/InventoryPickerView.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/IconProvider.h"
#include "Services/Inventory/StagedUsage.h"
#include "Views/Components/Lists/UnavailableView.h"
#include "Views/Style/Style.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace dulvo {

namespace {

constexpr int kItemRole = Qt::UserRole + 1;

// One row: category symbol, name above brand and stock, unit price.
QWidget *makeRow(InventoryItem *item, QWidget *parent)
{
    using namespace viewstyle;
    auto *row = new QWidget(parent);
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(12);

    auto *symbol = new QLabel(row);
    symbol->setFixedWidth(24);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(IconProvider::pixmap(icon(item->category()), 18, accent(row->palette()),
                                           row->devicePixelRatioF()));
    layout->addWidget(symbol);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = plainLabel(item->name(), row);
    name->setObjectName(QStringLiteral("name"));
    name->setFont(font(TextStyle::callout, QFont::Medium, row->font()));
    texts->addWidget(name);

    auto *details = new QHBoxLayout;
    details->setSpacing(6);
    QStringList detailParts;
    if (!item->brand().isEmpty())
        detailParts << item->brand() << QStringLiteral("\u00B7");
    detailParts << inStockText(item->quantity(), item->unit());
    for (const QString &part : detailParts) {
        QLabel *l = plainLabel(part, row);
        l->setObjectName(QStringLiteral("detail"));
        l->setFont(font(TextStyle::caption, QFont::Normal, row->font()));
        setTextColor(l, secondary(row->palette()));
        details->addWidget(l);
    }
    details->addStretch(1);
    texts->addLayout(details);
    layout->addLayout(texts, 1);

    QLabel *price = plainLabel(asPriceCurrency(item->unitPrice(), item->currency()), row);
    price->setObjectName(QStringLiteral("price"));
    QFont priceFont = font(TextStyle::callout, QFont::Normal, row->font());
    price->setFont(priceFont);
    setTextColor(price, secondary(row->palette()));
    layout->addWidget(price);
    return row;
}

InventoryItem *itemOf(const QListWidgetItem *row)
{
    return reinterpret_cast<InventoryItem *>(row->data(kItemRole).value<quintptr>());
}

} // namespace

InventoryPickerView::InventoryPickerView(std::vector<InventoryItem *> items,
                                         std::function<void(InventoryItem *)> onPick, QWidget *parent)
    : Sheet(parent), m_items(std::move(items)), m_onPick(std::move(onPick))
{
    setWindowTitle(QStringLiteral("Pick from Inventory"));
    setPreferredSize(QSize(520, 480));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search inventory…"));
    m_search->setClearButtonEnabled(true);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 12, 12, 12);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    m_stack = new QStackedWidget(this);
    m_list = new QListWidget(m_stack);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSpacing(2);
    m_empty = new UnavailableView(QStringLiteral("No matches"), QStringLiteral("magnifyingglass"), m_stack);
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);
    column->addWidget(m_stack, 1);

    auto *buttons = new QDialogButtonBox(this);
    buttons->setContentsMargins(12, 10, 12, 12);
    auto *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setAutoDefault(false);
    column->addWidget(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuildList(); });
    auto pickItem = [this](QListWidgetItem *row) { pick(itemOf(row)); };
    connect(m_list, &QListWidget::itemClicked, this, pickItem);
    connect(m_list, &QListWidget::itemActivated, this, pickItem);
    m_search->installEventFilter(this);
    m_list->installEventFilter(this);

    rebuildList();
    m_search->setFocus();
}

bool InventoryPickerView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return Sheet::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!plain)
        return Sheet::eventFilter(watched, event);
    const bool listShown = m_stack->currentWidget() == m_list && m_list->count() > 0;
    // Down leaves the search for the list, on its first row unless a row
    // is current already; Up from the first row goes back.
    if (watched == m_search && key->key() == Qt::Key_Down && listShown) {
        if (!m_list->currentItem())
            m_list->setCurrentRow(0);
        m_list->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (watched == m_list && key->key() == Qt::Key_Up && m_list->currentRow() <= 0) {
        m_search->setFocus(Qt::BacktabFocusReason);
        return true;
    }
    // Return picks the current row; from the search, the only row left.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && listShown) {
        QListWidgetItem *row = m_list->currentItem();
        if (!row && watched == m_search && m_list->count() == 1)
            row = m_list->item(0);
        if (row)
            pick(itemOf(row));
        return true;
    }
    return Sheet::eventFilter(watched, event);
}

QString InventoryPickerView::search() const { return m_search->text(); }

void InventoryPickerView::setSearch(const QString &text) { m_search->setText(text); }

std::vector<InventoryItem *> InventoryPickerView::filtered() const
{
    const QString needle = search();
    if (needle.isEmpty())
        return m_items;
    std::vector<InventoryItem *> out;
    for (InventoryItem *item : m_items)
        if (item->name().contains(needle, Qt::CaseInsensitive)
            || item->brand().contains(needle, Qt::CaseInsensitive))
            out.push_back(item);
    return out;
}

void InventoryPickerView::pick(InventoryItem *item)
{
    if (!item || result() == QDialog::Accepted)
        return;
    if (m_onPick)
        m_onPick(item);
    accept();
}

void InventoryPickerView::rebuildList()
{
    m_list->clear();
    const std::vector<InventoryItem *> shown = filtered();
    for (InventoryItem *item : shown) {
        auto *row = new QListWidgetItem(m_list);
        row->setData(kItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
        row->setData(Qt::AccessibleTextRole, item->name());
        QWidget *content = makeRow(item, m_list);
        row->setSizeHint(content->sizeHint());
        m_list->setItemWidget(row, content);
    }
    m_stack->setCurrentWidget(shown.empty() ? static_cast<QWidget *>(m_empty) : m_list);
}

} // namespace dulvo
