/*
 * Holds a flat list of header and record rows, announces it to item views, and paints and
 * hit-tests those rows. The row count the views see is m_told, not the size of m_entries: the
 * lookups and counts here stop at it, and it changes only between the begin and end calls of a Qt
 * model notification. A bulk replacement may leave rows untold for zero-delay timers to hand out,
 * while diffed and single-row changes tell the remainder first. The delegate reaches its entry
 * through the index's model, and painting, clicks and tool tips share one geometry function, so
 * they agree on where a button is.
 */
#include "Views/Components/Lists/SectionedList.h"

#include "Platform/IconProvider.h"
#include "Views/Style/Style.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace dulvo {

namespace {

// Rows told to the views per event in a long list: the views' own tables of
// them grow by this much at a time.
constexpr std::size_t kStepRows = 100000;

} // namespace

// Replaces everything under a model reset, so the views discard what they knew of the old rows.
// Stepping starts only above two steps' worth: 200000 rows are told at once, whereas 250000 are
// told as 100000 in the reset, then up to 200000 and 250000 in later events.
void SectionedListModel::setEntries(std::vector<Entry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    // A timer queued for the previous list holds the old number and so does nothing. Without the
    // increment it would tell rows of the new list and start a second chain of steps beside the
    // one queued below.
    ++m_generation;
    m_told = m_inSteps && m_entries.size() > 2 * kStepRows ? kStepRows : m_entries.size();
    endResetModel();
    tellNextStepLater();
}

// The model is the timer's context object, so destroying the model cancels a pending step. The
// generation is captured by value, to be compared with the member's value when the timer fires.
void SectionedListModel::tellNextStepLater()
{
    if (m_told < m_entries.size())
        QTimer::singleShot(0, this, [this, generation = m_generation] {
            if (generation == m_generation)
                tellNextStep();
        });
}

// Announces the next stretch as inserted rows and queues another step, until m_told reaches the
// end of m_entries. The entries are already in place; only the count the views see grows.
void SectionedListModel::tellNextStep()
{
    if (m_told >= m_entries.size())
        return;
    const std::size_t to = std::min(m_entries.size(), m_told + kStepRows);
    // Qt takes an inclusive last row, hence the minus one: with 200000 of 250000 rows told, this
    // announces rows 200000 to 249999.
    beginInsertRows(QModelIndex(), int(m_told), int(to) - 1);
    m_told = to;
    endInsertRows();
    tellNextStepLater();
}

// Announces the whole remainder as one insertion. Changes by row number call this first, because
// they address m_entries directly and the views must already know those rows.
void SectionedListModel::tellAll()
{
    if (m_told >= m_entries.size())
        return;
    // Drops the step still queued, since nothing is left for it to tell.
    ++m_generation;
    beginInsertRows(QModelIndex(), int(m_told), int(m_entries.size()) - 1);
    m_told = m_entries.size();
    endInsertRows();
}

