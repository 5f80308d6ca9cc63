#pragma once

// The texts made from what a record import could not read: the result's
// summary, which lists the first few notes and counts the rest, and the
// question asked before anything is stored, which lists them all.

#include "Services/Interchange/ImportResult.h"

#include <QString>
#include <QStringList>

namespace dulvo {

// What an import could not read, in file order: the result lists the first
// kShown and counts the rest.
namespace ImportNotes {

inline constexpr int kShown = 20;

void add(QStringList &notes, int &more, const QString &text);
// "Imported 1 item", "Imported 3 items · Skipped 2" (`one` and `many`
// name what was imported), followed by one line per note.
QString summary(const ImportResult &result, const QString &one, const QString &many);
// The notes as lines after a result's first line, "… and 3 more" last.
QString lines(const QStringList &notes, int more);
// "Import failed: " and the error's description.
QString failure(const QString &description);
// “text”
QString quoted(const QString &text);
// What a record whose currency is left empty takes, as a note names it.
QString vehicleCurrency();
// The question asked before an import that names rows or would leave
// columns unread (`readNames`: the names the import reads, "date,
// mileage, …"), counting every row it names and those left out whatever
// the answer. Under it the question lists every note as Import All would
// do (ImportResult::notesAhead).
QString question(const ImportResult &result, const QString &readNames);

} // namespace ImportNotes

} // namespace dulvo
