#pragma once

// The list view of every record list. Qt's own type-ahead asks one row after
// another for its display text until one begins with what was typed, and a
// record list makes that text from its record (read from the store, its date
// and amount formatted): a letter typed on a long list would cost every row.
// Here a letter looks only at what the list keeps for the purpose, its
// TypeAhead, in time that does not grow with the rows. A list whose rows do
// not begin with words (a date, a volume, a figure) has none: a letter typed
// in it does nothing.

#include <QElapsedTimer>
#include <QListView>

#include <functional>

namespace dulvo {

class RecordListView : public QListView {
    Q_OBJECT
public:
    // The first row at `from` or after it, then from the top, whose leading
    // words begin with `text`, compared case-insensitively; -1 when none does.
    using TypeAhead = std::function<int(const QString &text, int from)>;

    explicit RecordListView(QWidget *parent = nullptr);

    void setTypeAhead(TypeAhead typeAhead) { m_typeAhead = std::move(typeAhead); }

    // As Qt's: letters typed without a pause make one text, sought from the
    // current row; after a pause, or one key again and again, the search
    // starts below the current row.
    void keyboardSearch(const QString &search) override;

private:
    TypeAhead m_typeAhead;
    QString m_typed;
    QElapsedTimer m_sinceKey;
};

} // namespace dulvo
