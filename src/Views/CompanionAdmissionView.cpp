#include "Views/CompanionAdmissionView.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace dulvo {

CompanionAdmissionView::CompanionAdmissionView(const PeerInvitation &invitation, QWidget *parent)
    : QFrame(parent), m_invitationID(invitation.invitationID), m_question(new QLabel(this)),
      m_fingerprint(new QLabel(this)), m_allow(new QPushButton(tr("Allow"), this)),
      m_decline(new QPushButton(tr("Don't Allow"), this))
{
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName(tr("Companion asking to sync"));

    m_question->setTextFormat(Qt::PlainText);
    m_question->setWordWrap(true);
    m_question->setText(tr("“%1” asks to sync with this computer. Allow only a phone you recognise.")
                            .arg(invitation.displayName));
    m_fingerprint->setTextFormat(Qt::PlainText);
    m_fingerprint->setWordWrap(true);
    m_fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // 32 pairs on two lines of 16, so a narrow window still shows them all.
    QString pairs = invitation.fingerprint;
    if (pairs.size() == 95 && pairs.at(47) == u':')
        pairs[47] = u'\n';
    m_fingerprint->setText(tr("Certificate fingerprint:") + u'\n' + pairs);
    m_fingerprint->setToolTip(invitation.fingerprint);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(m_fingerprint->font().pointSizeF() * 0.9);
    m_fingerprint->setFont(fixed);

    // Neither is a default button: Enter typed in the window never answers.
    for (QPushButton *b : {m_allow, m_decline}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::StrongFocus);
    }
    connect(m_allow, &QPushButton::clicked, this, [this] { emit answered(true); });
    connect(m_decline, &QPushButton::clicked, this, [this] { emit answered(false); });

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_question);
    texts->addWidget(m_fingerprint);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->addLayout(texts, 1);
    row->addWidget(m_decline);
    row->addWidget(m_allow);
}

} // namespace dulvo
