#include "Controllers/CompanionAdmissionPrompt.h"

#include "Services/Sync/CompanionSyncController.h"
#include "Views/CompanionAdmissionView.h"
#include "Views/CompanionFooter.h"

namespace dulvo {

CompanionAdmissionPrompt::CompanionAdmissionPrompt(CompanionSyncController &sync,
                                                   std::function<CompanionFooter *()> footer,
                                                   QObject *parent)
    : QObject(parent), m_sync(sync), m_footer(std::move(footer))
{
    connect(&m_sync, &CompanionSyncController::admissionAsked, this, &CompanionAdmissionPrompt::ask);
    connect(&m_sync, &CompanionSyncController::admissionClosed, this,
            [this](const QString &invitationID) {
                if (m_view && m_view->invitationID() == invitationID)
                    closeView();
            });
}

CompanionAdmissionPrompt::~CompanionAdmissionPrompt() { closeView(); }

CompanionAdmissionView *CompanionAdmissionPrompt::view() const { return m_view; }

void CompanionAdmissionPrompt::ask(const PeerInvitation &invitation)
{
    closeView();
    auto *view = new CompanionAdmissionView(invitation);
    m_view = view;
    // The answer goes to the controller, which closes the question (and may
    // ask the next one at once); the view is deleted later.
    connect(view, &CompanionAdmissionView::answered, this,
            [this, shown = view->invitation()](bool allow) { m_sync.answerAdmission(shown, allow); });
    if (CompanionFooter *footer = m_footer ? m_footer() : nullptr) {
        footer->setQuestion(view);
        return;
    }
    // No window to wait in: a window of its own, modeless, that takes no focus.
    view->setWindowTitle(tr("Companion"));
    view->setAttribute(Qt::WA_ShowWithoutActivating);
    view->show();
}

void CompanionAdmissionPrompt::closeView()
{
    if (!m_view)
        return;
    CompanionAdmissionView *view = m_view;
    m_view = nullptr;
    view->disconnect(this);
    auto *footer = qobject_cast<CompanionFooter *>(view->parentWidget());
    if (footer && footer->question() == view) {
        footer->setQuestion(nullptr); // deletes it later
        return;
    }
    view->hide();
    view->deleteLater();
}

} // namespace dulvo
