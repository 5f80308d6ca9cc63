#pragma once

// The list columns of the diagnostics tab: the recent readings of a measuring
// mode, and the OBD tab with the newest snapshot's figures beside the list of
// snapshots. Rows are drawn by delegates; the lists hand edit, open and
// delete requests to the tab and change nothing themselves.

#include "Services/Diagnostics/DiagnosticAssessment.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <vector>

class QBoxLayout;
class QLabel;
class QListView;
class QPushButton;

namespace dulvo {

class AssessmentBadge;
class DiagnosticReading;
class OBDSession;
class UnavailableView;

// A panel card: the diagnostics panels' rounded frame around a layout.
class PanelFrame : public QWidget {
    Q_OBJECT
public:
    explicit PanelFrame(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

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

class SessionListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setSessions(std::vector<OBDSession *> rows, std::vector<OBDSession *> related);
    OBDSession *session(const QModelIndex &index) const;
    const std::vector<OBDSession *> &related() const { return m_related; }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::vector<OBDSession *> m_rows;
    std::vector<OBDSession *> m_related;
};

class SessionRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    SessionRowDelegate(SessionListModel *model, QObject *parent);
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    SessionListModel *m_model;
};

// One titled figure of the OBD tab: the caption upper-cased over the value.
class MetricCard : public QWidget {
    Q_OBJECT
public:
    explicit MetricCard(QWidget *parent = nullptr);
    void setContent(const QString &label, const QString &value);
    QString caption() const { return m_label.toUpper(); }
    QString value() const { return m_value; }
    QSize sizeHint() const override { return {150, 72}; }
    QSize minimumSizeHint() const override { return {90, 72}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QString m_value;
};

class ObdTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int recentLimit = 10;

    explicit ObdTab(QWidget *parent = nullptr);
    // The sessions under the panel rather than beside it (a narrow window).
    void setStacked(bool stacked);
    // All snapshots of the vehicle, newest first.
    void setSessions(const std::vector<OBDSession *> &sessions);

    const std::vector<MetricCard *> &cards() const { return m_cards; }
    AssessmentBadge *badge() const { return m_badge; }
    QPushButton *toggleButton() const { return m_toggle; }
    QListView *listView() const { return m_list; }
    int visibleCount() const;
    OBDSession *sessionAt(int row) const;
    void toggle();

signals:
    void addRequested();
    void sessionSelected(OBDSession *session);
    void deleteRequested(OBDSession *session);

private:
    void refresh();
    static void setTextColorOf(QWidget *widget);

    QBoxLayout *m_row;
    QWidget *m_sessionsPanel;
    AssessmentBadge *m_badge;
    std::vector<MetricCard *> m_cards;
    UnavailableView *m_empty;
    QListView *m_list;
    SessionListModel *m_model;
    QPushButton *m_toggle;
    std::vector<OBDSession *> m_sessions;
    bool m_showAll = false;
};

} // namespace dulvo
