#include "Services/Interchange/NamedRow.h"

#include "Services/Common/CurrencySigns.h"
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
    if (m_problems.empty() && refused.isEmpty())
        return true;
    // A row the editor refuses is left out whatever the answer, and so is
    // one a problem leaves out.
    const bool leftOutAnyway =
        !refused.isEmpty() || std::any_of(m_problems.begin(), m_problems.end(), [](const Problem &p) {
            return p.outcome == ImportNote::Outcome::leftOut;
        });
    ++result.namedRows;
    if (leftOutAnyway)
        ++result.namedLeftOut;
    if (answer != ImportFallbacks::leaveOut && !leftOutAnyway) {
        for (const Problem &p : m_problems)
            result.note(ImportNote{where + QStringLiteral(": ") + p.what, p.outcome, p.value});
        return true;
    }
    // One note with every reason; the editor's own last. Empty cells filled
    // are no reason to leave out a row the editor refuses.
    QStringList whats;
    for (const Problem &p : m_problems)
        if (!(p.filled && !refused.isEmpty()))
            whats.append(p.what);
    if (!refused.isEmpty())
        whats.append(refused);
    const QString why = whats.join(QStringLiteral("; "));
    result.note(ImportNote{where + QStringLiteral(": ") + why, ImportNote::Outcome::leftOut});
    ++result.skipped;
    if (reason)
        *reason = why;
    return false;
}

namespace {

// Whether `cell` holds "tot" or "sum" in any letter case: every wording
// does, and most cells do not. Looked at in every cell of a file.
bool mayNameATotal(QStringView cell)
{
    const char16_t *p = cell.utf16();
    for (qsizetype i = 0; i + 2 < cell.size(); ++i) {
        const char16_t c = p[i] | 0x20;
        if ((c == u't' && (p[i + 1] | 0x20) == u'o' && (p[i + 2] | 0x20) == u't')
            || (c == u's' && (p[i + 1] | 0x20) == u'u' && (p[i + 2] | 0x20) == u'm'))
            return true;
    }
    return false;
}

} // namespace

bool looksLikeTotal(QStringView cell)
{
    if (!mayNameATotal(cell))
        return false;
    const QStringView text = trimmedHorizontally(cell);
    if (text.size() > 40)
        return false;
    // The words, without a colon after them, brackets around them, a year
    // or a currency's sign or code.
    QStringList words;
    for (QStringView word : text.tokenize(u' ', Qt::SkipEmptyParts)) {
        while (!word.isEmpty() && QStringView(u":()[]").contains(word.back()))
            word.chop(1);
        while (!word.isEmpty() && QStringView(u"([").contains(word.front()))
            word = word.sliced(1);
        word = trimmedHorizontally(word);
        if (word.isEmpty())
            continue;
        const bool year = word.size() == 4 && std::all_of(word.begin(), word.end(), [](QChar c) {
                              return c >= u'0' && c <= u'9';
                          });
        if (year || CurrencyMark::of(word))
            continue;
        words.append(word.toString().toLower());
    }
    static const QLatin1StringView wordings[] = {
        QLatin1StringView("total"),         QLatin1StringView("totals"),        QLatin1StringView("subtotal"),
        QLatin1StringView("subtotals"),     QLatin1StringView("sub-total"),     QLatin1StringView("sub-totals"),
        QLatin1StringView("sub total"),     QLatin1StringView("sum"),           QLatin1StringView("grand total"),
        QLatin1StringView("running total"), QLatin1StringView("year total"),
    };
    const QString said = words.join(QLatin1Char(' '));
    return std::any_of(std::begin(wordings), std::end(wordings), [&said](QLatin1StringView w) { return said == w; });
}

} // namespace dulvo
