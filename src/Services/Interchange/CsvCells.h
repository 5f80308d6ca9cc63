#pragma once

// The typed cells of imported files: numbers, amounts, mileages and dates as
// spreadsheets and people write them, and JSON number text.
//
// A number cell is read by its file's convention, decided once from all the
// file's number cells (NumberSurvey), as spreadsheet programs' own import
// does. A cell holding both marks shows which is its decimal mark: the last
// ("1.234,50", "1,234.50"). A mark followed by other than three digits is a
// decimal mark ("12,50", "0.125", "1234,567"). The other mark, a space, a
// no-break space or an apostrophe groups digits ("1 234,50", "1'234.50",
// "1.234.567"). A cell whose one mark is followed by exactly
// three digits ("1,250", "1.250") reads as the file's convention says: the
// decimal mark where the file shows that mark as its decimal mark, grouping
// thousands where it shows the other. In a file whose cells show no decimal
// mark, or both, such a cell still reads two ways and gives both readings,
// taking the one the user's locale reads (in en_GB "1,250" is 1250 and
// "1.250" is 1.25), as a number typed into a field is read: the same in
// every file. In a file whose cells show both decimal marks, a cell that
// shows the one fewer cells show says so. Digits are grouped in threes or
// the Indian way ("1,23,456": the last three, twos before them). In a
// whole-number column (mileage) such a mark groups thousands, and reads two
// ways only where the file shows that mark as its decimal mark.
//
// An amount may have a currency's sign or code before or after it, as a
// typed amount may (CurrencySigns.h): "£89.00", "89.00 €", "EUR 89",
// "₹1,23,456.50", "Rs. 450", "SFr. 45.00".

#include "Models/Decimal.h"
#include "Models/Enums.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace dulvo {

// A decimal mark: a point ("12.50") or a comma ("12,50").
enum class DecimalMark { unknown, point, comma };

// How a file writes its numbers, as all its number cells show it.
struct NumberConvention {
    // The decimal mark the file's cells show; where they show both, the one
    // more of them show (the point when as many show each).
    DecimalMark mark = DecimalMark::unknown;
    bool both = false; // some cells show the point as their decimal mark, others the comma

    // Whether the file shows `m` as a decimal mark.
    bool shows(DecimalMark m) const { return m != DecimalMark::unknown && (both || mark == m); }
};

// An amount cell as a spreadsheet writes it (CsvCells::readAmountCell).
struct CsvAmount {
    Decimal value;
    // The code its sign or code names beside the row's currency
    // (CurrencyMark::in(): "£89.00": "GBP"; "$5" in a row in CAD: "CAD");
    // where the sign names more than one currency and none for sure, the
    // usual one ("$5" in a row without a currency: "USD", `namesSeveral`).
    // Empty without a sign or code.
    QString currency;
    bool namesSeveral = false;
    // The cell still reads two ways: the reading not taken ("1,250" in a file
    // that shows no decimal mark, in en_GB: 1250 taken, 1.25 here).
    std::optional<Decimal> other;
    // In a file whose cells show both decimal marks, the cell shows the one
    // fewer of them show ("12,50" among more points).
    bool lessCommonMark = false;
};

// What a currency column's cell names (CsvCells::readCurrencyCell).
struct CsvCurrency {
    QString code;              // in capitals; empty: no currency
    bool namesSeveral = false; // a sign of several currencies: `code` is its usual one
};

// A number cell (CsvCells::readNumberCell), as CsvAmount without a currency.
struct CsvNumber {
    double value = 0;
    std::optional<double> other;
    bool lessCommonMark = false;
};

// A mileage cell (CsvCells::readMileageCell): a whole number, and where the
// cell still reads two ways ("45.500" in a file that writes decimals with a
// point), its reading as a decimal number.
struct CsvMileage {
    qint64 value = 0;
    std::optional<Decimal> other;
};

// The order in which a file writes the parts of its dates.
enum class DateOrder { unknown, dayFirst, monthFirst, yearFirst };

// How a file writes its dates, as all its date cells show it
// (CsvCells::DateSurvey).
struct DateConvention {
    // Of the dates written with the year last, the order they show (where
    // they show both, the one more of them show; day first when as many);
    // yearFirst where every date that shows an order writes its year first.
    DateOrder order = DateOrder::unknown;
    bool both = false; // some dates show day first, others month first

    // Whether a date written with its year last that reads both ways is
    // read by the file's order alone.
    bool decides() const { return !both && (order == DateOrder::dayFirst || order == DateOrder::monthFirst); }
};

// A date cell (CsvCells::readDayCell): the calendar day taken, and where the
// cell still reads two ways ("03/04/2024" in a file whose other dates do not
// show which), the day its other reading gives.
struct CsvDay {
    QDate day;
    std::optional<QDate> other;
};

// What a number cell shows of its file's convention (CsvCells::decimalMarkShown).
struct DecimalMarkShown {
    DecimalMark mark = DecimalMark::unknown; // the decimal mark it shows as its own
    DecimalMark either = DecimalMark::unknown; // its one mark may be either: "1,250", "1.250"
};

