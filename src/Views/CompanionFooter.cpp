/*
 * Shows a one-line sync status with, when there is one, a question widget above it.
 * companionFooterState() turns the sync status into text, icon and visibility without touching any
 * widget; setState() stores that result and refresh() draws it to fit the current width. Resizing
 * and palette or style changes run refresh() again from the stored state. The footer as a whole is
 * visible while either the status line or a question is.
 */
#include "Views/CompanionFooter.h"

#include "Views/Style/Style.h"
#include "Platform/IconProvider.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace dulvo {

// A discovery problem counts only in the visibleNearby state and then decides everything.
// Otherwise text and icon are chosen separately: importFailed with an empty reason and a summary
// at hand shows the summary beside the warning triangle.
CompanionFooterState companionFooterState(const CompanionSyncStatus &status, const QString &lastImportSummary,
                                          const QString &discoveryProblem)
{
    using State = CompanionSyncState;
    CompanionFooterState s;
    if (status.state == State::visibleNearby && !discoveryProblem.isEmpty()) {
        s.visible = true;
        s.text = discoveryProblem;
        s.icon = QStringLiteral("exclamationmark.triangle");
        return s;
    }
    s.waiting = status.state == State::waiting || status.state == State::stillWaiting;
    const bool failed =
        status.state == State::importFailed || status.state == State::syncFailed || status.state == State::requestFailed;
    // A refusal or a failed send that gives its reason shows it rather than
    // what arrived.
    const bool failedWithReason = failed && !status.reason.isEmpty();
    if (s.waiting || failedWithReason || lastImportSummary.isEmpty())
        s.text = CompanionStatus::text(status);
    else
        s.text = lastImportSummary;
    // Text and icon are filled in even when the line stays hidden.
    s.visible = status.state != State::ready && status.state != State::visibleNearby;
    if (s.waiting)
        s.icon = QStringLiteral("clock");
    else if (failed)
        s.icon = QStringLiteral("exclamationmark.triangle");
    else if (status.state == State::received)
        s.icon = QStringLiteral("checkmark.circle");
    else
        s.icon = QStringLiteral("arrow.triangle.2.circlepath");
    return s;
}

CompanionFooter::CompanionFooter(QWidget *parent)
    : QWidget(parent), m_statusLine(new QWidget(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The question, when one waits, goes above the status line, at index 0.
    column->addWidget(m_statusLine);
    m_icon = new QLabel(m_statusLine);
    m_text = new QLabel(m_statusLine);
    auto *row = new QHBoxLayout(m_statusLine);
    // Kept because refresh() needs the row's margins and spacing to work out the room for the
    // text.
    m_row = row;
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(8);
    m_icon->setFixedWidth(16);
    m_icon->setAlignment(Qt::AlignCenter);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setForegroundRole(QPalette::PlaceholderText);
    QFont caption = m_text->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_text->setFont(caption);
    m_text->setMinimumWidth(0);
    // With its size hint ignored, a long message cannot force the window wider; refresh() shortens
    // the text to the width it gets.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_icon);
    row->addWidget(m_text, 1);
    setAutoFillBackground(false);
    setVisible(false);
}

void CompanionFooter::setState(const CompanionFooterState &state)
{
    m_state = state;
    // The tooltip keeps the full text, as the line itself may be shortened.
    m_statusLine->setToolTip(state.text);
    updateVisibility();
    refresh();
}

// Null removes the current question. Passing the one already shown does nothing; otherwise it
// would be deleted and then inserted again.
void CompanionFooter::setQuestion(QWidget *question)
{
    if (m_question == question)
        return;
    if (m_question) {
        m_question->hide();
        // Taking away the parent removes the widget from the column at once. The deletion waits
        // for the event loop, so this may be called from one of the question's own signals.
        m_question->setParent(nullptr);
        m_question->deleteLater();
    }
    m_question = question;
    if (question) {
        auto *column = static_cast<QVBoxLayout *>(layout());
        column->insertWidget(0, question);
        question->show();
    }
    updateVisibility();
}

void CompanionFooter::updateVisibility()
{
    m_statusLine->setVisible(m_state.visible);
    setVisible(m_state.visible || m_question);
}

QString CompanionFooter::displayedText() const { return m_text->text(); }

void CompanionFooter::refresh()
{
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    m_icon->setPixmap(IconProvider::pixmap(m_state.icon, 14, secondary, devicePixelRatioF()));
    // One line, shortened in the middle when it does not fit.
    const QMargins m = m_row->contentsMargins();
    // In a footer 400 wide, margins of 16 on each side, the icon's 16 and the spacing of 8 leave
    // 344 for the text. Before there is any room, the full text is set.
    const int width = this->width() - m.left() - m.right() - m_icon->width() - m_row->spacing();
    m_text->setText(width > 0 ? viewstyle::elided(m_text->fontMetrics(), m_state.text, Qt::ElideMiddle, width)
                              : m_state.text);
}

void CompanionFooter::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refresh();
}

void CompanionFooter::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The icon is a pixmap with its colour drawn in, so it has to be made again when the palette
    // changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refresh();
}

void CompanionFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Bar background with a hairline along the top.
    p.fillRect(rect(), palette().color(QPalette::Window).darker(103));
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.08f);
    p.fillRect(QRect(0, 0, width(), 1), line);
}

} // namespace dulvo
