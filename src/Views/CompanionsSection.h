#pragma once

// The settings sheet's "Companions" section: every companion the user has
// admitted (name, certificate fingerprint, when admitted, when last
// connected) and "Forget", which takes the chosen one's trust back at once
// and closes its connection. Under them, while the last import from a
// companion was refused, why ("Companion import failed: vehicles[0]…"), as
// plain text. Above them, while a companion asks to join, the same question
// the window's footer shows (the settings sheet holds the window while it is
// open), answered here as there.

#include "Platform/PeerTrustStore.h"

#include <QAbstractTableModel>
#include <QGroupBox>
#include <QPointer>

#include <vector>

class QLabel;
class QPushButton;
class QTreeView;
class QVBoxLayout;

namespace dulvo {

class CompanionAdmissionView;
class CompanionSyncController;

class AdmittedCompanionsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { name, fingerprint, admitted, lastSeen, columnCount_ };

    explicit AdmittedCompanionsModel(CompanionSyncController &sync, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const PeerTrustStore::Entry &entry(int row) const { return m_entries.at(std::size_t(row)); }

private:
    void reload();

    CompanionSyncController &m_sync;
    std::vector<PeerTrustStore::Entry> m_entries;
};

class CompanionsSection : public QGroupBox {
    Q_OBJECT
public:
    explicit CompanionsSection(CompanionSyncController &sync, QWidget *parent = nullptr);

    QTreeView *list() const { return m_list; }
    QPushButton *forgetButton() const { return m_forget; }
    // Why the last import was refused; hidden while there is nothing to say.
    QLabel *importProblemLabel() const { return m_importProblem; }
    // The companion asking to join now, if any.
    CompanionAdmissionView *question() const;

private:
    void updateControls();
    void showImportProblem(const QString &problem);
    void showQuestion();

    CompanionSyncController &m_sync;
    AdmittedCompanionsModel *m_model;
    QTreeView *m_list;
    QLabel *m_empty;
    QPushButton *m_forget;
    QLabel *m_importProblem;
    QVBoxLayout *m_rows;
    QPointer<CompanionAdmissionView> m_question;
};

} // namespace dulvo
