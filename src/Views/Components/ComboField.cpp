/*
 * A line edit with a drop-down button, whose menu is rebuilt from the stored suggestions each time
 * it opens, narrowed by the text in the field. Typing and choosing an entry both end in
 * textChanged, while setText() changes the field silently, so an owner can write a value back
 * without hearing its own change. A new list of suggestions shows at the next opening.
 */
#include "Views/Components/ComboField.h"

#include "Platform/IconProvider.h"
#include "Services/Common/TextRules.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace dulvo {

ComboField::ComboField(QWidget *parent)
    : ComboField(QString(), QStringList(), QString(), parent)
{
}

ComboField::ComboField(const QString &text, const QStringList &suggestions,
                       const QString &prompt, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_button(new QToolButton(this))
    , m_menu(new QMenu(this))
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
    m_button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_button->setMenu(m_menu);
    row->addWidget(m_button, 0, Qt::AlignVCenter);

    connect(m_menu, &QMenu::aboutToShow, this, &ComboField::rebuildMenu);
    // textEdited reports the user's own edits, not QLineEdit::setText(), which is why choose()
    // emits textChanged itself.
    connect(m_edit, &QLineEdit::textEdited, this, &ComboField::textChanged);
}

QString ComboField::text() const { return m_edit->text(); }

void ComboField::setText(const QString &text)
{
    // Setting the same text again would still move the caret to the end and drop the selection,
    // disturbing a user whose typing is echoed back here.
    if (m_edit->text() != text)
        m_edit->setText(text);
}

void ComboField::setSuggestions(const QStringList &suggestions) { m_suggestions = suggestions; }

QString ComboField::prompt() const { return m_edit->placeholderText(); }

void ComboField::setPrompt(const QString &prompt) { m_edit->setPlaceholderText(prompt); }

QStringList ComboField::filtered(const QString &text, const QStringList &suggestions)
{
    const QString needle = trimmedHorizontally(text);
    // A blank field narrows nothing. Otherwise the text may match anywhere and in any case: "ord"
    // keeps both "Ford" and "Cordoba", in the order given.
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
    // Clearing deletes the actions the menu owns, and their connections go with them, so reopening
    // does not pile up handlers.
    m_menu->clear();
    const QString current = m_edit->text();
    if (m_suggestions.isEmpty()) {
        m_menu->addAction(tr("No suggestions"))->setEnabled(false);
    } else {
        const QStringList matches = filtered(current, m_suggestions);
        if (matches.isEmpty())
            m_menu->addAction(tr("No matches"))->setEnabled(false);
        const qsizetype shown = std::min<qsizetype>(matches.size(), maxShown);
        for (qsizetype i = 0; i < shown; ++i) {
            const QString value = matches[i];
            // Plain text: an '&' in a name is not a mnemonic.
            QString title = value;
            title.replace(QLatin1Char('&'), QLatin1String("&&"));
            QAction *a = m_menu->addAction(title);
            // Captures the unescaped value: "Smith & Sons" has the title "Smith && Sons", but the
            // field must receive the name with its single '&'.
            connect(a, &QAction::triggered, this, [this, value] { choose(value); });
        }
    }
    // Tests the text untrimmed, so a field holding just spaces lists all suggestions yet can still
    // be cleared.
    if (!current.isEmpty()) {
        m_menu->addSeparator();
        QAction *clear = m_menu->addAction(tr("Clear"));
        connect(clear, &QAction::triggered, this, [this] { choose(QString()); });
    }
}

void ComboField::choose(const QString &text)
{
    m_edit->setText(text);
    emit textChanged(text);
}

} // namespace dulvo
