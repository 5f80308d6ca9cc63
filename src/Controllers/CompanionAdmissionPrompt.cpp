#include "Controllers/CompanionAdmissionPrompt.h"

#include "Services/Sync/CompanionSyncController.h"
#include "Views/CompanionAdmissionView.h"

namespace dulvo {

CompanionAdmissionPrompt::CompanionAdmissionPrompt(CompanionSyncController &sync,
                                                   std::function<QWidget *()> parentWindow,
                                                   QObject *parent)
    : QObject(parent), m_sync(sync), m_parentWindow(std::move(parentWindow))
{
    connect(&m_sync, &CompanionSyncController::admissionAsked, this, &CompanionAdmissionPrompt::ask);
    connect(&m_sync, &CompanionSyncController::admissionClosed, this,
            [this](const QString &invitationID) {
                if (m_view && m_view->invitationID() == invitationID)
                    closeView();
            });
}

CompanionAdmissionPrompt::~CompanionAdmissionPrompt() = default;

CompanionAdmissionView *CompanionAdmissionPrompt::view() const { return m_view; }

void CompanionAdmissionPrompt::ask(const PeerInvitation &invitation)
{
    closeView();
    auto *view = new CompanionAdmissionView(invitation, m_parentWindow ? m_parentWindow() : nullptr);
    view->setWindowModality(Qt::WindowModal);
    m_view = view;
    // However the view goes away, the answer is "Allow" only when clicked.
    // Answering may ask the next question at once: this view is then let
    // go of, and it deletes itself once closed.
    const QString id = invitation.invitationID;
    connect(view, &QMessageBox::finished, this, [this, view, id] {
        if (m_view == view)
            m_view = nullptr;
        m_sync.answerAdmission(id, view->allowed());
    });
    view->open();
}

void CompanionAdmissionPrompt::closeView()
{
    if (!m_view)
        return;
    CompanionAdmissionView *view = m_view;
    m_view = nullptr;
    view->disconnect(this);
    view->close(); // deletes itself later (Qt::WA_DeleteOnClose)
}

} // namespace dulvo
