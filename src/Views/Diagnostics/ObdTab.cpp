/*
 * Builds and paints the OBD tab: metric cards and a grid of ELM327 requests in one panel, the
 * session list in the other. The constructor, setSessions() and toggle() all end in refresh(),
 * which refills cards, badge, list model and toggle from m_sessions and m_showAll. The list model
 * keeps session pointers that the row delegate turns into painted cards, assessing a session
 * against the whole list and not just the rows on show. Nothing here deletes a session, so the
 * caller must keep the objects alive until other sessions are set. Clicks and the context menu
 * leave the tab as signals.
 */
#include "Views/Diagnostics/ObdTab.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/IconProvider.h"
#include "Services/Diagnostics/DiagnosticsTab.h"
#include "Services/Diagnostics/DiagnosticsText.h"
#include "Services/Diagnostics/ELM327.h"
#include "Services/Diagnostics/ObdDisplayValues.h"
#include "Views/Components/Lists/UnavailableView.h"
#include "Views/Diagnostics/AssessmentBadge.h"
#include "Views/Diagnostics/PanelFrame.h"
#include "Views/Style/DiagnosticsStyle.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace dulvo {

using namespace viewstyle;
using namespace panelparts;

void SessionListModel::setSessions(std::vector<OBDSession *> rows, std::vector<OBDSession *> related)
{
    // Both lists change inside one reset, so a view drops its old indexes and no row is painted
    // with a `related` list from an earlier call.
    beginResetModel();
    m_rows = std::move(rows);
    m_related = std::move(related);
    endResetModel();
}

OBDSession *SessionListModel::session(const QModelIndex &index) const
{
    // An invalid index, such as indexAt() gives for a blank spot, or a row past the end yields
    // nullptr; callers test for that instead of checking rows themselves.
    return index.isValid() && index.row() < int(m_rows.size()) ? m_rows[index.row()] : nullptr;
}

