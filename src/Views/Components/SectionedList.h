#pragma once

// A list of records grouped under section headers, for item views that draw
// their own rows: the model holds header entries (a symbol and a title) and
// record entries (an opaque pointer the view knows the type of), and the
// painting helpers draw a header and a row's trailing action buttons, which
// a delegate hit-tests to run the row's actions.

#include <QAbstractListModel>
#include <QColor>
#include <QRect>
#include <QString>

#include <vector>

class QPainter;
class QPalette;

namespace dulvo {

class SectionedListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RecordRole = Qt::UserRole + 1, HeaderRole };

    struct Entry {
        bool header = false;
        QString symbol;         // header only
        QString title;          // header only
        void *record = nullptr; // record rows only
        int section = 0;        // the section a record row belongs to
    };

    using QAbstractListModel::QAbstractListModel;

    void setEntries(std::vector<Entry> entries);
    const std::vector<Entry> &entries() const { return m_entries; }
    const Entry *entryAt(int row) const;
    void *recordAt(int row) const;
    int rowOf(const void *record) const;
    // Record rows only.
    int recordCount() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    std::vector<Entry> m_entries;
};

// One small borderless symbol button at a row's trailing edge.
struct RowAction {
    QString symbol;
    QColor color;
    QString toolTip;
    bool enabled = true;
};

namespace rowpaint {

constexpr int headerHeight = 30;
constexpr int actionSide = 22;
constexpr int actionSpacing = 4;

// The buttons' boxes, right-aligned in `row` with a margin, vertically centred.
std::vector<QRect> actionRects(const QRect &row, std::size_t count);
// The action under `pos`, or -1.
int actionAt(const QRect &row, std::size_t count, const QPoint &pos);
void paintActions(QPainter *painter, const QRect &row, const std::vector<RowAction> &actions, qreal dpr);
// A header: the symbol and the title in the caption font, muted.
void paintHeader(QPainter *painter, const QRect &rect, const QString &symbol, const QString &title,
                 const QPalette &palette, const QFont &base, qreal dpr);

} // namespace rowpaint

} // namespace dulvo
