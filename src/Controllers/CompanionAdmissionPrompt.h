#pragma once

// Shows the companion sync's admission questions: one CompanionAdmissionView
// at a time, for the question the controller asks now, and hands the user's
// answer back. The queue of companions waiting is the controller's; the
// view of a question that is over (answered, timed out, peer gone) is
// closed and deleted later, never inside its own signal.

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace dulvo {

class CompanionAdmissionView;
class CompanionSyncController;
struct PeerInvitation;

class CompanionAdmissionPrompt : public QObject {
    Q_OBJECT
public:
    // `parentWindow` gives the window to show the question over (may give null).
    CompanionAdmissionPrompt(CompanionSyncController &sync, std::function<QWidget *()> parentWindow,
                             QObject *parent = nullptr);
    ~CompanionAdmissionPrompt() override;

    // The question on screen, if any.
    CompanionAdmissionView *view() const;

private:
    void ask(const PeerInvitation &invitation);
    void closeView();

    CompanionSyncController &m_sync;
    std::function<QWidget *()> m_parentWindow;
    QPointer<CompanionAdmissionView> m_view;
};

} // namespace dulvo