// Finds the one stretch in which the old and new lists differ by trimming their common start and
// end, then picks the smallest notification that describes it. If nothing differs, no branch runs
// and the held rows stay; only the `changed` records are then announced.
void SectionedListModel::changeEntries(std::vector<Entry> entries, const std::vector<const Record *> &changed)
{
    tellAll();
    // Compares the record's address, not its values, so an edited record at the same place counts
    // as the same row. That is why callers pass edited records separately in `changed`.
    const auto same = [](const Entry &a, const Entry &b) {
        return a.header == b.header && a.record == b.record && a.section == b.section && a.title == b.title
            && a.symbol == b.symbol;
    };
    const std::size_t n = m_entries.size(), m = entries.size();
    std::size_t head = 0;
    while (head < n && head < m && same(m_entries[head], entries[head]))
        ++head;
    // The tail may not reach back into the head, or repeated rows would be counted twice. From A B
    // C to A B B C the head is 2 and the tail stops at 1, giving one row inserted at 2; unbounded,
    // the tail would be 2 and oldEnd would fall below head.
    std::size_t tail = 0;
    while (tail < n - head && tail < m - head && same(m_entries[n - 1 - tail], entries[m - 1 - tail]))
        ++tail;
    // The rows [head, oldEnd) held are the rows [head, newEnd) given.
    const std::size_t oldEnd = n - tail, newEnd = m - tail;
    const std::size_t went = oldEnd - head, came = newEnd - head;
    const auto equalRange = [&](std::size_t oldFrom, std::size_t newFrom, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k)
            if (!same(m_entries[oldFrom + k], entries[newFrom + k]))
                return false;
        return true;
    };
    // Past this size a reset replaces the row-by-row notices: with 1000 old rows, when the rows
    // gone and come add up to more than 500; for short lists, more than 64. The early return also
    // skips the dataChanged loop, as a reset makes views read every row anew.
    if (went + came > std::max<std::size_t>(64, n / 2)) {
        setEntries(std::move(entries));
        return;
    }
    if (went == 0 && came > 0) {
        beginInsertRows(QModelIndex(), int(head), int(newEnd) - 1);
        m_entries = std::move(entries);
        m_told = m_entries.size();
        endInsertRows();
    } else if (came == 0 && went > 0) {
        beginRemoveRows(QModelIndex(), int(head), int(oldEnd) - 1);
        m_entries = std::move(entries);
        m_told = m_entries.size();
        endRemoveRows();
    } else if (went == came && went > 1 && equalRange(head + 1, head, went - 1)) {
        // One row moved down, past the others of the stretch.
        beginMoveRows(QModelIndex(), int(head), int(head), QModelIndex(), int(oldEnd));
        // Both stretches are equally long, so m_told already fits the new list.
        m_entries = std::move(entries);
        endMoveRows();
    } else if (went == came && went > 1 && equalRange(head, head + 1, went - 1)) {
        // One row moved up.
        beginMoveRows(QModelIndex(), int(oldEnd) - 1, int(oldEnd) - 1, QModelIndex(), int(head));
        m_entries = std::move(entries);
        endMoveRows();
    } else if (went > 0) {
        // Reached when rows both went and came, as for A B C becoming A X C: row 1 is removed,
        // then row 1 is inserted. The old stretch is really erased in between, because views may
        // query the model after endRemoveRows() and must find rows that match the count.
        beginRemoveRows(QModelIndex(), int(head), int(oldEnd) - 1);
        m_entries.erase(m_entries.begin() + std::ptrdiff_t(head), m_entries.begin() + std::ptrdiff_t(oldEnd));
        m_told = m_entries.size();
        endRemoveRows();
        beginInsertRows(QModelIndex(), int(head), int(newEnd) - 1);
        m_entries = std::move(entries);
        m_told = m_entries.size();
        endInsertRows();
    }
    // Runs after the rows have settled, so the numbers are those of the new list. A record that is
    // not listed gives -1 and is skipped. Each lookup scans from the top, so the cost grows with
    // the length of `changed` times the rows.
    for (const Record *record : changed)
        if (const int row = rowOf(record); row >= 0)
            emit dataChanged(index(row), index(row));
}

// `row` must lie between 0 and the number of rows held, the latter appending; it is not checked
// here.
void SectionedListModel::insertEntry(int row, Entry entry)
{
    tellAll();
    beginInsertRows(QModelIndex(), row, row);
    m_entries.insert(m_entries.begin() + row, std::move(entry));
    m_told = m_entries.size();
    endInsertRows();
}

// `row` must be an existing row. Removing a section's last record leaves its header in place.
void SectionedListModel::removeEntry(int row)
{
    tellAll();
    beginRemoveRows(QModelIndex(), row, row);
    m_entries.erase(m_entries.begin() + row);
    m_told = m_entries.size();
    endRemoveRows();
}

