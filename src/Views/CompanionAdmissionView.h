#pragma once

// The question whether a companion may sync with this computer, as a strip
// that waits beside the work (in the companion footer, and in Settings'
// Companions section while the settings sheet is open): the phone's name and
// its certificate fingerprint (as plain text), "Allow" and "Don't Allow".
// It takes no focus when it appears, so typing goes on where it was; its
// buttons are reached with Tab like any other. One view per question.

#include "Platform/PeerTransport.h"

#include <QFrame>

class QLabel;
class QPushButton;

namespace dulvo {

class CompanionAdmissionView : public QFrame {
    Q_OBJECT
public:
    // In a row, the buttons beside the texts (a wide strip); stacked, under them.
    enum class Shape { row, stacked };
    explicit CompanionAdmissionView(const PeerInvitation &invitation, QWidget *parent = nullptr,
                                    Shape shape = Shape::row);

    QString invitationID() const { return m_invitationID; }
    QLabel *questionLabel() const { return m_question; }
    QLabel *fingerprintLabel() const { return m_fingerprint; }
    QPushButton *allowButton() const { return m_allow; }
    QPushButton *declineButton() const { return m_decline; }

signals:
    // The user clicked (or pressed) one of the buttons.
    void answered(bool allow);

private:
    QString m_invitationID;
    QLabel *m_question;
    QLabel *m_fingerprint;
    QPushButton *m_allow;
    QPushButton *m_decline;
};

} // namespace dulvo
