/*
 * Offers one set of suggestions through two lists: a completer that drops down while the user
 * types, and a menu filled each time it opens. A pick from either ends in choose(), which writes
 * the text and emits textChanged; typing reaches the same signal directly from the line edit. The
 * completer reads the string model and the menu reads m_suggestions, so both are replaced
 * together. An event filter on the line edit and on the completer's list adds the opening keys and
 * hands on presses made outside the list.
 */
#include "Views/Components/Fields/ComboField.h"

#include "Platform/IconProvider.h"
#include "Services/Common/TextRules.h"
#include "Views/Components/Behaviours/Mnemonics.h"
#include "Views/Components/Fields/TextField.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QAction>
#include <QCompleter>
#include <QKeyEvent>
#include <QStringListModel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

namespace dulvo {

ComboField::ComboField(QWidget *parent)
    : ComboField(QString(), QStringList(), QString(), parent)
{
}

ComboField::ComboField(const QString &text, const QStringList &suggestions,
                       const QString &prompt, QWidget *parent)
    : QWidget(parent)
    , m_edit(new TextField(this))
    , m_button(new QToolButton(this))
    , m_menu(new QMenu(this))
    , m_model(new QStringListModel(suggestions, this))
    , m_completer(new QCompleter(m_model, this))
    , m_suggestions(suggestions)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    m_edit->setFrame(false);
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_edit->setPlaceholderText(prompt);
    m_edit->setText(text);
    row->addWidget(m_edit, 1);

    m_button->setIcon(IconProvider::icon(QStringLiteral("chevron.down"),
                                         palette().color(QPalette::PlaceholderText)));
    m_button->setIconSize(QSize(10, 10));
    m_button->setFixedSize(18, 18);
    m_button->setAutoRaise(true);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setPopupMode(QToolButton::InstantPopup);
    // Without this the style would draw its own menu arrow beside the chevron.
    m_button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_button->setMenu(m_menu);
    row->addWidget(m_button, 0, Qt::AlignVCenter);

    // Matches anywhere in a suggestion and ignores case, as filtered() does for the menu, though
    // only filtered() trims the typed text first.
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setFilterMode(Qt::MatchContains);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setMaxVisibleItems(12);
    m_edit->setCompleter(m_completer);
    // A press outside the open list closes it and reaches what was pressed
    // (ComboField::eventFilter), never replayed a second time by Qt.
    m_completer->popup()->setAttribute(Qt::WA_NoMouseReplay);
    m_completer->popup()->installEventFilter(this);
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this, &ComboField::choose);
    m_edit->installEventFilter(this);

    // Filling the menu here covers both ways of opening it, the button and showSuggestions().
    connect(m_menu, &QMenu::aboutToShow, this, &ComboField::rebuildMenu);
    // textEdited fires for the user's edits but not for QLineEdit::setText, so setText() stays
    // silent and choose() has to emit for itself.
    connect(m_edit, &QLineEdit::textEdited, this, &ComboField::textChanged);
}

QString ComboField::text() const { return m_edit->text(); }

void ComboField::setText(const QString &text)
{
    // Setting an equal text would still move the cursor to the end and clear the undo history.
    if (m_edit->text() != text)
        m_edit->setText(text);
}

void ComboField::setSuggestions(const QStringList &suggestions)
{
    m_suggestions = suggestions;
    m_model->setStringList(suggestions);
}

void ComboField::showSuggestions()
{
    // The completer's list may be open from typing; it is closed so that the two lists never
    // overlap.
    m_completer->popup()->hide();
    m_menu->popup(m_edit->mapToGlobal(QPoint(0, m_edit->height())));
}