// Gives null for a negative row, as an invalid index has, and for a row held but not yet told. The
// pointer goes into the vector, so it must not be kept across a change of the list.
const SectionedListModel::Entry *SectionedListModel::entryAt(int row) const
{
    return row >= 0 && std::size_t(row) < m_told ? &m_entries[std::size_t(row)] : nullptr;
}

Record *SectionedListModel::recordAt(int row) const
{
    const Entry *e = entryAt(row);
    return e && !e->header ? e->record : nullptr;
}

// Scans from the top and returns the first match; a record in the untold part gives -1.
int SectionedListModel::rowOf(const Record *record) const
{
    for (std::size_t i = 0; i < m_told; ++i)
        if (!m_entries[i].header && m_entries[i].record == record)
            return int(i);
    return -1;
}

int SectionedListModel::recordCount() const
{
    int n = 0;
    for (std::size_t i = 0; i < m_told; ++i)
        n += m_entries[i].header ? 0 : 1;
    return n;
}

QStringList SectionedListModel::sectionTitles() const
{
    QStringList out;
    for (std::size_t i = 0; i < m_told; ++i)
        if (m_entries[i].header)
            out << m_entries[i].title;
    return out;
}

// A flat list: a valid parent is a row, and rows have no children.
int SectionedListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_told);
}

// Record rows give no text, since the delegate draws them from the record itself; only HeaderRole
// answers for them.
QVariant SectionedListModel::data(const QModelIndex &index, int role) const
{
    const Entry *e = entryAt(index.row());
    if (!e)
        return {};
    switch (role) {
    case HeaderRole:
        return e->header;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return e->header ? e->title : QVariant();
    default:
        return {};
    }
}

