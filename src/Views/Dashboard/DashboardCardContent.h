#pragma once

// The inside of one dashboard card. The page computes the vehicle's
// DashboardContent after each change to its records and hands it to every
// card; a card shows what it needs of it and keeps nothing else.

#include <QBoxLayout>
#include <QWidget>

#include <cstddef>
#include <vector>

namespace dulvo {

struct DashboardContent;
class Vehicle;

class DashboardCardContent : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void showContent(const DashboardContent &content, const Vehicle &vehicle) = 0;

protected:
    // A card's fixed set of rows: `count` rows made by `make`, hidden, added
    // to `layout`.
    template <class Row, class Make>
    static std::vector<Row *> addRows(QBoxLayout *layout, std::size_t count, Make make)
    {
        std::vector<Row *> rows;
        for (std::size_t i = 0; i < count; ++i) {
            Row *row = make();
            row->hide();
            layout->addWidget(row);
            rows.push_back(row);
        }
        return rows;
    }
    // The first rows show `content`, one entry each; the others hide.
    template <class Row, class Content>
    static void showRows(const std::vector<Row *> &rows, const std::vector<Content> &content)
    {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const bool used = i < content.size();
            if (used)
                rows[i]->setRow(content[i]);
            rows[i]->setVisible(used);
        }
    }
};

} // namespace dulvo
