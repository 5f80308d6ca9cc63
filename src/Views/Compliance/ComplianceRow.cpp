/*
 * Turns compliance records into painted list rows. ComplianceRow::of gathers the texts and symbols
 * of one record. The model holds the record pointers in display order, plus the row numbers of
 * each type for type-ahead, and both are replaced together on a reset. The delegate fetches the
 * record through the model and builds its row afresh for each paint or paperclip tooltip, so
 * nothing drawn is cached here. Painting and hit-testing share the same fonts and geometry
 * helpers, which keeps the tooltip area on the drawn paperclip.
 */
#include "Views/Compliance/ComplianceRow.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/IconProvider.h"
#include "Services/Compliance/ComplianceList.h"
#include "Views/Style/Style.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace dulvo {

using namespace viewstyle;

namespace {

// sizeHint adds this padding above and below the content and paint takes it off again, so both
// have to use the same value.
constexpr int kPadV = 4 + 6;
constexpr int kSpacing = 12;
constexpr int kSymbolColumn = 32;
constexpr int kMarginH = 12;

// Derived from the view's font on each call. sizeHint, paint and helpEvent must measure with the
// same set, or heights and hit areas drift from what is drawn.
struct Fonts {
    QFont headline, caption, caption2, captionMedium, symbol;
    explicit Fonts(const QFont &base)
        : headline(font(TextStyle::headline, QFont::DemiBold, base)),
          caption(font(TextStyle::caption, QFont::Normal, base)),
          caption2(font(TextStyle::caption2, QFont::Normal, base)),
          captionMedium(font(TextStyle::caption, QFont::Medium, base)),
          symbol(font(TextStyle::title2, QFont::Normal, base))
    {
    }
};

// Works from the right edge inwards and expects the whole row, not the padded one, as it takes off
// kMarginH itself. For a row spanning x 0 to 399, a status width of 80 and a caption height of 14,
// the left edge is 399 - 12 - 80 - 12 - 14 = 281.
QRect paperclipRect(const QRect &row, int statusWidth, const QFontMetrics &caption)
{
    const int side = caption.height();
    return QRect(row.right() - kMarginH - statusWidth - kSpacing - side, row.center().y() - side / 2, side, side);
}

// The wider of the status line (square icon, gap of 4, word) and the cost below it. With a text
// height of 16 and a word 50 wide the line takes 70; a cost 84 wide makes the column 84.
int statusColumnWidth(const ComplianceRow &row, const Fonts &f)
{
    const QFontMetrics medium(f.captionMedium);
    int w = medium.height() + 4 + medium.horizontalAdvance(row.statusWord);
    if (row.cost)
        w = std::max(w, QFontMetrics(f.caption).horizontalAdvance(*row.cost));
    return w;
}

} // namespace

ComplianceRow ComplianceRow::of(const ComplianceRecord &record)
{
    ComplianceRow row;
    row.symbol = icon(record.type());
    row.title = label(record.type());
    row.detail = ComplianceList::detailLine(record);
    row.instalment = ComplianceList::instalmentLine(record);
    row.hasDocument = record.documentData().has_value();
    // Read once, so that word, symbol and the colour chosen in paint all follow the same status.
    row.status = record.status();
    row.statusWord = ComplianceList::statusWord(row.status);
    row.statusSymbol = ComplianceList::statusSymbol(row.status);
    row.cost = ComplianceList::costText(record);
    return row;
}

// Each pointer must be non-null, since its type is read here. The model keeps the pointers without
// deleting the records, so the readers below check isDeleted() first.
void ComplianceListModel::setRecords(std::vector<ComplianceRecord *> records)
{
    beginResetModel();
    m_records = std::move(records);
    // Old row numbers would point into the previous list.
    for (std::vector<int> &rows : m_rowsOfType)
        rows.clear();
    // Rows are appended in ascending order, which the binary search in rowStartingWith relies on.
    // Types A, B, A give A the rows 0 and 2, and B the row 1.
    for (std::size_t row = 0; row < m_records.size(); ++row)
        m_rowsOfType[std::size_t(m_records[row]->type())].push_back(int(row));
    endResetModel();
}

// Gives nullptr for any row out of range, including the -1 of an invalid index.
ComplianceRecord *ComplianceListModel::recordAt(int row) const
{
    return row >= 0 && row < int(m_records.size()) ? m_records[size_t(row)] : nullptr;
}

