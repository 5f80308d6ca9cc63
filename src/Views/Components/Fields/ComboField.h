#pragma once

// A one-line text field for a free-text value that has known values: beside
// the field, a small drop-down button lists the known values that contain
// what has been typed, and choosing one replaces the text with it. While the
// user types, the matching suggestions drop down below the field (a
// completer); Alt+Down or F4 opens the full list as the button does. Any text
// may be typed; a text longer than the field's bound is kept and refused, as
// a TextField refuses it (the form watches lineEdit()).

#include "Views/Components/Fields/TextField.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QCompleter;
class QMouseEvent;
class QStringListModel;
class QMenu;
class QToolButton;

namespace dulvo {

class ComboField : public QWidget {
    Q_OBJECT
public:
    // The most suggestions the drop-down shows at once.
    static constexpr int maxShown = 80;

    explicit ComboField(QWidget *parent = nullptr);
    ComboField(const QString &text, const QStringList &suggestions, const QString &prompt,
               QWidget *parent = nullptr);

    QString text() const;
    // Does not emit textChanged (the caller already holds the value).
    void setText(const QString &text);

    // In the caller's order; never sorted, trimmed or de-duplicated.
    QStringList suggestions() const { return m_suggestions; }
    void setSuggestions(const QStringList &suggestions);

    QString prompt() const;
    void setPrompt(const QString &prompt);

    // The suggestions that contain `text`, trimmed of spaces and tabs,
    // ignoring case; all of them when the trimmed text is empty. In the
    // suggestions' order, without a limit.
    static QStringList filtered(const QString &text, const QStringList &suggestions);

    TextField *lineEdit() const { return m_edit; }
    QToolButton *dropDownButton() const { return m_button; }
    // Its entries are rebuilt from the current text each time it opens.
    QMenu *menu() const { return m_menu; }
    // Offers the suggestions containing the typed text while typing.
    QCompleter *completer() const { return m_completer; }
    // Opens the list below the field (Alt+Down, F4).
    void showSuggestions();

signals:
    // The user typed, chose a suggestion or cleared the field.
    void textChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildMenu();
    void passOn(const QMouseEvent &press);
    void choose(const QString &text);

    TextField *m_edit;
    QToolButton *m_button;
    QMenu *m_menu;
    QStringListModel *m_model;
    QCompleter *m_completer;
    QStringList m_suggestions;
};

} // namespace dulvo