// Without flags a header can be neither selected nor made current by the user, so keyboard
// movement passes over it.
Qt::ItemFlags SectionedListModel::flags(const QModelIndex &index) const
{
    const Entry *e = entryAt(index.row());
    if (!e || e->header)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

namespace rowpaint {

void paintBackground(QPainter *painter, const QStyleOptionViewItem &option)
{
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);
}

RowInk rowInk(const QStyleOptionViewItem &option)
{
    RowInk ink;
    ink.selected = option.state & QStyle::State_Selected;
    // Readable on the row's fill, selected or not.
    const viewstyle::RowColors colours = viewstyle::rowColors(option.palette, ink.selected);
    ink.primary = colours.primary;
    ink.secondary = colours.secondary;
    return ink;
}

// rect.bottom() is the last pixel row inside the item, so the line stays within its own row.
void paintHairline(QPainter *painter, const QStyleOptionViewItem &option, int left, int rightInset)
{
    if (option.state & QStyle::State_Selected)
        return;
    QColor line = option.palette.color(QPalette::Text);
    line.setAlphaF(0.08);
    painter->setPen(line);
    const int y = option.rect.bottom();
    painter->drawLine(left, y, option.rect.right() - rightInset, y);
}

RowAction editAction(int editId)
{
    return {QStringLiteral("pencil"), viewstyle::blue(), QStringLiteral("Edit"), true, editId};
}

RowAction deleteAction(int deleteId)
{
    return {QStringLiteral("trash"), viewstyle::red(), QStringLiteral("Delete"), true, deleteId};
}

std::vector<RowAction> finishEditDelete(bool finished, const QString &finishTip, int finishId, int editId,
                                        int deleteId)
{
    std::vector<RowAction> actions;
    if (!finished)
        actions.push_back({QStringLiteral("checkmark.circle"), viewstyle::green(), finishTip, true, finishId});
    actions.push_back(editAction(editId));
    actions.push_back(deleteAction(deleteId));
    return actions;
}

// Places boxes from the right while keeping the list's order from the left. For a row spanning x 0
// to 399 with two buttons, the last box covers 366 to 387 and the first 340 to 361.
std::vector<QRect> actionRects(const QRect &row, std::size_t count)
{
    std::vector<QRect> out(count);
    int right = row.right() - 12;
    // Tests before decrementing, so the unsigned index ends cleanly at 0 and a count of 0 runs no
    // turn.
    for (std::size_t i = count; i-- > 0;) {
        out[i] = QRect(right - actionSide + 1, row.center().y() - actionSide / 2, actionSide, actionSide);
        right -= actionSide + actionSpacing;
    }
    return out;
}

// The gaps between boxes belong to no button and give -1.
int actionAt(const QRect &row, std::size_t count, const QPoint &pos)
{
    const std::vector<QRect> rects = actionRects(row, count);
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (rects[i].contains(pos))
            return int(i);
    return -1;
}

void paintActions(QPainter *painter, const QRect &row, const std::vector<RowAction> &actions, qreal dpr)
{
    const std::vector<QRect> rects = actionRects(row, actions.size());
    for (std::size_t i = 0; i < actions.size(); ++i) {
        QColor c = actions[i].color;
        if (!actions[i].enabled)
            c.setAlphaF(0.35);
        const QPixmap pm = IconProvider::pixmap(actions[i].symbol, 16, c, dpr);
        const QRect box = rects[i];
        // A 16-pixel icon in a 22-pixel box: for a box from 366 to 387 the centre is 376, so the
        // icon covers 369 to 384, with three pixels free on either side.
        painter->drawPixmap(QRect(box.center().x() - 7, box.center().y() - 7, 16, 16), pm);
    }
}

void paintHeader(QPainter *painter, const QRect &rect, const QString &symbol, const QString &title,
                 const QPalette &palette, const QFont &base, qreal dpr)
{
    // Header rows are not enabled items; their palette would be the disabled one.
    QPalette active = palette;
    active.setCurrentColorGroup(QPalette::Active);
    const QColor muted = viewstyle::secondary(active);
    const QRect inner = rect.adjusted(14, 6, -14, -2);
    painter->drawPixmap(QRect(inner.left(), inner.center().y() - 7, 14, 14),
                        IconProvider::pixmap(symbol, 14, muted, dpr));
    QFont f = viewstyle::font(viewstyle::TextStyle::subheadline, QFont::DemiBold, base);
    painter->setFont(f);
    painter->setPen(muted);
    painter->drawText(inner.adjusted(20, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
}

// Works inward from the buttons. With a row from x 0 to 399, two buttons and a figures width of
// 80, the buttons start at 340, the figures cover 244 to 323 and the text 58 to 231. Without
// buttons the figures move right to the row's margin.
RowLayout rowLayout(const QRect &row, std::size_t actionCount, int figuresWidth)
{
    const QRect r = row.adjusted(14, 4, -8, -4);
    const std::vector<QRect> buttons = actionRects(row, actionCount);
    const int buttonsLeft = buttons.empty() ? row.right() - 12 : buttons.front().left();
    const int figuresRight = buttonsLeft - 8 - 8;
    RowLayout l;
    l.symbol = QRect(r.left() + 4, r.center().y() - 11, 22, 22);
    l.figures = QRect(figuresRight - figuresWidth, r.top(), figuresWidth, r.height());
    l.text = QRect(r.left() + 44, r.top(), l.figures.left() - 12 - (r.left() + 44), r.height());
    return l;
}

void paintSymbol(QPainter *painter, const QRect &box, const QString &symbol, const QStyleOptionViewItem &option,
                 qreal dpr)
{
    const bool selected = option.state & QStyle::State_Selected;
    const QColor colour = viewstyle::rowColors(option.palette, selected).accent;
    painter->drawPixmap(box, IconProvider::pixmap(symbol, box.width(), colour, dpr));
}

QSize pillSize(const QString &text, const QFont &font)
{
    const QFontMetrics fm(font);
    return QSize(fm.horizontalAdvance(text) + 12, fm.height() + 2);
}

// Only a copy of the colour gets the fill's alpha, so the text stays at full strength. The
// painter's font, pen and brush are left changed, so callers set their own afterwards.
int paintPill(QPainter *painter, const QPoint &topLeft, const QString &text, const QColor &color, qreal fillAlpha,
              const QFont &font)
{
    const QSize size = pillSize(text, font);
    const QRect pill(topLeft, size);
    QColor fill = color;
    fill.setAlphaF(fillAlpha);
    painter->setFont(font);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(pill, size.height() / 2.0, size.height() / 2.0);
    painter->setPen(color);
    painter->drawText(pill, Qt::AlignCenter, text);
    return size.width();
}

// The title sits directly above the middle of the column and the caption two pixels below it. `x`
// runs along the title line past the mark, the title and the badge's gap.
void paintTitleLines(QPainter *painter, const QRect &text, const TitleLines &lines, const QPalette &palette,
                     const QFont &base, qreal dpr)
{
    const QFont headline = viewstyle::font(viewstyle::TextStyle::headline, QFont::DemiBold, base);
    const QFont caption = viewstyle::font(viewstyle::TextStyle::caption, QFont::Normal, base);
    const QFont badge = viewstyle::font(viewstyle::TextStyle::caption2, QFont::DemiBold, base);
    const QFontMetrics headlineMetrics(headline);
    const int lineH = headlineMetrics.height();
    const int nameTop = text.center().y() - lineH;
    int x = text.left();
    if (!lines.markSymbol.isEmpty()) {
        painter->drawPixmap(QRect(x, nameTop + (lineH - 12) / 2, 12, 12),
                            IconProvider::pixmap(lines.markSymbol, 12, lines.markColor, dpr));
        x += 12 + 6;
    }
    // Includes the gap before the badge. In a column from 58 to 231 with a 40-pixel badge, the
    // title gets at most 127 pixels, and the badge then starts at 191 and ends at 230.
    const int badgeWidth = lines.badge.isEmpty() ? 0 : pillSize(lines.badge, badge).width() + 6;
    painter->setFont(headline);
    painter->setPen(palette.color(QPalette::Text));
    const QString title =
        viewstyle::elided(headlineMetrics, lines.title, Qt::ElideRight, std::max(0, text.right() - x - badgeWidth));
    painter->drawText(QRect(x, nameTop, text.right() - x, lineH), Qt::AlignLeft | Qt::AlignBottom, title);
    x += headlineMetrics.horizontalAdvance(title) + 6;
    if (!lines.badge.isEmpty())
        paintPill(painter, QPoint(x, nameTop + (lineH - pillSize(lines.badge, badge).height()) / 2 + 1), lines.badge,
                  lines.badgeColor, 0.15, badge);
    const QFontMetrics captionMetrics(caption);
    painter->setFont(caption);
    painter->setPen(viewstyle::secondary(palette));
    painter->drawText(QRect(text.left(), text.center().y() + 2, text.width(), captionMetrics.height()),
                      Qt::AlignLeft | Qt::AlignTop, viewstyle::elided(captionMetrics, lines.caption, Qt::ElideRight, text.width()));
}

void setPriorityMark(TitleLines &lines, PriorityMark mark)
{
    lines.markSymbol = mark == PriorityMark::urgent ? QStringLiteral("exclamationmark.2")
                     : mark == PriorityMark::high   ? QStringLiteral("chevron.up")
                                                    : QString();
    // With no mark the colour is still orange, but paintTitleLines() ignores it because the symbol
    // is empty.
    lines.markColor = mark == PriorityMark::urgent ? viewstyle::red() : viewstyle::orange();
}

void paintFigures(QPainter *painter, const QRect &rect, const std::vector<FigureLine> &lines)
{
    auto heightOf = [](const FigureLine &line) {
        return line.pill ? pillSize(line.text, line.font).height() : QFontMetrics(line.font).height();
    };
    int total = 0;
    for (const FigureLine &line : lines)
        total += heightOf(line);
    if (!lines.empty())
        total += 2 * int(lines.size() - 1);
    int y = rect.center().y() - total / 2;
    for (const FigureLine &line : lines) {
        const int h = heightOf(line);
        if (line.pill) {
            const QSize size = pillSize(line.text, line.font);
            paintPill(painter, QPoint(rect.right() - size.width() + 1, y), line.text, line.color, 0.12, line.font);
        } else {
            painter->setFont(line.font);
            painter->setPen(line.color);
            painter->drawText(QRect(rect.left(), y, rect.width(), h), Qt::AlignRight | Qt::AlignVCenter, line.text);
        }
        y += h + 2;
    }
}

} // namespace rowpaint

// ---- Delegate ----------------------------------------------------------------------

namespace {

// Null when the index comes from another kind of model, such as a proxy; such a row is then not
// painted and has no buttons.
const SectionedListModel::Entry *entryOf(const QModelIndex &index)
{
    const auto *model = qobject_cast<const SectionedListModel *>(index.model());
    return model ? model->entryAt(index.row()) : nullptr;
}

Record *recordOf(const QModelIndex &index)
{
    const SectionedListModel::Entry *e = entryOf(index);
    return e && !e->header ? e->record : nullptr;
}

} // namespace

SectionedRowDelegate::SectionedRowDelegate(int rowHeight, QObject *parent)
    : QStyledItemDelegate(parent), m_rowHeight(rowHeight)
{
}

// Background first, then the subclass's content, then the buttons on top. The button list is built
// once, so the subclass lays out its row for the same buttons that are drawn. A record row must
// carry a live record, since it is dereferenced here.
void SectionedRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &opt, const QModelIndex &index) const
{
    const SectionedListModel::Entry *entry = entryOf(index);
    if (!entry)
        return;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (entry->header) {
        rowpaint::paintHeader(painter, opt.rect, entry->symbol, entry->title, opt.palette, opt.font, dpr);
        painter->restore();
        return;
    }
    QStyleOptionViewItem option = opt;
    initStyleOption(&option, index);
    // The style would otherwise draw item text itself; the subclass draws all of it.
    option.text.clear();
    rowpaint::paintBackground(painter, option);
    const std::vector<RowAction> actions = actionsFor(*entry->record, option.palette);
    paintRecord(painter, option, *entry->record, actions, dpr);
    rowpaint::paintActions(painter, option.rect, actions, dpr);
    painter->restore();
}

QSize SectionedRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const SectionedListModel::Entry *entry = entryOf(index);
    return QSize(300, entry && entry->header ? rowpaint::headerHeight : m_rowHeight);
}

// Rebuilds the buttons from the record's present state instead of remembering the painted ones.
// Returning false for a release outside them leaves the event unhandled here.
bool SectionedRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    Record *record = recordOf(index);
    if (!record)
        return false;
    const std::vector<RowAction> actions = actionsFor(*record, option.palette);
    const int hit =
        rowpaint::actionAt(option.rect, actions.size(), static_cast<QMouseEvent *>(event)->position().toPoint());
    if (hit < 0)
        return false;
    if (actions[std::size_t(hit)].enabled)
        emit actionTriggered(record, actions[std::size_t(hit)].id);
    return true;
}

// Tool tips show for disabled buttons too. Each path returns true, so the view treats the request
// as handled, and a tip left from a button is hidden once the pointer rests elsewhere.
bool SectionedRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    if (const Record *record = recordOf(index)) {
        const std::vector<RowAction> actions = actionsFor(*record, option.palette);
        const int hit = rowpaint::actionAt(option.rect, actions.size(), event->pos());
        if (hit >= 0) {
            QToolTip::showText(event->globalPos(), actions[std::size_t(hit)].toolTip, view);
            return true;
        }
    }
    QToolTip::hideText();
    return true;
}

} // namespace dulvo
