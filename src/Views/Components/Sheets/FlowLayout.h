#pragma once

// A layout that places its items left to right in rows, like words in a
// paragraph: an item that would not fit in the width left starts a new row.
// Every item gets its size hint; rows start at the left edge and items of a
// row share its top edge. Hidden widgets take no place. The layout's height
// follows its width (heightForWidth).

#include <QLayout>
#include <QList>
#include <QSize>

#include <optional>
#include <vector>

namespace dulvo {

class FlowLayout : public QLayout {
    Q_OBJECT
public:
    // `spacing` between neighbours of a row, `lineSpacing` between rows. No
    // contents margins unless set.
    FlowLayout(int spacing, int lineSpacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    int spacing() const override { return m_spacing; }
    void setSpacing(int spacing) override;
    int lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(int lineSpacing);

    // QLayout
    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;     // everything on one row
    QSize minimumSize() const override;  // the widest item, with its rows' height
    void setGeometry(const QRect &rect) override;

    // The row breaking, on the items' sizes alone.
    struct Entry {
        int index;  // position among the sizes handed in
        QSize size;
    };
    struct Row {
        std::vector<Entry> entries;
        int width = 0;   // entries' widths plus the gaps between them
        int height = 0;  // the tallest entry; 0 for an empty row
    };
    // At least one row; only the first can be empty, and only without items.
    // No width means unbounded: one row.
    static std::vector<Row> arrange(const std::vector<QSize> &sizes, int spacing,
                                    std::optional<int> maxWidth);
    // The size the rows need: the widest row clipped to the width offered,
    // and the rows' heights with `lineSpacing` between them.
    static QSize sizeThatFits(const std::vector<QSize> &sizes, int spacing, int lineSpacing,
                              std::optional<int> width);

private:
    // The visible items with their size hints; `indices` maps back to items.
    std::vector<QSize> measure(std::vector<int> *indices = nullptr) const;
    QSize withMargins(QSize size) const;

    QList<QLayoutItem *> m_items;
    int m_spacing;
    int m_lineSpacing;
};

} // namespace dulvo
