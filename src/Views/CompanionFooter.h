#pragma once

// The strip under the detail column that tells what the companion sync is
// doing. What it shows follows from the sync service's state and its last
// import summary alone (companionFooterState), worded by CompanionStatus; the
// widget only draws it.
// A status that gives the reason of a refused import ("Companion import
// failed: vehicles[0]…") shows in place of the summary, and so does a send
// that failed with its reason ("Sync failed: …").
//
// A companion asking to join waits here too, above the status line: the
// strip holds the question's view (setQuestion) and shows while it does.

#include "Services/Sync/CompanionSyncService.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace dulvo {

struct CompanionFooterState {
    bool visible = false;
    bool waiting = false; // a request is waiting for the companion
    QString text;         // the status, or the last import summary
    QString icon;         // symbol name
};

// `discoveryProblem` says why companions cannot find this computer (no Avahi
// daemon...); it shows while the status would otherwise hide the strip.
CompanionFooterState companionFooterState(const CompanionSyncStatus &status, const QString &lastImportSummary,
                                          const QString &discoveryProblem = QString());

class CompanionFooter : public QWidget {
    Q_OBJECT
public:
    explicit CompanionFooter(QWidget *parent = nullptr);

    // Shows or hides the strip as the state says.
    void setState(const CompanionFooterState &state);
    const CompanionFooterState &state() const { return m_state; }
    QString displayedText() const;

    // Shows `question` above the status line, in place of any before it (the
    // strip takes it as a child; null takes the question out). The strip
    // shows while it holds a question, whatever the state.
    void setQuestion(QWidget *question);
    QWidget *question() const { return m_question; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void updateVisibility();

    CompanionFooterState m_state;
    QHBoxLayout *m_row;
    QLabel *m_icon;
    QLabel *m_text;
    QWidget *m_statusLine;
    QPointer<QWidget> m_question;
};

} // namespace dulvo