bool ComboField::eventFilter(QObject *watched, QEvent *event)
{
    QAbstractItemView *popup = m_completer->popup();
    if (watched == popup && (event->type() == QEvent::MouseButtonPress
                             || event->type() == QEvent::MouseButtonDblClick)) {
        const auto *press = static_cast<QMouseEvent *>(event);
        // The position is relative to the list, so a press elsewhere falls outside its rectangle.
        // Presses inside go on to the list as usual.
        if (!popup->rect().contains(press->position().toPoint())) {
            popup->hide();
            passOn(*press);
            return true;
        }
    }
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool altDown = key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier);
        // F4 counts only without Alt, which leaves Alt+F4 to close the window.
        if (altDown || (key->key() == Qt::Key_F4 && !(key->modifiers() & Qt::AltModifier))) {
            showSuggestions();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ComboField::passOn(const QMouseEvent &press)
{
    // The list grabbed the pointer while open, so the press came to it. It
    // goes to the window under the pointer as the window system would have
    // sent it: the field there takes the focus, a button there is pressed
    // (and acts on the release that follows).
    QWidget *target = QApplication::widgetAt(press.globalPosition().toPoint());
    // With no widget of this application under the pointer there is no window to send to, and the
    // press has only closed the list.
    QWindow *window = target ? target->window()->windowHandle() : nullptr;
    if (!window)
        return;
    // Climbs from the pressed widget to the nearest enabled one that takes focus by click, and
    // stops at the window, so a press on a plain child focuses the field around it.
    for (QWidget *w = target; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) {
            w->setFocus(Qt::MouseFocusReason);
            break;
        }
    }
    // The event goes to the window, not to the widget, so its position must be in window
    // coordinates.
    const QPointF local = window->mapFromGlobal(press.globalPosition());
    QMouseEvent replay(press.type(), local, local, press.globalPosition(), press.button(), press.buttons(),
                       press.modifiers(), press.pointingDevice());
    // The constructor takes no time stamp, so the original one is copied over.
    replay.setTimestamp(press.timestamp());
    QCoreApplication::sendEvent(window, &replay);
}

QString ComboField::prompt() const { return m_edit->placeholderText(); }

void ComboField::setPrompt(const QString &prompt) { m_edit->setPlaceholderText(prompt); }

QStringList ComboField::filtered(const QString &text, const QStringList &suggestions)
{
    // Typing "  Bo " finds "Robot": the blanks are dropped and case is ignored. Blanks alone count
    // as no text and give the whole list.
    const QString needle = trimmedHorizontally(text);
    if (needle.isEmpty())
        return suggestions;
    QStringList out;
    for (const QString &s : suggestions)
        if (s.contains(needle, Qt::CaseInsensitive))
            out.append(s);
    return out;
}

void ComboField::rebuildMenu()
{
    // Clearing deletes the actions the menu owns, and their connections with them, so entries from
    // an earlier opening cannot fire.
    m_menu->clear();
    const QString current = m_edit->text();
    if (m_suggestions.isEmpty()) {
        m_menu->addAction(tr("No suggestions"))->setEnabled(false);
    } else {
        const QStringList matches = filtered(current, m_suggestions);
        if (matches.isEmpty())
            m_menu->addAction(tr("No matches"))->setEnabled(false);
        // With 200 matches the first 80 are listed; typing more narrows them down to the rest.
        const qsizetype shown = std::min<qsizetype>(matches.size(), maxShown);
        for (qsizetype i = 0; i < shown; ++i) {
            const QString value = matches[i];
            // The label is escaped so that an "&" in a value is shown instead of marking a
            // shortcut; the lambda keeps the unescaped value for the field.
            QAction *a = m_menu->addAction(escapeMnemonics(value));
            connect(a, &QAction::triggered, this, [this, value] { choose(value); });
        }
    }
    // Offered for any text, even blanks or one that matches nothing.
    if (!current.isEmpty()) {
        m_menu->addSeparator();
        QAction *clear = m_menu->addAction(tr("Clear"));
        connect(clear, &QAction::triggered, this, [this] { choose(QString()); });
    }
}

// Emits even when the field already holds the text, because the completer may have written it
// there before this slot runs.
void ComboField::choose(const QString &text)
{
    if (m_edit->text() != text)
        m_edit->setText(text);
    emit textChanged(text);
}

} // namespace dulvo
