#include "Views/CompanionAdmissionView.h"

#include "Views/Components/Sheets/Alert.h"

#include <QPushButton>

namespace dulvo {

CompanionAdmissionView::CompanionAdmissionView(const PeerInvitation &invitation, QWidget *parent)
    : QMessageBox(parent), m_invitationID(invitation.invitationID)
{
    setIcon(QMessageBox::Question);
    setWindowTitle(tr("Companion"));
    setAlertText(this, tr("Let “%1” sync with this computer?").arg(invitation.displayName),
                 tr("Allow only a phone you recognise. Its certificate fingerprint is:\n%1")
                     .arg(invitation.fingerprint));
    m_allow = addButton(tr("Allow"), QMessageBox::AcceptRole);
    m_decline = addButton(tr("Don't Allow"), QMessageBox::RejectRole);
    setDefaultButton(m_decline);
    setEscapeButton(m_decline);
    setAttribute(Qt::WA_DeleteOnClose);
}

bool CompanionAdmissionView::allowed() const { return clickedButton() == m_allow; }

} // namespace dulvo
