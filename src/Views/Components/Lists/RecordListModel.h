#pragma once

// The rows of a plain record list, in display order. A row's texts (its
// `Content`) are made when the row is first drawn and kept until the records
// are set again, so a list of thousands costs only the rows on screen. The
// delegate reads the content through ContentRole; accessibility reads the
// row's accessible text.

#include <QAbstractListModel>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

namespace dulvo {

// What a list of drawn rows answers for a row: its content, which the
// delegate draws, under `Model::ContentRole`, and the text `textOf` makes of
// it for display and accessibility. The model's `content(row)` makes and
// keeps a row's content.
template <class Model, class TextOf>
QVariant rowData(const Model &model, const QModelIndex &index, int role, TextOf textOf)
{
    if (!index.isValid() || index.row() >= model.rowCount())
        return {};
    switch (role) {
    case Model::ContentRole:
        return QVariant::fromValue(&model.content(index.row()));
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return textOf(model.content(index.row()));
    default:
        return {};
    }
}

template <class Record, class Content>
class RecordListModel : public QAbstractListModel {
public:
    enum Role { ContentRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    const std::vector<Record *> &records() const { return m_records; }
    Record *recordAt(int row) const
    {
        return row >= 0 && std::size_t(row) < m_records.size() ? m_records[std::size_t(row)] : nullptr;
    }
    int rowOf(const Record *record) const
    {
        const auto it = std::find(m_records.begin(), m_records.end(), record);
        return it == m_records.end() ? -1 : int(it - m_records.begin());
    }
    const Content &content(int row) const
    {
        auto it = m_content.find(std::size_t(row));
        if (it == m_content.end())
            it = m_content.emplace(std::size_t(row), makeContent(*m_records[std::size_t(row)])).first;
        return it->second;
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_records.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return rowData(*this, index, role, [this](const Content &c) { return accessibleText(c); });
    }

    // One row in, out, moved (`to` counted in the list without it) or
    // changed, told to the views as such. The rows' texts are made again as
    // they are drawn.
    void insertRecord(int row, Record *record)
    {
        beginInsertRows(QModelIndex(), row, row);
        m_records.insert(m_records.begin() + row, record);
        m_content.clear();
        endInsertRows();
    }
    void removeRecord(int row)
    {
        beginRemoveRows(QModelIndex(), row, row);
        m_records.erase(m_records.begin() + row);
        m_content.clear();
        endRemoveRows();
    }
    void moveRecord(int from, int to)
    {
        if (from == to)
            return;
        // Qt counts the row to move before in the list as it is.
        beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
        Record *record = m_records[std::size_t(from)];
        m_records.erase(m_records.begin() + from);
        m_records.insert(m_records.begin() + to, record);
        m_content.clear();
        endMoveRows();
    }
    void recordChanged(int row)
    {
        m_content.erase(std::size_t(row));
        emit dataChanged(index(row), index(row));
    }
    // Every row's texts made again (what they show of other records changed).
    void contentsChanged()
    {
        m_content.clear();
        if (!m_records.empty())
            emit dataChanged(index(0), index(rowCount() - 1));
    }

protected:
    // Replaces the rows; their contents are made again as they are drawn.
    void resetRecords(std::vector<Record *> records)
    {
        beginResetModel();
        m_records = std::move(records);
        m_content.clear();
        endResetModel();
    }
    virtual Content makeContent(const Record &record) const = 0;
    virtual QString accessibleText(const Content &content) const = 0;

private:
    std::vector<Record *> m_records;
    // Only the rows drawn: a list of a million rows costs nothing per row when set.
    mutable std::unordered_map<std::size_t, Content> m_content;
};

} // namespace dulvo
