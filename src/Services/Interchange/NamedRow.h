#pragma once

// A row or entry of an import file the user is told of before anything of
// the file is stored: cells that do not read as their column's type (a
// number column without a number, a currency column without a currency
// code, a category without one of its values, ...), a date that does not
// read, a row that is a total of the rows above. The question names
// each such row (ImportResult::namedRows) and the answer decides what
// becomes of it: ImportFallbacks::leaveOut leaves it out; ImportFallbacks::
// store ("Import All") imports it as its notes said, a field taking the
// value named, a row whose date does not read left out all the same.

#include "Models/Decimal.h"
#include "Services/Interchange/ImportResult.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace dulvo {

class NamedRow {
public:
    // A cell that does not read as written ("cost “abc” is not a number"):
    // on Import All its field takes `value` ("0", "the vehicle's currency").
    void use(const QString &what, const QString &value);
    // An empty cell that takes a default the user is to know of ("currency
    // is empty"): as use(), but no reason to leave out a row the editor
    // refuses for another.
    void fill(const QString &what, const QString &value);
    // The row may not be what it seems ("11 cells where most rows have 12",
    // a JSON entry that reads as a total): Import All imports it as it
    // stands.
    void importAsIs(const QString &what);
    // Import All leaves the row out as well, for `what` ("date “3/4/22” is
    // in none of …", "description “Total” looks like a total of the rows
    // above").
    void leaveOut(const QString &what);

    bool isNamed() const { return !m_problems.empty(); }
    // Some problem leaves the row out whatever the answer (leaveOut()).
    bool leftOutAnyway() const;
    // Some cell did not read as written (use()).
    bool hasUnreadCells() const;

    // Notes the row, named `where` ("Line 4", "Item 2 (“Oil”)"), in `result`
    // as `answer` treats it, and says whether it is imported: one note per
    // cell for a row imported; one note with every reason for a row left
    // out, the editor's own (`refused`, when it would refuse the record made
    // under Import All) last, then in `reason` (when given). Counts the row
    // named, also when only the editor refuses it: every row left out is
    // named before anything is stored; when left out whatever the answer,
    // also in ImportResult::namedLeftOut; when left out, skipped.
    bool settle(ImportResult &result, const QString &where, ImportFallbacks answer, const QString &refused = {},
                QString *reason = nullptr) const;

private:
    struct Problem {
        QString what;
        ImportNote::Outcome outcome;
        QString value;
        bool filled = false; // fill()
    };
    std::vector<Problem> m_problems;
};

// A cell that names a total rather than a record: words that say total in
// English or a common European language ("Total", "Sum", "Subtotal", "Grand
// total", "Total amount", "In total", "Summe", "Gesamt", "Zwischensumme",
// "Total général", "Sous-total", "Totale", "Suma", "Totaal", "Summa", …),
// with nothing beside them but words that go with a total ("sum total",
// "overall", "spent", "costs", "year", "général", …), a year or figure, and a
// currency (a code or a sign, in brackets or not), in any letter case and
// with colons, hyphens and brackets: "Total 2024", "TOTAL (GBP)", "Total
// £:". A cell with any other word ("Total loss assessment", "Sum agreed")
// names no total.
bool looksLikeTotal(QStringView cell);

// The sums of the figures of the rows above a row (a cost, a price), each
// currency apart: of the rows since the last total, and of them all. A row
// whose figure is one of them, summing two rows or more, is their total.
class SumsAbove {
public:
    // Whether `figure` (not zero) in `currency` (a code in any letter case;
    // empty where the row names none) is the sum of two rows or more above.
    bool isSum(const Decimal &figure, QStringView currency) const;
    // A row of records: its figure counts in the sums.
    void add(const Decimal &figure, QStringView currency);
    // A total row: the rows after it are summed anew (and with those above).
    void total();

private:
    struct Sums {
        QString currency;
        Decimal sinceTotal, beforeTotal; // all of them: the two together
        qint64 rowsSinceTotal = 0, rows = 0;
    };
    std::vector<Sums> m_sums;
};

} // namespace dulvo
