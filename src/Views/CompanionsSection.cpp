/*
 * Fills the settings section from the sync controller and passes the user's two decisions back to
 * it: which companion to forget and whether to admit the one asking. The table model keeps its own
 * copy of the admitted peers and replaces it whole when the controller reports a change; the reset
 * that follows makes the section choose again between the list and the hint. Questions and import
 * problems arrive by signal as well, and each is also read once during construction, since a
 * signal sent before the connection was made would be missed.
 */
#include "Views/CompanionsSection.h"

#include "Views/CompanionAdmissionView.h"

#include "Platform/Clock.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Sync/CompanionSyncController.h"
#include "Services/Sync/CompanionSyncService.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace dulvo {

namespace {

// "AA:BB:…" in lines of eight pairs, so the 32 pairs fit a narrow column.
QString fingerprintLines(const QString &fingerprint)
{
    // For 32 pairs `at` takes 0, 8, 16 and 24, which gives four lines. mid() returns what is left
    // when fewer than eight pairs remain, so a shorter fingerprint loses nothing.
    const QStringList pairs = fingerprint.split(QLatin1Char(':'));
    QStringList lines;
    for (qsizetype at = 0; at < pairs.size(); at += 8)
        lines.append(pairs.mid(at, 8).join(QLatin1Char(':')));
    return lines.join(QLatin1Char('\n'));
}

// The day and, under it, the time of day: two short lines for a narrow column.
QString dayAndTime(const QDateTime &when)
{
    // The conversion comes before time() is taken; otherwise the hour would be that of the zone
    // the stored value carries.
    const QTime time = when.toTimeZone(Clock::timeZone()).time();
    return abbreviatedDate(when) + QLatin1Char('\n') + Clock::locale().toString(time, QLocale::ShortFormat);
}

} // namespace

AdmittedCompanionsModel::AdmittedCompanionsModel(CompanionSyncController &sync, QObject *parent)
    : QAbstractTableModel(parent), m_sync(sync), m_entries(sync.admittedPeers())
{
    connect(&m_sync, &CompanionSyncController::admittedPeersChanged, this,
            &AdmittedCompanionsModel::reload);
}

void AdmittedCompanionsModel::reload()
{
    // Views must not read rows while the vector is swapped, so the swap stands between the two
    // reset calls. The reset also drops the selection, even when the chosen companion is still
    // admitted.
    beginResetModel();
    m_entries = m_sync.admittedPeers();
    endResetModel();
}

int AdmittedCompanionsModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a row, and rows have no children. QTreeView does ask
    // for them.
    return parent.isValid() ? 0 : int(m_entries.size());
}

int AdmittedCompanionsModel::columnCount(const QModelIndex &parent) const
{
    // columnCount_ equals the number of real columns, 4, only while it stays last in the enum.
    return parent.isValid() ? 0 : columnCount_;
}

QVariant AdmittedCompanionsModel::data(const QModelIndex &index, int role) const
{
    // The row check keeps entry() in range, whose at() would throw.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const PeerTrustStore::Entry &e = entry(index.row());
    // A fixed-width font makes the pairs line up from one line to the next. The tooltip gives the
    // fingerprint unbroken. Both roles must be answered before the check below turns away
    // everything but display text.
    if (role == Qt::FontRole && index.column() == fingerprint)
        return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (role == Qt::ToolTipRole && index.column() == fingerprint)
        return e.fingerprint;
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case name:
        return e.name;
    case fingerprint:
        return fingerprintLines(e.fingerprint);
    case admitted:
        return e.admittedAt.isValid() ? dayAndTime(e.admittedAt) : QString();
    case lastSeen:
        return e.lastSeenAt.isValid() ? dayAndTime(e.lastSeenAt) : tr("Not yet");
    default:
        return {};
    }
}

QVariant AdmittedCompanionsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case name:
        return tr("Name");
    case fingerprint:
        return tr("Fingerprint");
    case admitted:
        return tr("Admitted");
    case lastSeen:
        return tr("Last seen");
    default:
        return {};
    }
}

