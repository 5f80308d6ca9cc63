#include "Views/Components/Sheets/Sheet.h"

#include "Views/Components/Fields/CheckedLineEdit.h"
#include "Views/Components/Fields/SegmentedEdit.h"
#include "Views/Components/Sheets/Alert.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLayout>
#include <QMargins>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace dulvo {

namespace {

// A field the user types into.
bool takesText(const QWidget *w)
{
    if (qobject_cast<const SegmentedEdit *>(w)) // read-only to Qt: typing goes through its parts
        return true;
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(w))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    return qobject_cast<const QAbstractSpinBox *>(w) != nullptr;
}

} // namespace

Sheet::Sheet(QWidget *parent) : QDialog(parent) {}

bool Sheet::hasChanges() const
{
    if (m_hasChanges && m_hasChanges())
        return true;
    const QList<CheckedLineEdit *> fields = findChildren<CheckedLineEdit *>();
    return std::any_of(fields.begin(), fields.end(), [](const CheckedLineEdit *f) { return !f->isAcceptable(); });
}

void Sheet::reject()
{
    if (!isVisible() || !hasChanges()) {
        QDialog::reject();
        return;
    }
    askToDiscard();
}

void Sheet::askToDiscard()
{
    if (m_question) {
        m_question->raise();
        m_question->activateWindow();
        return;
    }
    m_question = ask(this,
                     {.icon = QMessageBox::Warning,
                      .title = tr("Discard changes?"),
                      .headline = tr("Discard changes?"),
                      .confirm = tr("&Discard"),
                      .confirmRole = QMessageBox::DestructiveRole,
                      .cancel = tr("Keep Editing")},
                     [this](bool discard) {
                         if (discard)
                             QDialog::reject();
                     });
}

void Sheet::setVisible(bool visible)
{
    const bool wasVisible = isVisible();
    if (visible && !wasVisible) {
        QWidget *focus = QApplication::focusWidget();
        m_focusBefore = focus && focus->window() != this ? focus : nullptr;
    }
    if (visible && !m_placed) {
        m_placed = true;
        fitToScreen();
        focusFirstField();
    }
    QDialog::setVisible(visible);
    if (!visible && wasVisible)
        restoreFocus();
}

namespace {

// The window of `target` takes the keyboard focus and `target` the focus
// in it (a window given as the target keeps its own focus widget), unless a modal window other than that one is open (it keeps it).
bool refocus(QWidget *target)
{
    QWidget *window = target->window();
    const QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != window)
        return false;
    window->activateWindow();
    if (target != window)
        target->setFocus(Qt::ActiveWindowFocusReason);
    else if (!window->focusWidget())
        window->setFocus(Qt::ActiveWindowFocusReason);
    return true;
}

} // namespace

void Sheet::restoreFocus()
{
    QWidget *target = m_focusBefore;
    if (!target || !target->isVisible() || !target->isEnabled())
        target = parentWidget() ? parentWidget()->window() : nullptr;
    m_focusBefore = nullptr;
    if (!target || !target->isVisible() || !refocus(target))
        return;
    // A window manager may still hand the focus to the window that just
    // went (the question's, the sheet's), which leaves it with none: the
    // first such loss in the moments after is given back once. The
    // connection lives with the target, as the sheet may be deleted now.
    auto *watch = new QObject(target);
    QTimer::singleShot(1000, watch, [watch] { delete watch; });
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, watch,
                     [watch, target = QPointer<QWidget>(target)](QWindow *now) {
                         if (now)
                             return;
                         watch->deleteLater();
                         if (target && target->isVisible())
                             refocus(target);
                     });
}

namespace {

QMargins framing(const QWidget *window)
{
    const QRect inner = window->geometry(), outer = window->frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

// The frame the window manager draws around a window, known once a window is
// shown: that of `window`, else of any shown framed window (the sheet's own
// will be alike).
QMargins frameOf(const QWidget *window)
{
    if (window && window->isVisible())
        return framing(window);
    for (const QWidget *shown : QApplication::topLevelWidgets())
        if (shown->isVisible() && !framing(shown).isNull())
            return framing(shown);
    return QMargins();
}

const QScreen *screenOf(const QWidget *window)
{
    return window ? window->screen() : QGuiApplication::primaryScreen();
}

} // namespace

QSize Sheet::room(const QWidget *over)
{
    const QWidget *window = over ? over->window() : nullptr;
    const QScreen *screen = screenOf(window);
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QMargins frame = frameOf(window);
    return screen->availableGeometry().size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
}

void Sheet::fitToScreen()
{
    ensurePolished();
    if (layout())
        layout()->activate();
    const QWidget *over = parentWidget() ? parentWidget()->window() : nullptr;
    QSize size = testAttribute(Qt::WA_Resized) ? this->size()
                                               : (m_preferred.isValid() ? m_preferred : sizeHint());
    resize(size.boundedTo(room(over)));

    // Centred over the window it opens from, its frame kept within the
    // screen's available area.
    const QScreen *screen = screenOf(over);
    if (testAttribute(Qt::WA_Moved) || !screen)
        return;
    const QRect available = screen->availableGeometry();
    const QMargins frame = frameOf(over);
    QRect outer(QPoint(0, 0), this->size().grownBy(frame));
    outer.moveCenter(over && over->isVisible() ? over->frameGeometry().center() : available.center());
    outer.moveLeft(std::max(available.left(), std::min(outer.left(), available.right() + 1 - outer.width())));
    outer.moveTop(std::max(available.top(), std::min(outer.top(), available.bottom() + 1 - outer.height())));
    move(outer.topLeft());
}

void Sheet::focusFirstField()
{
    QWidget *chosen = focusWidget();
    if (chosen && chosen != this && isAncestorOf(chosen))
        return;
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && takesText(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabledTo(this)
            && w->isVisibleTo(this)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

} // namespace dulvo
