#pragma once

// Shows the companion sync's admission questions: one CompanionAdmissionView
// at a time, for the question the controller asks now, in the companion
// footer beside the work (never a window that holds the main one), and hands
// the user's answer back. The queue of companions waiting, the question's
// minute and the pause of an address turned away are the controller's; the
// view of a question that is over (answered, timed out, peer gone) is taken
// out and deleted later, never inside its own signal.

#include <QObject>
#include <QPointer>

#include <functional>

namespace dulvo {

class CompanionAdmissionView;
class CompanionFooter;
class CompanionSyncController;
struct PeerInvitation;

class CompanionAdmissionPrompt : public QObject {
    Q_OBJECT
public:
    // `footer` gives the strip to show the question in. When it gives null
    // (no window shows the store yet) the question shows in a small window
    // of its own, which holds no other window either.
    CompanionAdmissionPrompt(CompanionSyncController &sync, std::function<CompanionFooter *()> footer,
                             QObject *parent = nullptr);
    ~CompanionAdmissionPrompt() override;

    // The question on screen, if any.
    CompanionAdmissionView *view() const;

private:
    void ask(const PeerInvitation &invitation);
    void closeView();

    CompanionSyncController &m_sync;
    std::function<CompanionFooter *()> m_footer;
    QPointer<CompanionAdmissionView> m_view;
};

} // namespace dulvo
