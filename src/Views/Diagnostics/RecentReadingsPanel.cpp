/*
 * Lists diagnostic readings as painted cards under a title that the owner sets. setReadings() and
 * toggle() change m_readings or m_showAll and then call refresh(), which gives the model either
 * the first ten readings or the full list. The delegate fetches a reading's pointer back from the
 * model and paints from it directly. Readings are not deleted here, so they must outlive their
 * stay in the panel. A double click or the context menu ends in a signal that carries the reading.
 */
#include "Views/Diagnostics/RecentReadingsPanel.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/IconProvider.h"
#include "Services/Diagnostics/DiagnosticsTab.h"
#include "Services/Diagnostics/DiagnosticsText.h"
#include "Services/Diagnostics/ObdDisplayValues.h"
#include "Views/Components/Lists/UnavailableView.h"
#include "Views/Style/DiagnosticsStyle.h"

#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace dulvo {

using namespace viewstyle;
using namespace panelparts;

namespace {

QString readingIcon(DiagnosticReadingKind k)
{
    // There is no default case, so a compiler that checks enum switches can point out a kind added
    // later; such a kind falls through to an empty icon name.
    switch (k) {
    case DiagnosticReadingKind::tirePressure: return QStringLiteral("circle.dotted");
    case DiagnosticReadingKind::acPressure: return QStringLiteral("snowflake");
    case DiagnosticReadingKind::lampCheck: return QStringLiteral("lightbulb.fill");
    case DiagnosticReadingKind::batteryVoltage: return QStringLiteral("battery.100percent");
    }
    return {};
}

// The accent of a reading row's symbol: the mode's fresh-reading colour.
QColor rowAccent(DiagnosticReadingKind k, const QPalette &pal)
{
    switch (k) {
    case DiagnosticReadingKind::tirePressure: return green();
    case DiagnosticReadingKind::acPressure: return blue();
    case DiagnosticReadingKind::batteryVoltage: return mint();
    case DiagnosticReadingKind::lampCheck: return pal.color(QPalette::Highlight);
    }
    return pal.color(QPalette::Highlight);
}

} // namespace

void ReadingListModel::setReadings(std::vector<DiagnosticReading *> readings)
{
    // The reset makes views drop their indexes before the row pointers behind them are replaced.
    beginResetModel();
    m_rows = std::move(readings);
    endResetModel();
}

DiagnosticReading *ReadingListModel::reading(const QModelIndex &index) const
{
    // Blank spots and rows past the end come back as nullptr, which the delegate, the double click
    // and the menu rely on.
    return index.isValid() && index.row() < int(m_rows.size()) ? m_rows[index.row()] : nullptr;
}

int ReadingListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ReadingListModel::data(const QModelIndex &index, int role) const
{
    const DiagnosticReading *r = reading(index);
    if (!r)
        return {};
    // Context and value in one string, because the painted card itself offers no text to assistive
    // technology.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return r->displayContext() + QStringLiteral(", ") + r->displayValue();
    // The card doesn't draw the notes itself, so the tooltip brings them up; a reading without
    // notes returns an empty QVariant and gets no tooltip.
    if (role == Qt::ToolTipRole)
        return r->notes().isEmpty() ? QVariant() : QVariant(r->notes());
    return {};
}

QSize ReadingRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const QFontMetrics fm(option.font);
    // Two text lines, 20 px for the padding above and below, and 6 px of slack that holds the 2 px
    // gap between the lines. A font height of 16 gives 20 + 32 + 6 = 58.
    return QSize(300, 20 + fm.height() * 2 + 6);
}

void ReadingRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast is unchecked: the view must use a ReadingListModel directly, and a proxy model in
    // between would break it.
    const auto *model = static_cast<const ReadingListModel *>(index.model());
    const DiagnosticReading *r = model->reading(index);
    if (!r)
        return;
    const QPalette &pal = option.palette;
    // Paired with restore() at the end, so this row's pen, font and render hint don't carry over
    // to the next. The early return for a missing reading comes before it and keeps the pair
    // balanced.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    paintCard(*p, card, pal);
    const QRectF inner = card.adjusted(10, 10, -10, -10);
    // The clock is read while painting, so a tint that depends on the reading's age moves on with
    // a repaint and not by itself.
    const QColor tint = tintColor(readingTint(r, Clock::now()), rowAccent(r->kind(), pal), pal);
    const int iconSize = 20;
    p->drawPixmap(QPointF(inner.left() + 4, inner.center().y() - iconSize / 2.0),
                  IconProvider::pixmap(readingIcon(r->kind()), iconSize, tint, p->device()->devicePixelRatioF()));
    const QFont valueFont = viewstyle::font(TextStyle::callout, QFont::Normal, option.font);
    const QString value = r->displayValue();
    // The value keeps its full measured width, and the title and facts get what remains: with 400
    // px inside and a 76 px value, 400 - 40 - 80 - 12 = 268. The 40 is the icon column.
    const qreal valueW = QFontMetricsF(valueFont).horizontalAdvance(value) + 4;
    const QRectF text(inner.left() + 28 + 12, inner.top(), inner.width() - 40 - valueW - 12, inner.height());
    const QFont titleFont = viewstyle::font(TextStyle::callout, QFont::DemiBold, option.font);
    const qreal titleH = QFontMetricsF(titleFont).height();
    p->setPen(primary(pal));
    drawFittedText(*p, QRectF(text.left(), text.top(), text.width(), titleH), r->displayContext(), titleFont, 1.0,
                   Qt::AlignLeft | Qt::AlignVCenter);
    p->setPen(secondary(pal));
    // The facts take the height left under the title and are aligned to its top, so spare height
    // gathers at the bottom of the card.
    drawFittedText(*p, QRectF(text.left(), text.top() + titleH + 2, text.width(), text.height() - titleH - 2),
                   readingFacts(*r).join(QStringLiteral("  -  ")), viewstyle::font(TextStyle::caption, QFont::Normal, option.font),
                   1.0, Qt::AlignLeft | Qt::AlignTop);
    p->setFont(valueFont);
    p->drawText(QRectF(inner.right() - valueW, inner.top(), valueW, inner.height()), Qt::AlignRight | Qt::AlignVCenter,
                value);
    p->restore();
}

