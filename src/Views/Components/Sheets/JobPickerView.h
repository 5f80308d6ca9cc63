#pragma once

// The sheet in which the user ticks job names from the built-in job catalog
// (one category, or all of it) or from the jobs used before, and hands the
// ticked names back to the form that opened it. Ticks are kept across scopes
// and searches; "Add" hands them over in the order they were ticked.
// From the keyboard: Down goes from the search into the list (Up from its
// first row goes back), Space ticks the current row and Return adds, the
// current row when nothing is ticked yet.

#include "Models/Enums.h"
#include "Views/Components/Sheets/Sheet.h"

#include <QIcon>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;

namespace dulvo {

class SegmentedPicker;
class UnavailableView;

class JobPickerView : public Sheet {
    Q_OBJECT
public:
    enum class Scope { category, all, history };
    static QString title(Scope scope); // "Category", "All", "Recent"

    // Without a category the Category scope is not offered and the sheet
    // opens on All. `onAdd` receives the ticked names (never none) just
    // before the sheet closes through Add; Cancel never calls it.
    JobPickerView(std::optional<MaintenanceCategory> category, const QStringList &history,
                  std::function<void(const QStringList &)> onAdd, QWidget *parent = nullptr);

    std::optional<MaintenanceCategory> category() const { return m_category; }
    QStringList history() const { return m_history; }

    QList<Scope> scopes() const; // the segments offered, in order
    Scope scope() const { return m_scope; }
    void setScope(Scope scope);
    QString search() const;
    void setSearch(const QString &text);

    // The names shown: the scope's list, narrowed to those containing the
    // search text (trimmed of spaces and tabs) in any letter case.
    QStringList filtered() const;
    QStringList selected() const { return m_selected; }
    // Ticks a name, or unticks it when ticked.
    void toggle(const QString &job);
    void clearSelection();
    // The Add button: hands the ticks over and closes.
    void add();

    // The controls, for tests.
    SegmentedPicker *scopePicker() const { return m_scopePicker; }
    QLineEdit *searchField() const { return m_search; }
    QListWidget *list() const { return m_list; }
    UnavailableView *emptyState() const { return m_empty; }
    QWidget *footer() const { return m_footer; }
    QLabel *footerLabel() const { return m_count; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *clearButton() const { return m_clear; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStringList scopeList() const;
    void rebuildList();
    void refreshState();
    void refreshRow(QListWidgetItem *item);
    // A row's symbol, ticked or not, drawn once per list for all its rows.
    const QIcon &rowIcon(bool ticked);

    std::optional<MaintenanceCategory> m_category;
    QStringList m_history;
    std::function<void(const QStringList &)> m_onAdd;
    Scope m_scope;
    QStringList m_selected;
    QIcon m_rowIcons[2]; // unticked, ticked; null until first drawn

    SegmentedPicker *m_scopePicker;
    QLineEdit *m_search;
    QStackedWidget *m_stack;
    QListWidget *m_list;
    UnavailableView *m_empty;
    QWidget *m_footer;
    QLabel *m_count;
    QPushButton *m_clear;
    QPushButton *m_add;
};

} // namespace dulvo
