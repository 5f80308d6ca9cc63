/*
 * Shows the uses of an item as read-only rows. The view passes each new set of rows to its model,
 * which replaces the old set whole, and then fixes its own height from their number. The delegate
 * paints from the model's row structs, not through data(), which only supplies a row as one line
 * of text.
 */
#include "Views/Inventory/UsageHistoryView.h"

#include "Platform/IconProvider.h"
#include "Views/Style/Style.h"

#include <QPainter>

namespace dulvo {

namespace {
// Both sizeHint() and the height set in setRows() use this, so the list stays as tall as the rows
// it holds.
constexpr int kRowHeight = 44;
}

void UsageHistoryModel::setRows(std::vector<UsageHistoryRow> rows)
{
    // The swap has to sit between these two calls, so that attached views drop their old indexes
    // and ask for the row count again.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int UsageHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant UsageHistoryModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1 and ends here too.
    if (index.row() < 0 || index.row() >= int(m_rows.size()))
        return {};
    const UsageHistoryRow &r = m_rows[std::size_t(index.row())];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return r.summary + QLatin1Char(' ') + r.quantityText;
    return {};
}

void UsageHistoryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    // The cast fails for a proxy model, and then the row stays blank.
    const auto *model = qobject_cast<const UsageHistoryModel *>(index.model());
    if (!model || index.row() >= int(model->rows().size()))
        return;
    const UsageHistoryRow &r = model->rows()[std::size_t(index.row())];
    const QPalette &pal = option.palette;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QRect box = option.rect.adjusted(2, 2, -2, -2);
    painter->save();
    painter->drawPixmap(QRect(box.left() + 2, box.center().y() - 9, 18, 18),
                        IconProvider::pixmap(r.icon, 18, viewstyle::accent(pal), dpr));
    const int textLeft = box.left() + 24 + 12;
    const QFont qtyFont = viewstyle::font(viewstyle::TextStyle::callout, QFont::DemiBold, option.font);
    const int qtyWidth = QFontMetrics(qtyFont).horizontalAdvance(r.quantityText) + 4;
    // The summary gets what the icon and amount leave: in a row 300 wide starting at 0, with
    // qtyWidth 44, 297 - 44 - 12 - 38 = 203.
    const QRect text(textLeft, box.top(), box.right() - qtyWidth - 12 - textLeft, box.height());

    QFont summaryFont = viewstyle::font(viewstyle::TextStyle::callout, QFont::Medium, option.font);
    painter->setFont(summaryFont);
    painter->setPen(pal.color(QPalette::Text));
    // Works on a copy, as the row is const; a line break would split the summary over two lines.
    const QString summary = viewstyle::elided(QFontMetrics(summaryFont), 
        QString(r.summary).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight, text.width());
    painter->drawText(QRect(text.left(), text.top() + 3, text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
                      summary);
    painter->setFont(viewstyle::font(viewstyle::TextStyle::caption, QFont::Normal, option.font));
    painter->setPen(viewstyle::secondary(pal));
    QString line = r.dateText;
    if (!r.mileageText.isEmpty())
        line += QStringLiteral("  ") + r.mileageText;
    painter->drawText(QRect(text.left(), text.center().y() + 2, text.width(), text.height() / 2 - 2),
                      Qt::AlignLeft | Qt::AlignTop, line);
    painter->setFont(qtyFont);
    painter->setPen(viewstyle::orange());
    painter->drawText(QRect(box.right() - qtyWidth, box.top(), qtyWidth, box.height()), Qt::AlignRight | Qt::AlignVCenter,
                      r.quantityText);
    painter->restore();
}

QSize UsageHistoryRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(200, kRowHeight);
}

UsageHistoryView::UsageHistoryView(QWidget *parent) : RecordListView(parent), m_model(new UsageHistoryModel(this))
{
    setModel(m_model);
    setItemDelegate(new UsageHistoryRowDelegate(this));
    // Holds because sizeHint() gives the same size for every row.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAccessibleName(usageHistoryTitle());
    viewport()->setAutoFillBackground(false);
}

void UsageHistoryView::setRows(std::vector<UsageHistoryRow> rows)
{
    // Counted before the move, which leaves the size of rows unspecified.
    const int n = int(rows.size());
    m_model->setRows(std::move(rows));
    // Every row shows: the form scrolls, not the list (at most 12 rows tall).
    setFixedHeight(std::min(n, 12) * kRowHeight + 2);
}

} // namespace dulvo
