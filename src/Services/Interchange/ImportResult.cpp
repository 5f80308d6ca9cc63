#include "Services/Interchange/ImportResult.h"

#include "Services/Interchange/ImportNotes.h"

namespace dulvo {

QString ImportNote::done() const
{
    switch (outcome) {
    case Outcome::none:
        break;
    case Outcome::leftOut:
        return what + QStringLiteral("; it was left out");
    case Outcome::used:
        return what + QStringLiteral("; used ") + value;
    case Outcome::notRead:
        return what + QStringLiteral(" was not read");
    case Outcome::imported:
        return what + QStringLiteral("; it was imported");
    }
    return what;
}

QString ImportNote::ahead() const
{
    switch (outcome) {
    case Outcome::none:
        break;
    case Outcome::leftOut:
        return what + QStringLiteral("; it will be left out");
    case Outcome::used:
        return what + QStringLiteral("; ") + value + QStringLiteral(" will be used");
    case Outcome::notRead:
        return what + QStringLiteral(" will not be read");
    case Outcome::imported:
        return what + QStringLiteral("; it will be imported");
    }
    return what;
}

ImportAnswers ImportResult::answers() const
{
    if (namedRows == 0)
        return ImportAnswers::anyway;
    return namedLeftOut == namedRows ? ImportAnswers::others : ImportAnswers::othersOrAll;
}

void ImportResult::note(const ImportNote &note)
{
    if (notes.size() < ImportNotes::kShown) {
        notes.append(note.done());
        notesAhead.append(note.ahead());
    } else {
        ++moreNotes;
    }
}

} // namespace dulvo
