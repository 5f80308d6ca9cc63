#pragma once

// What a record import did and what it could not take as written: the
// notes, the counts, the result both importers give, and what an import does
// when cells could not be read.

#include "Models/ModelContext.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace dulvo {

// The answers the question before an import offers besides Cancel:
// `anyway` ("Import Anyway") when it only names columns not read;
// `othersOrAll` ("Import the Others", "Import All") when it names rows;
// `others` ("Import the Others") when every row it names is left out
// whatever the answer (ImportResult::namedLeftOut).
enum class ImportAnswers { anyway, othersOrAll, others };

// One thing an import could not take as written, and what it does about it:
// said as done in the result ("…; it was left out") and as to be done in
// the question asked before anything is stored ("…; it will be left out").
struct ImportNote {
    enum class Outcome {
        none,    // `what` alone
        leftOut, // the row or entry is left out
        used,    // the field takes `value` instead
        notRead, // the column is not read
        imported, // the row is imported as it stands, though it looks like no record
    };
    QString what; // "Line 6 has no date", "Line 2: cost “abc” is not a number"
    Outcome outcome = Outcome::none;
    QString value = {}; // for `used`: "0", "Other", "the time of the import"

    QString done() const;
    QString ahead() const;
};

// Texts one after another in one block: a list that may grow as long as a
// file (the notes of a question that names every row of it) held in about
// the bytes its texts take, copied and let go of at once.
class TextList {
public:
    void append(const QString &text);
    qsizetype size() const { return m_ends.size(); }
    bool isEmpty() const { return m_ends.isEmpty(); }
    QString at(qsizetype i) const;
    QStringList toStringList() const;

private:
    QByteArray m_text;         // UTF-8
    QList<qsizetype> m_ends;   // where each text ends in m_text
};

// What an import did: the counts, and what could not be read or was left
// out, in file order.
struct ImportResult {
    int imported = 0;      // records added to the vehicle
    int skipped = 0;       // rows and entries left out
    int unreadColumns = 0; // header names no column of the import is read from
    // Rows and entries named before anything is stored (NamedRow), every
    // one the import would leave out among them: cells that do not read as
    // their column's type, a date that does not read, a look of a total of
    // the rows above, cells that stand off their columns, more or fewer
    // cells than the file's rows have, a record the editor would refuse.
    int namedRows = 0;
    // Of them, those left out whatever the answer (ImportFallbacks).
    int namedLeftOut = 0;
    // The first kShown notes (ImportNotes) as done, the rest only counted;
    // every note as to be done, which the question shows.
    QStringList notes;
    int moreNotes = 0;
    TextList notesAhead;

    void note(const ImportNote &note);
    void note(const QString &text) { note(ImportNote{text}); }
    // Nothing is stored before the user has answered: rows are named, or
    // columns would not be read.
    bool needsAnswer() const { return namedRows > 0 || unreadColumns > 0; }
    // What the question offers (ImportAnswers).
    ImportAnswers answers() const;
    // The counts alone, without the notes.
    ImportResult counts() const;
};

// What an import's store() did: the result and, once stored, the rows the
// main context takes in (ModelContext::takeIn) on its own thread.
struct ImportStored {
    ImportResult result;
    StoreChanges changes;
    bool stored = false; // false: held back for the user (ImportFallbacks::ask)
};

// What an import does with the rows it names (NamedRow) and the columns it
// does not read: `ask` stores nothing when there are any and says so in the
// result (ImportResult::needsAnswer), for the user to choose; `store`
// ("Import All") imports every row as its notes said; `leaveOut` ("Import
// the Others") leaves the named rows out and imports the rest. Either
// leaves the columns unread.
enum class ImportFallbacks { ask, store, leaveOut };

} // namespace dulvo
