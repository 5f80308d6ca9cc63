#pragma once

// What a letter typed in a list costs: a probe between the list and its
// model counts the rows whose display text the list asks for (Qt's own
// type-ahead asks one row after another, and a record list makes that text
// from the record), and keys are typed into the list as the user types them.

#include <QAbstractItemView>
#include <QIdentityProxyModel>
#include <QTest>

#include <algorithm>
#include <random>
#include <set>

namespace dulvo::test {

class DisplayTextProbe : public QIdentityProxyModel {
public:
    // Put between `view` and its model, for as long as the view lives.
    explicit DisplayTextProbe(QAbstractItemView *view) : QIdentityProxyModel(view)
    {
        setSourceModel(view->model());
        view->setModel(this);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole)
            m_asked.insert(index.row());
        return QIdentityProxyModel::data(index, role);
    }
    // A search over the rows' texts as a model that has no search of its own
    // answers it: row by row, through data().
    QModelIndexList match(const QModelIndex &start, int role, const QVariant &value, int hits,
                          Qt::MatchFlags flags) const override
    {
        return QAbstractItemModel::match(start, role, value, hits, flags);
    }

    std::size_t rowsAsked() const { return m_asked.size(); }
    void forget() { m_asked.clear(); }

private:
    mutable std::set<int> m_asked;
};

// Types `keys` keys into `list` with the focus in it, letters, digits, a
// space and punctuation picked by `seed`, each a key press and release as
// the user types; the most rows whose display text one key asked for.
inline std::size_t mostRowsAskedByAKey(QAbstractItemView *list, int keys, unsigned seed)
{
    auto *probe = new DisplayTextProbe(list);
    list->setFocus();
    static const char kTyped[] = "abcdefghijklmnopqrstuvwxyzKMQZ0123456789 -.,'";
    std::mt19937 pick(seed);
    std::uniform_int_distribution<int> at(0, int(sizeof(kTyped)) - 2);
    std::size_t most = 0;
    for (int k = 0; k < keys; ++k) {
        probe->forget();
        QTest::keyClick(list, kTyped[at(pick)]);
        most = std::max(most, probe->rowsAsked());
    }
    return most;
}

// The rows a screen of `list` shows at once.
inline std::size_t rowsOnAScreen(const QAbstractItemView *list)
{
    const int height = list->model() && list->model()->rowCount() > 0 ? list->sizeHintForRow(0) : 0;
    return height > 0 ? std::size_t(list->viewport()->height() / height + 2) : 0;
}

} // namespace dulvo::test
