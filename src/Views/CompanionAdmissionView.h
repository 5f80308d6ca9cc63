#pragma once

// The question whether a companion may sync with this computer: its name
// and certificate fingerprint (as plain text), "Allow" and "Don't Allow".
// One view per question; it deletes itself when closed.

#include "Platform/PeerTransport.h"

#include <QMessageBox>

class QPushButton;

namespace dulvo {

class CompanionAdmissionView : public QMessageBox {
    Q_OBJECT
public:
    explicit CompanionAdmissionView(const PeerInvitation &invitation, QWidget *parent = nullptr);

    QString invitationID() const { return m_invitationID; }
    QPushButton *allowButton() const { return m_allow; }
    QPushButton *declineButton() const { return m_decline; }
    // Whether the user chose "Allow" (false while open and for any other way out).
    bool allowed() const;

private:
    QString m_invitationID;
    QPushButton *m_allow;
    QPushButton *m_decline;
};

} // namespace dulvo
