#pragma once

// The recent readings of a measuring mode in the diagnostics tab: the latest
// 10 until the user asks for more. Rows are drawn by a delegate; the panel
// hands edit and delete requests to the tab and changes nothing itself.

#include "Views/Diagnostics/PanelFrame.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <vector>

class QLabel;
class QListView;
class QPushButton;

namespace dulvo {

class DiagnosticReading;
class UnavailableView;

class ReadingListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setReadings(std::vector<DiagnosticReading *> readings);
    DiagnosticReading *reading(const QModelIndex &index) const;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::vector<DiagnosticReading *> m_rows;
};

class ReadingRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class RecentReadingsPanel : public PanelFrame {
    Q_OBJECT
public:
    static constexpr int recentLimit = 10;

    explicit RecentReadingsPanel(QWidget *parent = nullptr);
    void setTitle(const QString &title);
    // In the order they are listed (newest first).
    void setReadings(const std::vector<DiagnosticReading *> &readings);

    int visibleCount() const;
    bool showsAll() const { return m_showAll; }
    QPushButton *toggleButton() const { return m_toggle; }
    QListView *listView() const { return m_list; }
    DiagnosticReading *readingAt(int row) const;
    void toggle();

signals:
    void editRequested(DiagnosticReading *reading);
    void deleteRequested(DiagnosticReading *reading);

private:
    void refresh();
    void showMenu(const QPoint &pos);

    QLabel *m_title;
    UnavailableView *m_empty;
    QListView *m_list;
    ReadingListModel *m_model;
    QPushButton *m_toggle;
    std::vector<DiagnosticReading *> m_readings;
    bool m_showAll = false;
};

} // namespace dulvo
