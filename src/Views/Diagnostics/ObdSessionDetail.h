#pragma once

// The read-only sheet of one OBD snapshot, with its assessment beside the
// other snapshots of its vehicle (newest first). It shows the snapshot as it
// is now and again after every change of the store while it is open (a
// companion's envelope taken in, for one); a snapshot deleted meanwhile
// closes it.

#include "Views/Components/Sheets/Sheet.h"

#include <QString>
#include <QStringList>

#include <array>
#include <utility>
#include <vector>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace dulvo {

class AssessmentBadge;
class OBDSession;

class ObdSessionDetail : public Sheet {
    Q_OBJECT
public:
    explicit ObdSessionDetail(OBDSession *session, QWidget *parent = nullptr);

    // Parts, for tests: the rows of the section titled `title` ("Session",
    // "Vehicle Identity", "Decoded Data") as shown, label then value; the
    // trouble codes' text, the raw-log box's editor and the notes box.
    std::vector<std::pair<QString, QString>> shownRows(const QString &title) const;
    QLabel *codesLabel() const { return m_codes; }
    QPlainTextEdit *rawLogEditor() const { return m_raw; }
    QGroupBox *notesBox() const { return m_notesBox; }
    AssessmentBadge *badge() const { return m_badge; }
    // The findings' texts as shown.
    QStringList findingTexts() const;

private:
    struct Section {
        QGroupBox *box = nullptr;
        std::vector<std::pair<QLabel *, QLabel *>> rows;
    };

    Section makeSection(const QString &title, std::size_t rowCount, QWidget *parent);
    void refresh();

    OBDSession *m_session;
    std::array<Section, 3> m_sections;
    AssessmentBadge *m_badge = nullptr;
    QWidget *m_findings = nullptr;
    QVBoxLayout *m_findingRows = nullptr;
    QLabel *m_codes = nullptr;
    QPlainTextEdit *m_raw = nullptr;
    QGroupBox *m_notesBox = nullptr;
    QLabel *m_notes = nullptr;
};

} // namespace dulvo