// A flat list: a valid parent is a row, and rows have no children.
int SessionListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant SessionListModel::data(const QModelIndex &index, int role) const
{
    const OBDSession *s = session(index);
    // The delegate paints from the session itself, so this title serves readers of the model such
    // as assistive technology.
    if (s && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
        return s->displayTitle();
    return {};
}

SessionRowDelegate::SessionRowDelegate(SessionListModel *model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

QSize SessionRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const OBDSession *s = m_model->session(index);
    const QFontMetrics fm(option.font);
    // Must use the same test as paint(), which draws its third line just when a VIN status exists.
    // The 20 is the 10 px padding above and below. With a font height of 16, three lines give 20 +
    // 48 + 12 = 80 and two give 20 + 32 + 8 = 60.
    const int lines = s && !s->vinMatchStatus().isEmpty() ? 3 : 2;
    return QSize(300, 20 + fm.height() * lines + 4 * lines);
}

void SessionRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const OBDSession *s = m_model->session(index);
    if (!s)
        return;
    const QPalette &pal = option.palette;
    // Worked out anew on each paint, so nothing cached can go stale, but the cost recurs with
    // every repaint of the row.
    const DiagnosticAssessment a = DiagnosticAssessmentEngine::assessOBD(*s, m_model->related());
    const QColor level = levelColor(a.level, pal);
    // The view uses one painter for its rows; without the matching restore() the pen, brush and
    // render hint set here would leak into the next row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a one-pixel outline on pixel centres, where antialiasing doesn't
    // smear it over two pixels.
    const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    paintCard(*p, card, pal);
    if (option.state & QStyle::State_MouseOver)
        paintCard(*p, card, pal), p->fillRect(card.adjusted(1, 1, -1, -1), withOpacity(pal.color(QPalette::Highlight), 0.05));
    const QRectF inner = card.adjusted(10, 10, -10, -10);

    const int iconSize = 22;
    const QPointF iconAt(inner.left() + 3, inner.center().y() - iconSize / 2.0);
    p->drawPixmap(iconAt, IconProvider::pixmap(QStringLiteral("cable.connector"), iconSize, pal.color(QPalette::Highlight),
                                               p->device()->devicePixelRatioF()));
    // The status dot sits on the icon's lower right corner: it starts 22 - 7 = 15 px in and is 9
    // px wide, so it reaches 2 px past the icon.
    const QRectF dot(iconAt.x() + iconSize - 7, iconAt.y() + iconSize - 7, 9, 9);
    p->setPen(Qt::NoPen);
    p->setBrush(level);
    p->drawEllipse(dot);
    // A thin ring in the base colour sets the dot off from the icon beneath it.
    p->setPen(QPen(pal.color(QPalette::Base), 1));
    p->setBrush(Qt::NoBrush);
    p->drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));

    const QStringList codes = obdDisplayDTCCodes(*s);
    const QFont codeFont = pixelFont(viewstyle::font(TextStyle::caption, QFont::Normal, option.font), QFontInfo(viewstyle::font(TextStyle::caption, QFont::Normal, option.font)).pixelSize(), QFont::Normal, true);
    const QString codeText = codes.join(QStringLiteral(", "));
    // The codes take their measured width plus 6 px, but at most 40% of the card, so a long list
    // can't squeeze out the title. With 400 px inside, a 200 px text gets 160 px, a 50 px text
    // gets 56. Without codes the column is 0.
    const qreal codeW = codes.isEmpty() ? 0 : std::min<qreal>(QFontMetricsF(codeFont).horizontalAdvance(codeText) + 6, inner.width() * 0.4);
    // The 40 is the icon column, 28 + 12, and the 8 is the gap before the codes. With 400 px
    // inside and codes 56 px wide, the text is left with 400 - 40 - 56 - 8 = 296.
    const QRectF text(inner.left() + 28 + 12, inner.top(), inner.width() - 40 - codeW - 8, inner.height());
    const QFont titleFont = viewstyle::font(TextStyle::callout, QFont::DemiBold, option.font);
    const QFont caption = viewstyle::font(TextStyle::caption, QFont::Normal, option.font);
    const QFont caption2 = viewstyle::font(TextStyle::caption2, QFont::Normal, option.font);
    qreal y = text.top();
    const qreal titleH = QFontMetricsF(titleFont).height();
    p->setPen(primary(pal));
    drawFittedText(*p, QRectF(text.left(), y, text.width(), titleH), s->displayTitle(), titleFont, 1.0,
                   Qt::AlignLeft | Qt::AlignVCenter);
    y += titleH + 2;
    const qreal capH = QFontMetricsF(caption).height();
    p->setPen(secondary(pal));
    drawFittedText(*p, QRectF(text.left(), y, text.width(), capH), obdSessionFacts(*s).join(QStringLiteral("  -  ")),
                   caption, 1.0, Qt::AlignLeft | Qt::AlignVCenter);
    y += capH + 2;
    // The assessment summary shares this line, so a session without a VIN status shows its level
    // just through the colour of the dot and the codes.
    if (!s->vinMatchStatus().isEmpty()) {
        const QString vin = vinStatusText(s->vinMatchStatus()) + QStringLiteral("  -  ");
        p->setFont(caption2);
        p->setPen(s->vinMatchStatus() == QLatin1String("mismatch") ? red() : secondary(pal));
        const qreal w = QFontMetricsF(caption2).horizontalAdvance(vin);
        const qreal h = QFontMetricsF(caption2).height();
        // The VIN part is measured first because the summary starts where it ends; the extra pixel
        // keeps rounding from clipping the last glyph.
        p->drawText(QRectF(text.left(), y, w + 1, h), Qt::AlignLeft | Qt::AlignVCenter, vin);
        p->setPen(level);
        drawFittedText(*p, QRectF(text.left() + w, y, text.width() - w, h), a.summary, caption2, 1.0,
                       Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (!codes.isEmpty()) {
        p->setPen(level);
        // Uses the full card height, so the codes are centred against all the text lines and not
        // aligned with the title.
        drawFittedText(*p, QRectF(inner.right() - codeW, inner.top(), codeW, inner.height()), codeText, codeFont, 1.0,
                       Qt::AlignRight | Qt::AlignVCenter);
    }
    p->restore();
}

// ---------------------------------------------------------------- OBD tab

MetricCard::MetricCard(QWidget *parent) : QWidget(parent)
{
    // Cards stretch sideways with the grid but keep the height of their size hint, so rows of
    // cards stay even.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(72);
}

void MetricCard::setContent(const QString &label, const QString &value)
{
    m_label = label;
    m_value = value;
    // The texts are painted, not held in labels, so assistive technology needs them as a name.
    // caption() reads m_label, which therefore has to be set before this line. The tooltip carries
    // the value in full.
    setAccessibleName(caption() + QLatin1Char(' ') + value);
    setToolTip(value);
    update();
}

void MetricCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintCard(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), palette());
    const QRectF inner = QRectF(rect()).adjusted(10, 10, -10, -10);
    const QFont cap = viewstyle::font(TextStyle::caption2, QFont::DemiBold, QWidget::font());
    const qreal capH = QFontMetricsF(cap).height();
    p.setPen(secondary(palette()));
    p.setFont(cap);
    p.drawText(QRectF(inner.left(), inner.top(), inner.width(), capH), Qt::AlignLeft | Qt::AlignVCenter, caption());
    p.setPen(primary(palette()));
    const QFont val = viewstyle::font(TextStyle::title3, QFont::DemiBold, QWidget::font());
    drawFittedText(p, QRectF(inner.left(), inner.top() + capH + 6, inner.width(), QFontMetricsF(val).height()), m_value,
                   val, 0.65, Qt::AlignLeft | Qt::AlignVCenter);
}

