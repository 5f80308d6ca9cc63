#include "Services/Interchange/NamedRow.h"

#include "Services/Common/TextRules.h"

#include <QStringList>

#include <algorithm>

namespace dulvo {

void NamedRow::use(const QString &what, const QString &value)
{
    m_problems.push_back({what, ImportNote::Outcome::used, value});
}

void NamedRow::fill(const QString &what, const QString &value)
{
    m_problems.push_back({what, ImportNote::Outcome::used, value, true});
}

void NamedRow::importAsIs(const QString &what) { m_problems.push_back({what, ImportNote::Outcome::imported, {}}); }

void NamedRow::leaveOut(const QString &what) { m_problems.push_back({what, ImportNote::Outcome::leftOut, {}}); }

bool NamedRow::hasUnreadCells() const
{
    return std::any_of(m_problems.begin(), m_problems.end(),
                       [](const Problem &p) { return p.outcome == ImportNote::Outcome::used && !p.filled; });
}

bool NamedRow::settle(ImportResult &result, const QString &where, ImportFallbacks answer, const QString &refused,
                      QString *reason) const
{
    const auto leave = [&](const QString &why) {
        result.note(ImportNote{where + QStringLiteral(": ") + why, ImportNote::Outcome::leftOut});
        ++result.skipped;
        if (reason)
            *reason = why;
        return false;
    };
    // A row the editor refuses is left out whatever the answer: its empty
    // cells are no reason to ask about it.
    const bool refusedOnly = !refused.isEmpty()
                             && std::all_of(m_problems.begin(), m_problems.end(), [](const Problem &p) { return p.filled; });
    if (m_problems.empty() || refusedOnly)
        return refused.isEmpty() ? true : leave(refused);
    ++result.namedRows;
    const bool leftOut = answer == ImportFallbacks::leaveOut || !refused.isEmpty()
                         || std::any_of(m_problems.begin(), m_problems.end(), [](const Problem &p) {
                                return p.outcome == ImportNote::Outcome::leftOut;
                            });
    if (!leftOut) {
        for (const Problem &p : m_problems)
            result.note(ImportNote{where + QStringLiteral(": ") + p.what, p.outcome, p.value});
        return true;
    }
    const bool byEditor = answer != ImportFallbacks::leaveOut && !refused.isEmpty();
    QStringList whats;
    for (const Problem &p : m_problems)
        if (!(byEditor && p.filled))
            whats.append(p.what);
    if (byEditor)
        whats.append(refused);
    return leave(whats.join(QStringLiteral("; ")));
}

bool looksLikeTotal(QStringView cell)
{
    QStringView text = trimmedHorizontally(cell);
    // Most cells are none of these, which their length or first letter shows.
    if (text.isEmpty() || text.size() > 32 || !QStringView(u"tTsSgG").contains(text.front()))
        return false;
    if (text.endsWith(u':'))
        text = trimmedHorizontally(text.chopped(1));
    QStringView words[3];
    int count = 0;
    for (QStringView word : text.tokenize(u' ', Qt::SkipEmptyParts)) {
        word = trimmedHorizontally(word);
        if (word.isEmpty())
            continue;
        if (count == 2)
            return false;
        words[count++] = word;
    }
    const auto is = [](QStringView word, QLatin1StringView name) {
        return word.compare(name, Qt::CaseInsensitive) == 0;
    };
    if (count == 1)
        return is(words[0], QLatin1StringView("total")) || is(words[0], QLatin1StringView("subtotal"))
               || is(words[0], QLatin1StringView("sum"));
    return count == 2 && is(words[0], QLatin1StringView("grand")) && is(words[1], QLatin1StringView("total"));
}

} // namespace dulvo