CompanionsSection::CompanionsSection(CompanionSyncController &sync, QWidget *parent)
    : QGroupBox(tr("Companions"), parent), m_sync(sync)
{
    auto *rows = new QVBoxLayout(this);
    m_rows = rows;
    m_model = new AdmittedCompanionsModel(sync, this);
    m_list = new QTreeView(this);
    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setWordWrap(true);
    // With the last section stretched, "Last seen" would take the spare width that is meant for
    // the name.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call above, which sets the mode of all sections and would undo this one. It
    // also needs the model in place, because the section has to exist.
    m_list->header()->setSectionResizeMode(AdmittedCompanionsModel::name, QHeaderView::Stretch);
    m_list->header()->setMinimumSectionSize(90);
    m_list->setMinimumHeight(120);
    rows->addWidget(m_list);

    m_empty = new QLabel(tr("Companions you allow to sync are listed here."), this);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    rows->addWidget(m_empty);

    m_forget = new QPushButton(tr("Forget"), this);
    // In a dialog, push buttons are auto-default, so Enter could otherwise press "Forget".
    m_forget->setAutoDefault(false);
    m_forget->setToolTip(tr("Take back the trust in this companion and disconnect it now"));
    rows->addWidget(m_forget, 0, Qt::AlignLeft);

    m_importProblem = new QLabel(this);
    m_importProblem->setObjectName(QStringLiteral("companionImportProblem"));
    // By default QLabel guesses the format, and a message that looks like markup would be rendered
    // instead of shown as written.
    m_importProblem->setTextFormat(Qt::PlainText);
    m_importProblem->setWordWrap(true);
    m_importProblem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rows->addWidget(m_importProblem);
    CompanionSyncService &service = m_sync.service();
    connect(&service, &CompanionSyncService::lastImportProblemChanged, this, &CompanionsSection::showImportProblem);
    showImportProblem(service.lastImportProblem());

    connect(m_forget, &QPushButton::clicked, this, [this] {
        const QModelIndexList chosen = m_list->selectionModel()->selectedRows();
        if (!chosen.isEmpty())
            m_sync.forget(m_model->entry(chosen.first().row()).fingerprint);
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CompanionsSection::updateControls);
    // A model reset clears the selection without sending selectionChanged, so without this
    // connection "Forget" would stay enabled with nothing chosen.
    connect(m_model, &QAbstractItemModel::modelReset, this, &CompanionsSection::updateControls);
    updateControls();

    connect(&m_sync, &CompanionSyncController::admissionAsked, this, &CompanionsSection::showQuestion);
    connect(&m_sync, &CompanionSyncController::admissionClosed, this, &CompanionsSection::showQuestion);
    showQuestion();
}

CompanionAdmissionView *CompanionsSection::question() const { return m_question; }

// The question asked now, or none; a view that is over is deleted later,
// never inside its own signal.
void CompanionsSection::showQuestion()
{
    // Opening and closing a question both lead here, and the controller's current admission
    // decides. A view already showing the same invitation is kept, not rebuilt under the user's
    // pointer.
    const std::optional<PeerInvitation> asked = m_sync.currentAdmission();
    if (m_question && asked && m_question->invitationID() == asked->invitationID)
        return;
    if (m_question) {
        // Disconnecting first means a view on its way out can no longer send an answer. It is
        // hidden because deleteLater() waits for the event loop, and the pointer is cleared by
        // hand because QPointer does so only at deletion.
        m_question->disconnect(this);
        m_question->hide();
        m_question->deleteLater();
        m_question = nullptr;
    }
    if (!asked)
        return;
    m_question = new CompanionAdmissionView(*asked, this, CompanionAdmissionView::Shape::stacked);
    // The lambda holds its own copy of the invitation, so the answer goes with the question this
    // view showed, even if the controller has moved on to another.
    connect(m_question, &CompanionAdmissionView::answered, this,
            [this, shown = m_question->invitation()](bool allow) { m_sync.answerAdmission(shown, allow); });
    m_rows->insertWidget(0, m_question);
}

void CompanionsSection::showImportProblem(const QString &problem)
{
    m_importProblem->setText(problem);
    m_importProblem->setVisible(!problem.isEmpty());
}

void CompanionsSection::updateControls()
{
    const bool any = m_model->rowCount() > 0;
    m_list->setVisible(any);
    m_empty->setVisible(!any);
    m_forget->setVisible(any);
    m_forget->setEnabled(m_list->selectionModel()->hasSelection());
}

} // namespace dulvo
