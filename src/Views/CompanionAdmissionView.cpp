/*
 * Puts one yes-or-no question about a companion and reports the answer through a signal. The
 * constructor fills the labels from the invitation, keeps a copy of it and arranges the same
 * widgets in one of two shapes. Each time the view is shown, both buttons are disabled and a
 * one-shot timer enables them again. The view does not close itself after an answer; that is left
 * to whoever receives answered().
 */
#include "Views/CompanionAdmissionView.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace dulvo {

CompanionAdmissionView::CompanionAdmissionView(const PeerInvitation &invitation, QWidget *parent, Shape shape)
    : QFrame(parent), m_invitation(invitation), m_armTimer(new QTimer(this)), m_question(new QLabel(this)),
      m_fingerprint(new QLabel(this)), m_sameName(new QLabel(this)), m_allow(new QPushButton(tr("Allow"), this)),
      m_decline(new QPushButton(tr("Don't Allow"), this))
{
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName(tr("Companion asking to sync"));

    // The name comes with the invitation, so any markup in it has to appear as typed and not be
    // rendered.
    m_question->setTextFormat(Qt::PlainText);
    m_question->setWordWrap(true);
    m_question->setText(tr("“%1” asks to sync with this computer. Allow only a phone you recognise.")
                            .arg(invitation.displayName));
    m_fingerprint->setTextFormat(Qt::PlainText);
    m_fingerprint->setWordWrap(true);
    m_fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // 32 pairs on two lines of 16, so a narrow window still shows them all.
    QString pairs = invitation.fingerprint;
    // 32 pairs and 31 colons make 95 characters. The first 16 pairs with their 15 colons fill
    // indexes 0 to 46, so the middle colon is at 47. Text of another length is shown unbroken.
    if (pairs.size() == 95 && pairs.at(47) == u':')
        pairs[47] = u'\n';
    m_fingerprint->setText(tr("Certificate fingerprint:") + u'\n' + pairs);
    m_fingerprint->setToolTip(invitation.fingerprint);
    m_sameName->setTextFormat(Qt::PlainText);
    m_sameName->setWordWrap(true);
    m_sameName->setText(tr("A companion named “%1” is allowed already, with another certificate. Allow this "
                           "one only if it is that phone set up again: another device may have taken its name.")
                            .arg(invitation.displayName));
    // While hidden, the label takes no room in either layout.
    m_sameName->setVisible(invitation.nameAlreadyAdmitted);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Measured from the label's font before the fixed one replaces it: 10 points become 9.
    fixed.setPointSizeF(m_fingerprint->font().pointSizeF() * 0.9);
    m_fingerprint->setFont(fixed);

    // Neither is a default button: Enter typed in the window never answers.
    for (QPushButton *b : {m_allow, m_decline}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::StrongFocus);
    }
    connect(m_allow, &QPushButton::clicked, this, [this] { emit answered(true); });
    connect(m_decline, &QPushButton::clicked, this, [this] { emit answered(false); });
    // Tab goes as the eye does: "Don't Allow", then "Allow".
    setTabOrder(m_decline, m_allow);
    m_armTimer->setSingleShot(true);
    m_armTimer->setInterval(kArmDelayMs);
    connect(m_armTimer, &QTimer::timeout, this, [this] { arm(true); });
    // Disabled from the start, so the buttons cannot answer before the first show event.
    arm(false);

    if (shape == Shape::row) {
        // The buttons beside the question, the fingerprint under both: the
        // strip is no wider than the fingerprint's two lines.
        auto *grid = new QGridLayout(this);
        grid->setContentsMargins(10, 6, 10, 6);
        grid->setVerticalSpacing(2);
        grid->addWidget(m_question, 0, 0);
        grid->addWidget(m_decline, 0, 1, Qt::AlignTop);
        grid->addWidget(m_allow, 0, 2, Qt::AlignTop);
        grid->addWidget(m_sameName, 1, 0, 1, 3);
        grid->addWidget(m_fingerprint, 2, 0, 1, 3);
        grid->setColumnStretch(0, 1);
        // A widget can have only one layout, so the stacked one below must not be built as well.
        return;
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_decline);
    buttons->addWidget(m_allow);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(2);
    column->addWidget(m_question);
    column->addWidget(m_sameName);
    column->addWidget(m_fingerprint);
    column->addLayout(buttons);
}

void CompanionAdmissionView::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. The question was already there, so the wait does not begin again.
    if (event->spontaneous())
        return;
    // Appearing where something else was, it waits before it takes an answer.
    arm(false);
    // Starting a running timer restarts it, so a view hidden and shown again within the second
    // waits the full time once more.
    m_armTimer->start();
}

void CompanionAdmissionView::arm(bool armed)
{
    m_allow->setEnabled(armed);
    m_decline->setEnabled(armed);
}

} // namespace dulvo
