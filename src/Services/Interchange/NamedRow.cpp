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

bool NamedRow::leftOutAnyway() const
{
    return std::any_of(m_problems.begin(), m_problems.end(),
                       [](const Problem &p) { return p.outcome == ImportNote::Outcome::leftOut; });
}

namespace {

// Whether `cell` holds the start of a word that says total ("tot", "sum",
// "som", "ges", "raz", "cel", "yht", "sam") in any letter case: every
// wording does, and most cells do not. Looked at in every cell of a file.
bool mayNameATotal(QStringView cell)
{
    const char16_t *p = cell.utf16();
    const auto is = [p](qsizetype i, char16_t b, char16_t c) {
        return (p[i + 1] | 0x20) == b && (p[i + 2] | 0x20) == c;
    };
    for (qsizetype i = 0; i + 2 < cell.size(); ++i) {
        switch (p[i] | 0x20) {
        case u't':
            if (is(i, u'o', u't'))
                return true;
            break;
        case u's':
            if (is(i, u'u', u'm') || is(i, u'o', u'm') || is(i, u'a', u'm'))
                return true;
            break;
        case u'g':
            if (is(i, u'e', u's'))
                return true;
            break;
        case u'r':
            if (is(i, u'a', u'z'))
                return true;
            break;
        case u'c':
            if (is(i, u'e', u'l'))
                return true;
            break;
        case u'y':
            if (is(i, u'h', u't'))
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

// Words that say total, in small letters.
constexpr QStringView kTotalWords[] = {
    u"total",      u"totals",        u"subtotal",      u"subtotals",    u"sum",          u"sums",
    u"grandtotal", u"summe",         u"summen",        u"gesamt",       u"gesamtsumme",  u"gesamtbetrag",
    u"gesamtkosten", u"insgesamt",   u"zwischensumme", u"endsumme",     u"endbetrag",    u"jahressumme",
    u"somme",      u"sommes",        u"totaux",        u"totale",       u"totali",       u"subtotale",
    u"somma",      u"suma",          u"sumas",         u"soma",         u"somas",        u"totaal",
    u"subtotaal",  u"totaalbedrag",  u"som",           u"totalt",       u"summa",        u"sammanlagt",
    u"yhteensä",   u"razem",         u"celkem",
};

// Words that go with a total, in small letters.
constexpr QStringView kBesideTotal[] = {
    // English
    u"grand", u"running", u"sub", u"year", u"yearly", u"annual", u"month", u"monthly", u"overall", u"in",
    u"amount", u"amounts", u"spent", u"cost", u"costs", u"s" /* cost(s) */, u"paid", u"price", u"value", u"all", u"to",
    u"date", u"so", u"far", u"of", u"the", u"for", u"final", u"net", u"gross", u"general", u"incl", u"excl",
    u"including", u"excluding", u"vat", u"tax", u"ytd", u"page",
    // German
    u"betrag", u"kosten", u"jahr", u"jahres", u"alle", u"netto", u"brutto", u"inkl", u"exkl", u"mwst", u"bisher",
    // French
    u"général", u"générale", u"generale", u"montant", u"coût", u"coûts", u"cout", u"couts", u"année", u"annuel",
    u"annuelle", u"en", u"du", u"de", u"des", u"la", u"le", u"sous", u"ttc", u"ht", u"tva",
    // Italian, Spanish, Portuguese, Dutch
    u"complessivo", u"complessiva", u"importo", u"costo", u"costi", u"anno", u"del", u"della", u"iva", u"importe",
    u"coste", u"costes", u"costos", u"año", u"geral", u"valor", u"custo", u"custos", u"ano", u"bedrag", u"jaar",
    u"btw",
};

template <std::size_t N> bool among(QStringView word, const QStringView (&words)[N])
{
    return std::any_of(std::begin(words), std::end(words), [word](QStringView w) { return w == word; });
}

// A word that names a currency: a code or a sign ("GBP", "£", "US$", "SFr.").
// A longer word is none that goes with a total (and is not looked up).
bool namesCurrency(QStringView word) { return word.size() <= 4 && CurrencyMark::of(word).has_value(); }

} // namespace

bool looksLikeTotal(QStringView cell)
{
    if (!mayNameATotal(cell))
        return false;
    const QStringView text = trimmedHorizontally(cell);
    if (text.size() > 60)
        return false;
    const auto punctuation = [](QChar c) { return QStringView(u":;,.=*()[]").contains(c); };
    bool total = false;
    for (const QStringView written : text.tokenize(u' ', Qt::SkipEmptyParts)) {
        QStringView word = written;
        while (!word.isEmpty() && punctuation(word.back()))
            word.chop(1);
        while (!word.isEmpty() && punctuation(word.front()))
            word = word.sliced(1);
        word = trimmedHorizontally(word);
        if (word.isEmpty())
            continue;
        // The parts of "Sub-total", "cost(s)", "2023/24"; a currency's sign
        // or code, whole ("SFr.", "(€)") or as a part ("Total-EUR"), is
        // looked up only where a part says nothing else.
        static const QStringView between = u"-/()[].";
        bool known = true;
        for (qsizetype from = 0; from < word.size();) {
            qsizetype to = from;
            while (to < word.size() && !between.contains(word[to]))
                ++to;
            const QStringView part = word.sliced(from, to - from);
            from = to + 1;
            if (std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
                continue; // a year or a figure; nothing at all between two marks
            const QString small = part.toString().toLower();
            if (among(small, kTotalWords))
                total = true;
            else if (!among(small, kBesideTotal) && !namesCurrency(part))
                known = false;
        }
        if (!known && !namesCurrency(written) && !namesCurrency(word))
            return false;
    }
    return total;
}

bool SumsAbove::isSum(const Decimal &figure, QStringView currency) const
{
    if (figure.isZero())
        return false;
    // A figure that names no currency may sum the rows of any.
    return std::any_of(m_sums.begin(), m_sums.end(), [&](const Sums &s) {
        return (currency.isEmpty() || s.currency.compare(currency, Qt::CaseInsensitive) == 0)
               && ((s.rowsSinceTotal >= 2 && figure == s.sinceTotal)
                   || (s.rows >= 2 && figure == s.beforeTotal + s.sinceTotal));
    });
}

void SumsAbove::add(const Decimal &figure, QStringView currency)
{
    if (figure.isZero())
        return;
    auto it = std::find_if(m_sums.begin(), m_sums.end(), [currency](const Sums &s) {
        return s.currency == currency || s.currency.compare(currency, Qt::CaseInsensitive) == 0;
    });
    if (it == m_sums.end())
        it = m_sums.insert(m_sums.end(), Sums{currency.toString(), Decimal(), Decimal()});
    it->sinceTotal += figure;
    ++it->rowsSinceTotal;
    ++it->rows;
}

void SumsAbove::total()
{
    for (Sums &s : m_sums) {
        s.beforeTotal += s.sinceTotal;
        s.sinceTotal = Decimal();
        s.rowsSinceTotal = 0;
    }
}

} // namespace dulvo
