/*
 * Narrows a fixed list of items by the typed text and hands the picked one to a callback before
 * the sheet closes. Each change of the text runs rebuildList(), which filters the items, refills
 * the model and switches between the list and the empty page. The model turns an item into
 * finished texts, and the delegate only measures and paints them. A click, an activation and
 * Return all end in pick(), which lets one pick through. The items are plain pointers that are
 * read again at each search, so they must outlive the sheet.
 */
#include "Views/Maintenance/InventoryPickerView.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/IconProvider.h"
#include "Services/Inventory/StagedUsage.h"
#include "Views/Components/Lists/RecordListModel.h"
#include "Views/Components/Lists/RecordListView.h"
#include "Views/Components/Lists/RecordRowDelegate.h"
#include "Views/Components/Lists/UnavailableView.h"
#include "Views/Style/Style.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace dulvo {

// What one row shows.
struct InventoryPickerRow {
    QString symbol;
    QString name;
    QStringList details; // brand (when there is one), "·", stock
    QString price;
};

} // namespace dulvo

// Lets a pointer to a row's content travel in a QVariant from the model to the delegate. The macro
// has to stand outside the namespace and before the first value() call for this type.
Q_DECLARE_METATYPE(const dulvo::InventoryPickerRow *)

namespace dulvo {

class InventoryPickerModel : public RecordListModel<InventoryItem, InventoryPickerRow> {
public:
    using RecordListModel::RecordListModel;

    void setItems(std::vector<InventoryItem *> items) { resetRecords(std::move(items)); }

protected:
    InventoryPickerRow makeContent(const InventoryItem &item) const override
    {
        // The details stay separate parts so that the delegate can space and shorten each one.
        // With a brand there are three parts (brand, dot, stock), without one just the stock text.
        InventoryPickerRow row{icon(item.category()), item.name(), {},
                               asPriceCurrency(item.unitPrice(), item.currency())};
        if (!item.brand().isEmpty())
            row.details << item.brand() << QStringLiteral("\u00B7");
        row.details << inStockText(item.quantity(), item.unit());
        return row;
    }
    QString accessibleText(const InventoryPickerRow &row) const override
    {
        return row.name + u'\n' + row.details.join(u' ') + u'\n' + row.price;
    }
};

namespace {

constexpr int kInsetX = 10;
constexpr int kInsetY = 4;
constexpr int kSpacing = 12;
constexpr int kSymbolColumn = 24;
constexpr int kSymbol = 18;
constexpr int kDetailSpacing = 6;

// Both sizeHint() and paint() take their fonts from here, so a row is measured with the fonts it
// is drawn in.
struct Fonts {
    explicit Fonts(const QFont &base)
        : name(viewstyle::font(viewstyle::TextStyle::callout, QFont::Medium, base)),
          detail(viewstyle::font(viewstyle::TextStyle::caption, QFont::Normal, base)),
          price(viewstyle::font(viewstyle::TextStyle::callout, QFont::Normal, base))
    {
    }
    QFont name, detail, price;
};

// A row: the category symbol, the name above the details, the unit price.
class InventoryPickerDelegate : public RecordRowDelegate {
public:
    using RecordRowDelegate::RecordRowDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        const Fonts f(option.font);
        // The 2 is the gap between the two lines and must match the one in paint(). With line
        // heights of 17 and 14 the texts need 33 pixels, more than the symbol's 18, and the row
        // becomes 33 + 8 = 41.
        const int texts = QFontMetrics(f.name).height() + 2 + QFontMetrics(f.detail).height();
        return rowSize(option, 2 * kInsetY + std::max(kSymbol, texts));
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        const auto *content = index.data(InventoryPickerModel::ContentRole).value<const InventoryPickerRow *>();
        if (!content)
            return;
        const RowPainting row = beginRowPainting(painter, opt, index);
        const auto &[fill, primary, secondary, accent] = row.colours;
        const Fonts f(row.option.font);
        const QRect r = row.option.rect.adjusted(kInsetX, kInsetY, -kInsetX, -kInsetY);

        // The symbol is centred in its column, (24 - 18) / 2 = 3 pixels in. QRect::center() rounds
        // down, hence the + 1: in a height of 34 starting at 0 the centre is 16, and 16 - 9 + 1 =
        // 8 leaves 8 pixels above and below.
        painter->drawPixmap(QRect(r.left() + (kSymbolColumn - kSymbol) / 2, r.center().y() - kSymbol / 2 + 1,
                                  kSymbol, kSymbol),
                            IconProvider::pixmap(content->symbol, kSymbol, accent, row.dpr));

        // The price is measured first because it is never shortened; the name and the details get
        // what it leaves.
        const QFontMetrics priceMetrics(f.price);
        const int priceWidth = priceMetrics.horizontalAdvance(content->price);
        painter->setFont(f.price);
        painter->setPen(secondary);
        // QRect::right() is the last pixel inside, so the + 1 makes the price end on it. With
        // right() at 99 and a price 30 wide, it covers 70 to 99.
        painter->drawText(QRect(r.right() + 1 - priceWidth, r.top(), priceWidth, r.height()),
                          Qt::AlignRight | Qt::AlignVCenter, content->price);