namespace CsvCells {

// The convention of a file, from what each of its number cells shows.
class NumberSurvey {
public:
    // An amount, number or mileage cell of the file.
    void see(QStringView cell);
    NumberConvention convention() const;

private:
    qint64 m_points = 0;
    qint64 m_commas = 0;
};

// Why a cell read by `convention` still reads two ways, to stand in
// brackets after its readings: "the file's other numbers do not show which",
// "the file writes decimals both with a point and with a comma", "the file
// writes decimals with a point".
QString whyTwoWays(const NumberConvention &convention);
// What a cell that shows the decimal mark fewer of the file's cells show
// (`lessCommonMark`) does: "writes decimals with a comma, the file's other
// numbers mostly with a point".
QString whyLessCommon(const NumberConvention &convention);

// A number cell as a spreadsheet writes it, [+-] and its digits with their
// marks, read by the file's `convention` (see above); also with an exponent
// after digits with one decimal mark at most ("1.5e3"). Nothing for any
// other text and for values that are not finite.
std::optional<CsvNumber> readNumberCell(QStringView text, const NumberConvention &convention = {});
// An amount cell: readNumberCell()'s text as an exact amount, also with a
// currency's sign or code before or after the number (splitCurrencyMark:
// "£89.00", "89.00 €", "EUR 89", "BHD 7.250", "-£5", "Rs. 450"), the sign
// read beside `rowCurrency`, the code the row names. In a currency without
// fractions (the one the cell's sign names, else the row's) a mark followed
// by three digits only groups thousands ("¥10,000" is 10000).
std::optional<CsvAmount> readAmountCell(QStringView text, QStringView rowCurrency = {},
                                        const NumberConvention &convention = {});
// What an amount or number cell as written shows of its file's convention:
// a point for "12.50", "0.125", "1234.567", "1,234.50", "1'234.50" and
// "1,234,567"; a comma for "12,50", "1,5", "1.234,50", "1 234,50" and
// "1.234.567"; nothing for whole numbers, for text that is no number and
// for "1,250" and "1.250", whose mark may be either (`either`).
DecimalMarkShown decimalMarkShown(QStringView text);
// A currency column's cell: the code of a currency in use in any letter
// case ("GBP", "eur") or a currency's sign ("€", "US$"; "$", a sign of
// several currencies, as its usual one, "USD"); any other text names none
// ("Euro", "XXX", "50.00").
CsvCurrency readCurrencyCell(QStringView text);
// JSON number text as written by the file: no comma rule.
std::optional<double> readNumberText(QStringView text);
std::optional<Decimal> readAmountText(QStringView text);
// [+-] digits as a whole, within 64 bits; no separators.
std::optional<qint64> readWholeNumber(QStringView text);
// A mileage cell: [+-] and digits, also grouped ("40,120", "41 020",
// "43.000", "1'234'567", "1,24,000") as the file's `convention` reads them,
// and followed by the unit `unit` ("41 020 mi", "8,200km"). A number with a
// decimal mark is none. A number followed by the other unit of mileage
// gives none and that unit's word in `otherUnit` (when given).
std::optional<CsvMileage> readMileageCell(QStringView text, MileageUnit unit, const NumberConvention &convention = {},
                                          QString *otherUnit = nullptr);
// The dates of a spreadsheet's cells (readDayCell) are read by their file's
// order of day and month, decided once from all its date cells
// (DateSurvey). A date written with its year first ("2024-03-05") shows its
// order itself. One written with its year last shows it where only one
// order makes a date of it ("31/12/2023" day first, "12/31/2023" month
// first); "03/04/2024" reads as the file's order says: day first where the
// file shows day-first dates and no month-first ones, month first where it
// shows month-first and no day-first ones. In a file that shows neither
// order, or both, such a date still reads two ways and gives both readings,
// the day-first one taken (or, where the file shows both, the one more of
// its dates show).
class DateSurvey {
public:
    // A date cell of the file.
    void see(QStringView cell);
    DateConvention convention() const;

private:
    qint64 m_dayFirst = 0;
    qint64 m_monthFirst = 0;
    qint64 m_yearFirst = 0;
};

// A date cell ("2024-03-05", "5/3/2024", "12/31/2023": day and month of
// one or two digits) of a year from 1900 to 2100 (DateRules.h), read by
// the file's `convention` as above. Nothing for any other text.
std::optional<CsvDay> readDayCell(QStringView text, const DateConvention &convention = {});
// Why readDayCell() gives nothing for `text`, to follow "date “…” ": "is
// in none of yyyy-MM-dd, dd/MM/yyyy and MM/dd/yyyy", "is not from 1900 to
// 2100"; empty when it gives a day.
QString dayCellProblem(QStringView text);
// Why a date read by `convention` still reads two ways, to stand in
// brackets after its readings: "the file's other dates do not show which",
// "the file writes dates both day first and month first".
QString whyDatesTwoWays(const DateConvention &convention);
// The start of local calendar day `day` (Clock::fromLocal; its first moment
// when it has no midnight), as a moment given in UTC; nothing for a day the
// zone skipped.
std::optional<QDateTime> dayStart(QDate day);

// "yyyy-MM-dd" or "dd/MM/yyyy" (day and month may have one digit) of a
// year from 1900 to 2100 (DateRules.h), as a JSON import file writes its
// dates: the start of that local calendar day (dayStart). Nothing for a day
// the zone skipped.
std::optional<QDateTime> readDate(QStringView text);
// The calendar day of the same text, without the time zone work (so a day
// the zone skipped too).
std::optional<QDate> readDay(QStringView text);
// Why readDate() gives nothing for `text`, to follow "date “…” ": "is in
// neither yyyy-MM-dd nor dd/MM/yyyy", "is not from 1900 to 2100" or
// skippedDayProblem(); empty when it gives a date.
QString dayProblem(QStringView text);
// "is a day the clocks skipped in Pacific/Kiritimati" (the clock's zone).
QString skippedDayProblem();

} // namespace CsvCells

} // namespace dulvo
