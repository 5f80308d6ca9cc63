#pragma once

// A row or entry of an import file the user is told of before anything of
// the file is stored: cells that do not read as their column's type (a
// number column without a number, a currency column without a currency
// code, a category without one of its values, ...), a date that does not
// read, a row that looks like a total of the rows above. The question names
// each such row (ImportResult::namedRows) and the answer decides what
// becomes of it: ImportFallbacks::leaveOut leaves it out; ImportFallbacks::
// store ("Import All") imports it as its notes said, a field taking the
// value named, a row whose date does not read left out all the same.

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
    // The row looks like no record ("looks like a total of the rows above"):
    // Import All imports it as it stands.
    void importAsIs(const QString &what);
    // Import All leaves the row out as well, for `what` ("date “3/4/22” is
    // in neither …").
    void leaveOut(const QString &what);

    bool isNamed() const { return !m_problems.empty(); }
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

// A cell that names a total rather than a record, in the common wordings:
// "Total", "Totals", "Subtotal", "Sub-total", "Sub total", "Sum", "Grand
// total", "Running total", "Year total", in any letter case, with or without
// a colon, and with a year or a currency (a code or a symbol, in brackets or
// not) beside them: "Total 2024", "2024 total", "TOTAL (GBP)", "Total £:".
bool looksLikeTotal(QStringView cell);

} // namespace dulvo