        const int left = r.left() + kSymbolColumn + kSpacing;
        // Continuing that example, 99 - 30 - 12 = 57 is the last text pixel, which leaves 12 free
        // before the price at 70.
        const int right = r.right() - priceWidth - kSpacing; // the texts' last pixel
        const QFontMetrics nameMetrics(f.name);
        const QFontMetrics detailMetrics(f.detail);
        // Centres the two lines as one block; a row too low for them starts at its top instead of
        // above it.
        const int top = r.top() + std::max(0, (r.height() - nameMetrics.height() - 2 - detailMetrics.height()) / 2);
        painter->setFont(f.name);
        painter->setPen(primary);
        painter->drawText(QRect(left, top, std::max(0, right - left + 1), nameMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          viewstyle::elided(nameMetrics, content->name, Qt::ElideRight, right - left + 1));

        painter->setFont(f.detail);
        painter->setPen(secondary);
        int x = left;
        const int detailTop = top + nameMetrics.height() + 2;
        // Each part takes what the ones before it left. With 100 pixels, a brand of 40 and a dot
        // of 4, each followed by a gap of 6, leave 44 for the stock text, which is cut to that if
        // longer. Once no room remains the other parts are dropped.
        for (const QString &part : content->details) {
            const int room = right - x + 1;
            if (room <= 0)
                break;
            const int advance = detailMetrics.horizontalAdvance(part);
            const QString shown = advance <= room ? part : viewstyle::elided(detailMetrics, part, Qt::ElideRight, room);
            // The two spare pixels and TextDontClip keep a glyph that reaches past its advance
            // from being cut.
            painter->drawText(QRect(x, detailTop, std::min(advance, room) + 2, detailMetrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, shown);
            x += std::min(advance, room) + kDetailSpacing;
        }
    }
};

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
    m_list = new RecordListView(m_stack);
    m_model = new InventoryPickerModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new InventoryPickerDelegate(m_list));
    // The view may then measure one row for all. This holds because sizeHint() depends on the font
    // and not on the item.
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSpacing(2);
    m_empty = new UnavailableView(QStringLiteral("No matches"), QStringLiteral("magnifyingglass"), m_stack);
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);
    column->addWidget(m_stack, 1);

    auto *buttons = new QDialogButtonBox(this);
    buttons->setContentsMargins(12, 10, 12, 12);
    auto *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // In a dialog, an auto-default button can be pressed by Return typed in a field, which here
    // would cancel the sheet.
    cancel->setAutoDefault(false);
    column->addWidget(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuildList(); });
    // Where the platform activates on a single click, one click sends both signals; pick() ignores
    // the second.
    auto pickRow = [this](const QModelIndex &index) { pick(m_model->recordAt(index.row())); };
    connect(m_list, &QAbstractItemView::clicked, this, pickRow);
    connect(m_list, &QAbstractItemView::activated, this, pickRow);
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
    // The keypad's Enter and arrows carry KeypadModifier, so it is masked out; with Shift, Ctrl or
    // another modifier the key goes its usual way.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!plain)
        return Sheet::eventFilter(watched, event);
    const int rows = m_model->rowCount();
    const bool listShown = m_stack->currentWidget() == m_list && rows > 0;
    // Down leaves the search for the list, on its first row unless a row
    // is current already; Up from the first row goes back.
    if (watched == m_search && key->key() == Qt::Key_Down && listShown) {
        if (!m_list->currentIndex().isValid())
            m_list->setCurrentIndex(m_model->index(0));
        m_list->setFocus(Qt::TabFocusReason);
        return true;
    }
    // An invalid index has row -1, so Up also returns to the search when no row is current.
    if (watched == m_list && key->key() == Qt::Key_Up && m_list->currentIndex().row() <= 0) {
        m_search->setFocus(Qt::BacktabFocusReason);
        return true;
    }
    // Return picks the current row; from the search, the only row left.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && listShown) {
        int row = m_list->currentIndex().row();
        if (row < 0 && watched == m_search && rows == 1)
            row = 0;
        // The key is consumed even when no row is current, so it does not go on to the dialog.
        pick(m_model->recordAt(row));
        return true;
    }
    return Sheet::eventFilter(watched, event);
}

QString InventoryPickerView::search() const { return m_search->text(); }

// Setting the text emits textChanged, so this filters the list just as typing does.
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
    // A finished sheet has the result Accepted, so a second signal cannot call the callback again.
    // The callback runs before accept(), while the sheet is still open.
    if (!item || result() == QDialog::Accepted)
        return;
    if (m_onPick)
        m_onPick(item);
    accept();
}

QListView *InventoryPickerView::list() const { return m_list; }

void InventoryPickerView::rebuildList()
{
    std::vector<InventoryItem *> shown = filtered();
    // Read before the move, after which the vector no longer tells whether anything matched.
    const bool empty = shown.empty();
    m_model->setItems(std::move(shown));
    m_stack->setCurrentWidget(empty ? static_cast<QWidget *>(m_empty) : m_list);
}

} // namespace dulvo
