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
    if (notes.size() < ImportNotes::kShown)
        notes.append(note.done());
    else
        ++moreNotes;
    notesAhead.append(note.ahead());
}

ImportResult ImportResult::counts() const
{
    ImportResult out;
    out.imported = imported;
    out.skipped = skipped;
    out.unreadColumns = unreadColumns;
    out.namedRows = namedRows;
    out.namedLeftOut = namedLeftOut;
    return out;
}

void TextList::append(const QString &text)
{
    m_text.append(text.toUtf8());
    m_ends.append(m_text.size());
}

QString TextList::at(qsizetype i) const
{
    const qsizetype from = i == 0 ? 0 : m_ends.at(i - 1);
    return QString::fromUtf8(QByteArrayView(m_text).sliced(from, m_ends.at(i) - from));
}

QStringList TextList::toStringList() const
{
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out.append(at(i));
    return out;
}

} // namespace dulvo