// Compares addresses only and never reads the record, so a pointer to a deleted one can still be
// looked up.
int ComplianceListModel::rowOf(const ComplianceRecord *record) const
{
    const auto it = std::find(m_records.begin(), m_records.end(), record);
    return it == m_records.end() ? -1 : int(it - m_records.begin());
}

// Several types may match the text, so the smallest candidate over all of them wins. With matching
// rows 1, 4 and 7, a start at 5 gives 7, and a start at 8 wraps round to 1.
int ComplianceListModel::rowStartingWith(const QString &text, int from) const
{
    int below = -1, above = -1; // the first match at `from` or after it, and the first of all
    for (ComplianceType type : allCases<ComplianceType>()) {
        const std::vector<int> &rows = m_rowsOfType[std::size_t(type)];
        // The check for empty rows also protects the front() call below.
        if (rows.empty() || !label(type).startsWith(text, Qt::CaseInsensitive))
            continue;
        if (const auto at = std::lower_bound(rows.begin(), rows.end(), from); at != rows.end())
            below = below < 0 ? *at : std::min(below, *at);
        above = above < 0 ? rows.front() : std::min(above, rows.front());
    }
    return below >= 0 ? below : above;
}

int ComplianceListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

// This text serves assistive tools and anything else that asks for the display role; the delegate
// draws the separate fields itself.
QVariant ComplianceListModel::data(const QModelIndex &index, int role) const
{
    const ComplianceRecord *record = recordAt(index.row());
    if (!record || record->isDeleted())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const ComplianceRow row = ComplianceRow::of(*record);
        return row.title + QStringLiteral(", ") + row.detail + QStringLiteral(", ") + row.statusWord;
    }
    return {};
}

// The height depends on the record: with a headline of 18 and captions of 14, two lines take 34,
// an instalment line makes it 50, and padding brings that to 70. The type symbol sets a lower
// limit.
QSize ComplianceRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const ComplianceListModel *>(index.model());
    const ComplianceRecord *record = model ? model->recordAt(index.row()) : nullptr;
    const Fonts f(option.font);
    int h = QFontMetrics(f.headline).height() + 2 + QFontMetrics(f.caption).height();
    if (record && !record->isDeleted() && ComplianceList::instalmentLine(*record))
        h += 2 + QFontMetrics(f.caption).height();
    return QSize(400, std::max(h, QFontMetrics(f.symbol).height()) + 2 * kPadV);
}

void ComplianceRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const ComplianceListModel *>(index.model());
    const ComplianceRecord *record = model ? model->recordAt(index.row()) : nullptr;
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // initStyleOption fills in the model's display text, while the texts here are drawn one by one
    // below.
    base.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : nullptr;
    if (style)
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &base, p, widget);
    // A deleted record still gets its row background, but none of its fields are read.
    if (!record || record->isDeleted())
        return;

    const ComplianceRow row = ComplianceRow::of(*record);
    const Fonts f(option.font);
    const QPalette &pal = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    // Every text readable on the row's fill, selected or not.
    const viewstyle::RowColors colours = viewstyle::rowColors(pal, selected);
    const QColor text = colours.primary;
    const QColor muted = colours.secondary;
    const QColor tint = colours.accent;
    // On a selected row the status gives up its own colour for the primary text colour; otherwise
    // it is adjusted against the row's fill.
    const QColor status =
        selected ? text : viewstyle::withContrast(statusColor(row.status), colours.fill, viewstyle::textContrast);
    const qreal dpr = p->device()->devicePixelRatioF();

    // The view uses the same painter for other rows, so the font and pen set below must not leak
    // out.
    p->save();
    const QRect r = option.rect.adjusted(kMarginH, kPadV, -kMarginH, -kPadV);

    // Type symbol, centred in its column.
    const int symbolSize = QFontMetrics(f.symbol).height();
    const QPixmap symbol = IconProvider::pixmap(row.symbol, symbolSize, tint, dpr);
    p->drawPixmap(QRect(r.left() + (kSymbolColumn - symbolSize) / 2, r.center().y() - symbolSize / 2,
                        symbolSize, symbolSize), symbol);

    // Status column.
    const int statusWidth = statusColumnWidth(row, f);
    const QFontMetrics medium(f.captionMedium), caption(f.caption);
    const int statusBlock = medium.height() + (row.cost ? 2 + caption.height() : 0);
    int sy = r.center().y() - statusBlock / 2;
    const int wordWidth = medium.height() + 4 + medium.horizontalAdvance(row.statusWord);
    // Icon and word are placed by their own width, not the column's, so they stay at the right
    // edge when the cost is wider.
    const int sx = r.right() - wordWidth;
    p->drawPixmap(QRect(sx, sy, medium.height(), medium.height()),
                  IconProvider::pixmap(row.statusSymbol, medium.height(), status, dpr));
    p->setFont(f.captionMedium);
    p->setPen(status);
    p->drawText(QRect(sx + medium.height() + 4, sy, wordWidth, medium.height()), Qt::AlignLeft | Qt::AlignVCenter,
                row.statusWord);
    if (row.cost) {
        p->setFont(f.caption);
        p->setPen(muted);
        p->drawText(QRect(r.right() - statusWidth, sy + medium.height() + 2, statusWidth, caption.height()),
                    Qt::AlignRight | Qt::AlignVCenter, *row.cost);
    }

    // Paperclip.
    int textRight = r.right() - statusWidth - kSpacing;
    if (row.hasDocument) {
        // Takes option.rect rather than r: the helper subtracts the margin itself, and helpEvent
        // passes the same rectangle.
        const QRect clip = paperclipRect(option.rect, statusWidth, caption);
        p->drawPixmap(clip, IconProvider::pixmap(QStringLiteral("paperclip"), clip.height(), muted, dpr));
        textRight = clip.left() - kSpacing;
    }

    // Texts.
    const int x = r.left() + kSymbolColumn + kSpacing;
    // In a narrow row the status column can reach past the start of the texts, which would make
    // the width negative.
    const int width = std::max(0, textRight - x);
    const QFontMetrics headline(f.headline);
    // Must add up to the same lines and gaps as sizeHint, or the block no longer fits the row's
    // height.
    int lines = headline.height() + 2 + caption.height();
    if (row.instalment)
        lines += 2 + caption.height();
    int y = r.center().y() - lines / 2;
    p->setFont(f.headline);
    p->setPen(text);
    p->drawText(QRect(x, y, width, headline.height()), Qt::AlignLeft | Qt::AlignVCenter,
                viewstyle::elided(headline, row.title, Qt::ElideRight, width));
    y += headline.height() + 2;
    p->setFont(f.caption);
    p->setPen(muted);
    p->drawText(QRect(x, y, width, caption.height()), Qt::AlignLeft | Qt::AlignVCenter,
                viewstyle::elided(caption, row.detail, Qt::ElideRight, width));
    if (row.instalment) {
        y += caption.height() + 2;
        const int iconSize = QFontMetrics(f.caption2).height();
        p->drawPixmap(QRect(x, y + (caption.height() - iconSize) / 2, iconSize, iconSize),
                      IconProvider::pixmap(QStringLiteral("calendar.badge.clock"), iconSize, tint, dpr));
        p->setPen(tint);
        const int tx = x + iconSize + 6;
        p->drawText(QRect(tx, y, std::max(0, textRight - tx), caption.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    viewstyle::elided(caption, *row.instalment, Qt::ElideRight, std::max(0, textRight - tx)));
    }
    p->restore();
}

// Rebuilds the paperclip's rectangle from the same inputs as paint and shows the tip only inside
// it. Other events, and rows without a document, go to the base class.
bool ComplianceRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                      const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const auto *model = qobject_cast<const ComplianceListModel *>(index.model());
    const ComplianceRecord *record = model ? model->recordAt(index.row()) : nullptr;
    if (event && record && !record->isDeleted() && event->type() == QEvent::ToolTip) {
        const ComplianceRow row = ComplianceRow::of(*record);
        if (row.hasDocument) {
            const Fonts f(option.font);
            const QRect clip = paperclipRect(option.rect, statusColumnWidth(row, f), QFontMetrics(f.caption));
            if (clip.contains(event->pos())) {
                QToolTip::showText(event->globalPos(), QStringLiteral("Document attached"), view);
                return true;
            }
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace dulvo
