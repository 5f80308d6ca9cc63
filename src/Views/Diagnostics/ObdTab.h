#pragma once

// The OBD tab of the diagnostics tab: the newest snapshot's figures and
// assessment beside the list of snapshots (the latest 10 until the user asks
// for more). Rows are drawn by a delegate; the tab hands add, open and
// delete requests on and changes nothing itself.

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <vector>

class QBoxLayout;
class QListView;
class QPushButton;

namespace dulvo {

class AssessmentBadge;
class OBDSession;
class UnavailableView;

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