RecentReadingsPanel::RecentReadingsPanel(QWidget *parent) : PanelFrame(parent)
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(14, 14, 14, 14);
    v->setSpacing(12);
    // The header is made without text; the label handed back through m_title is what setTitle()
    // fills later.
    v->addWidget(headerLabel(QStringLiteral("clock.arrow.circlepath"), QString(), this, &m_title));
    m_empty = new UnavailableView(QStringLiteral("No readings in this section"), QStringLiteral("tray"), this);
    m_empty->setMinimumHeight(520);
    v->addWidget(m_empty, 1);
    m_list = cardList(this);
    m_model = new ReadingListModel(this);
    m_list->setModel(m_model);
    // The list is the delegate's parent because a view doesn't own the delegate it is given.
    m_list->setItemDelegate(new ReadingRowDelegate(m_list));
    v->addWidget(m_list, 1);
    m_toggle = makeToggle(this);
    v->addWidget(m_toggle, 0, Qt::AlignHCenter);
    connect(m_toggle, &QPushButton::clicked, this, &RecentReadingsPanel::toggle);
    // The list has no selection, so editing starts from the double-clicked index itself.
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex &i) {
        if (DiagnosticReading *r = m_model->reading(i))
            emit editRequested(r);
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, &RecentReadingsPanel::showMenu);
    // Has to follow the creation of model, list and toggle, which it updates; with no readings yet
    // it shows the empty notice.
    refresh();
}

void RecentReadingsPanel::setTitle(const QString &title) { m_title->setText(title); }

void RecentReadingsPanel::setReadings(const std::vector<DiagnosticReading *> &readings)
{
    m_readings = readings;
    refresh();
}

int RecentReadingsPanel::visibleCount() const { return m_model->rowCount(); }
// Counts rows as shown, so a reading hidden by the collapsed list gives nullptr here.
DiagnosticReading *RecentReadingsPanel::readingAt(int row) const { return m_model->reading(m_model->index(row)); }

void RecentReadingsPanel::toggle()
{
    m_showAll = !m_showAll;
    refresh();
}

void RecentReadingsPanel::refresh()
{
    // Works on a copy, so collapsing loses nothing: 14 readings show as 10, and expanding brings
    // back the other 4. Which ones stay depends on the caller's order, as nothing is sorted here.
    std::vector<DiagnosticReading *> shown = m_readings;
    if (!m_showAll && shown.size() > std::size_t(recentLimit))
        shown.resize(recentLimit);
    m_model->setReadings(shown);
    const bool empty = m_readings.empty();
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
    // Compares the full count, so the toggle stays visible while expanded and disappears once 10
    // or fewer readings remain.
    m_toggle->setVisible(m_readings.size() > std::size_t(recentLimit));
    setToggle(m_toggle, m_showAll, QStringLiteral("See more readings"));
}

void RecentReadingsPanel::showMenu(const QPoint &pos)
{
    // `pos` is relative to the viewport, not the panel, hence the viewport's mapToGlobal() when
    // the menu opens.
    DiagnosticReading *r = m_model->reading(m_list->indexAt(pos));
    if (!r)
        return;
    QMenu menu(this);
    QAction *edit = menu.addAction(IconProvider::icon(QStringLiteral("pencil")), QStringLiteral("&Edit"));
    menu.addSeparator();
    QAction *del = menu.addAction(IconProvider::icon(QStringLiteral("trash"), red()), QStringLiteral("&Delete"));
    QAction *chosen = menu.exec(m_list->viewport()->mapToGlobal(pos));
    // A dismissed menu returns nullptr, which matches neither action, so no request goes out.
    if (chosen == edit)
        emit editRequested(r);
    else if (chosen == del)
        emit deleteRequested(r);
}

} // namespace dulvo