namespace {

// One request of the PID table: its text and label on a small card.
class PidCell : public QWidget {
public:
    PidCell(const QString &raw, const QString &label, QWidget *parent) : QWidget(parent), m_raw(raw), m_label(label)
    {
        setMinimumWidth(150);
        // One line of text plus 8 px above and below; paintEvent() centres both texts in that
        // height.
        setFixedHeight(QFontMetrics(font()).height() + 16);
        setToolTip(raw + QStringLiteral("  ") + label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Base));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        const QFont rawFont = viewstyle::font(TextStyle::caption, QFont::DemiBold, font());
        const qreal rawW = QFontMetricsF(rawFont).horizontalAdvance(m_raw);
        p.setFont(rawFont);
        p.setPen(primary(palette()));
        p.drawText(QRectF(8, 0, rawW + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_raw);
        p.setPen(secondary(palette()));
        // The 24 is three gaps of 8 px: left edge, between the texts, right edge. In a 150 px cell
        // with a 30 px request text, the label starts at 46 and is 96 wide, ending 8 px before the
        // edge.
        drawFittedText(p, QRectF(8 + rawW + 8, 0, width() - rawW - 24, height()), m_label,
                       viewstyle::font(TextStyle::caption, QFont::Normal, font()), 1.0, Qt::AlignLeft | Qt::AlignVCenter);
    }

private:
    QString m_raw, m_label;
};

} // namespace

ObdTab::ObdTab(QWidget *parent) : QWidget(parent)
{
    // A QBoxLayout and not a QHBoxLayout, since setStacked() turns its direction at run time.
    auto *row = m_row = new QBoxLayout(QBoxLayout::LeftToRight, this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);

    auto *left = new PanelFrame(this);
    left->setMinimumSize(520, 520);
    auto *lv = new QVBoxLayout(left);
    lv->setContentsMargins(14, 14, 14, 14);
    lv->setSpacing(14);
    auto *header = new QHBoxLayout;
    header->addWidget(headerLabel(QStringLiteral("cable.connector"), QStringLiteral("OBD"), left));
    header->addStretch();
    m_badge = new AssessmentBadge(left);
    header->addWidget(m_badge);
    auto *add = new QPushButton(IconProvider::icon(QStringLiteral("plus")), QStringLiteral("New Snapshot"), left);
    header->addWidget(add);
    connect(add, &QPushButton::clicked, this, &ObdTab::addRequested);
    lv->addLayout(header);
    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    // Twelve cards in rows of three: card 7 goes to row 2, column 1. They stay empty until
    // refresh() fills them in this same order from obdMetrics(), so the order of the metrics
    // decides the layout.
    for (int i = 0; i < 12; ++i) {
        auto *card = new MetricCard(left);
        m_cards.push_back(card);
        grid->addWidget(card, i / 3, i % 3);
    }
    lv->addLayout(grid);
    auto *pidTitle = new QLabel(QStringLiteral("ELM327 PID Set"), left);
    pidTitle->setFont(viewstyle::font(TextStyle::caption, QFont::DemiBold, left->font()));
    setTextColorOf(pidTitle);
    lv->addSpacing(4);
    lv->addWidget(pidTitle);
    auto *pids = new QGridLayout;
    pids->setSpacing(8);
    int i = 0;
    for (ELM327::PID pid : ELM327::allCases()) {
        pids->addWidget(new PidCell(ELM327::rawValue(pid), ELM327::label(pid), left), i / 3, i % 3);
        ++i;
    }
    lv->addLayout(pids);
    lv->addStretch();
    row->addWidget(left, 3);

    auto *right = m_sessionsPanel = new PanelFrame(this);
    right->setMinimumSize(360, 520);
    right->setMaximumWidth(520);
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(14, 14, 14, 14);
    rv->setSpacing(12);
    rv->addWidget(headerLabel(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("OBD Sessions"), right));
    // The empty notice and the list share the panel's middle; refresh() shows one and hides the
    // other.
    m_empty = new UnavailableView(QStringLiteral("No OBD sessions"), QStringLiteral("cable.connector"), right);
    m_empty->setMinimumHeight(520);
    rv->addWidget(m_empty, 1);
    m_list = cardList(right);
    m_model = new SessionListModel(this);
    m_list->setModel(m_model);
    // A view doesn't take ownership of its delegate, so the list is made its parent. The model is
    // passed in because the delegate needs the session pointers and the related list, which data()
    // doesn't offer.
    m_list->setItemDelegate(new SessionRowDelegate(m_model, m_list));
    rv->addWidget(m_list, 1);
    m_toggle = makeToggle(right);
    rv->addWidget(m_toggle, 0, Qt::AlignHCenter);
    row->addWidget(right, 2);

    connect(m_toggle, &QPushButton::clicked, this, &ObdTab::toggle);
    // cardList() turns selection off, so opening a session hangs on the click signal and not on a
    // selection change.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &idx) {
        if (OBDSession *s = m_model->session(idx))
            emit sessionSelected(s);
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The position is in viewport coordinates, which indexAt() expects and mapToGlobal() below
        // converts. A spot without a row gives no session and so no menu.
        OBDSession *s = m_model->session(m_list->indexAt(pos));
        if (!s)
            return;
        QMenu menu(this);
        QAction *del = menu.addAction(IconProvider::icon(QStringLiteral("trash"), red()), QStringLiteral("&Delete"));
        // exec() returns nullptr when the menu is dismissed, which doesn't equal `del`, so nothing
        // is emitted.
        if (menu.exec(m_list->viewport()->mapToGlobal(pos)) == del)
            emit deleteRequested(s);
    });
    // Comes last because refresh() touches the cards, badge, model, list and toggle made above; it
    // puts the tab in its empty state.
    refresh();
}

