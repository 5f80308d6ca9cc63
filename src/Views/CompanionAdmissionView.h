#pragma once

// The question whether a companion may sync with this computer, as a strip
// that waits beside the work (in the companion footer, and in Settings'
// Companions section while the settings sheet is open): the phone's name and
// its certificate fingerprint (as plain text), a warning when a companion of
// that name is admitted already under another certificate, "Allow" and
// "Don't Allow".
// It takes no focus when it appears, so typing goes on where it was; its
// buttons are reached with Tab like any other, in their order on screen
// ("Don't Allow", then "Allow"). One view per question, and its answer names
// that question (its invitation and fingerprint). Each time it appears, both
// buttons wait a second before they take a click or a key: a click meant for
// a question that has just gone never lands on the one that takes its place.

#include "Platform/PeerTransport.h"

#include <QFrame>

class QLabel;
class QPushButton;
class QTimer;

namespace dulvo {

class CompanionAdmissionView : public QFrame {
    Q_OBJECT
public:
    // In a row, the buttons beside the texts (a wide strip); stacked, under them.
    enum class Shape { row, stacked };
    // How long the buttons wait after the view appears.
    static constexpr int kArmDelayMs = 1000;

    explicit CompanionAdmissionView(const PeerInvitation &invitation, QWidget *parent = nullptr,
                                    Shape shape = Shape::row);

    QString invitationID() const { return m_invitation.invitationID; }
    // The question the buttons answer.
    const PeerInvitation &invitation() const { return m_invitation; }
    QLabel *questionLabel() const { return m_question; }
    QLabel *fingerprintLabel() const { return m_fingerprint; }
    // Shown when a companion of the same name is admitted under another certificate.
    QLabel *sameNameLabel() const { return m_sameName; }
    QPushButton *allowButton() const { return m_allow; }
    QPushButton *declineButton() const { return m_decline; }

signals:
    // The user clicked (or pressed) one of the buttons.
    void answered(bool allow);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void arm(bool armed);

    PeerInvitation m_invitation;
    QTimer *m_armTimer;
    QLabel *m_question;
    QLabel *m_fingerprint;
    QLabel *m_sameName;
    QPushButton *m_allow;
    QPushButton *m_decline;
};

} // namespace dulvo