void ObdTab::setTextColorOf(QWidget *w)
{
    QPalette pal = w->palette();
    // WindowText is the role a QLabel draws its text with; changing a copy of the palette leaves
    // the other colours as they were.
    pal.setColor(QPalette::WindowText, secondary(pal));
    w->setPalette(pal);
}

void ObdTab::setStacked(bool stacked)
{
    m_row->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // Beside the figures the sessions are capped at 520 px; stacked, the cap is lifted so the
    // panel can fill the window's width.
    m_sessionsPanel->setMaximumWidth(stacked ? QWIDGETSIZE_MAX : 520);
}

void ObdTab::setSessions(const std::vector<OBDSession *> &sessions)
{
    m_sessions = sessions;
    refresh();
}

int ObdTab::visibleCount() const { return m_model->rowCount(); }
// A row outside the visible ones makes an invalid index and so returns nullptr; with the list
// collapsed, row 10 is already outside.
OBDSession *ObdTab::sessionAt(int row) const { return m_model->session(m_model->index(row)); }

void ObdTab::toggle()
{
    // The choice outlives setSessions(): an expanded list stays expanded when the sessions are
    // replaced.
    m_showAll = !m_showAll;
    refresh();
}

void ObdTab::refresh()
{
    // Relies on the newest-first order that setSessions() asks for; in another order the cards and
    // badge would describe the wrong session.
    const OBDSession *latest = m_sessions.empty() ? nullptr : m_sessions.front();
    const auto metrics = obdMetrics(latest);
    // Stops at the shorter of the two lists, so a differing number of metrics can't index past
    // either; cards left over would keep their earlier content.
    for (std::size_t i = 0; i < m_cards.size() && i < metrics.size(); ++i)
        m_cards[i]->setContent(metrics[i].label, metrics[i].value);
    m_badge->setVisible(latest != nullptr);
    if (latest)
        m_badge->setAssessment(DiagnosticAssessmentEngine::assessOBD(*latest, m_sessions));
    // Trims a copy, as m_sessions must stay complete for the assessments and for expanding again.
    // Since the newest come first, cutting the tail keeps the latest: of 23 sessions, 10 are
    // shown.
    std::vector<OBDSession *> shown = m_sessions;
    if (!m_showAll && shown.size() > std::size_t(recentLimit))
        shown.resize(recentLimit);
    m_model->setSessions(shown, m_sessions);
    m_empty->setVisible(m_sessions.empty());
    m_list->setVisible(!m_sessions.empty());
    // Judged by the total and not by the rows shown, so the toggle remains in the expanded list to
    // collapse it. Exactly 10 sessions need no toggle, 11 do.
    m_toggle->setVisible(m_sessions.size() > std::size_t(recentLimit));
    setToggle(m_toggle, m_showAll, QStringLiteral("See more sessions"));
}

} // namespace dulvo
