#pragma once

// The typed cells of imported files: numbers, amounts, mileages and dates as
// spreadsheets and people write them, and JSON number text.

#include "Models/Decimal.h"
#include "Models/Enums.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace dulvo {

// The decimal mark a file writes its numbers with, as its number cells show
// it (CsvCells::decimalMarkShown): a point ("12.50") or a comma ("12,50").
enum class DecimalMark { unknown, point, comma };

// An amount cell as a spreadsheet writes it (CsvCells::readAmountCell).
struct CsvAmount {
    Decimal value;
    QString currency; // the code its symbol or code names ("£89.00": "GBP"); empty without one
    // "1,250" read while the file's decimal mark is unknown: `value` takes
    // the comma as the decimal point (1.250), this as grouping thousands (1250).
    std::optional<Decimal> grouped;
};

// A number cell (CsvCells::readNumberCell), as CsvAmount without a currency.
struct CsvNumber {
    double value = 0;
    std::optional<double> grouped;
};

// What a number cell shows of its file's decimal mark (CsvCells::decimalMarkShown).
struct DecimalMarkShown {
    DecimalMark mark = DecimalMark::unknown;
    bool either = false; // its one comma may be either mark: "1,250"
};

namespace CsvCells {

// A decimal number: commas read as the decimal point, then [+-] digits
// [. digits] [e [+-] digits] as a whole; nothing for any other text and
// for values that are not finite. So a thousands separator makes it none.
std::optional<double> readNumber(QStringView text);
// The same text as an exact amount (the digits as written).
std::optional<Decimal> readAmount(QStringView text);
// A number cell as a spreadsheet writes it: readNumber()'s text, also with
// commas grouping thousands before a point ("1,234.50" is 1234.50) or
// throughout ("1,234,567"). One comma alone is the decimal point ("12,50",
// "1,5", "0,125"), unless it may as well group thousands: one to three
// digits (not starting with 0), the comma and exactly three digits
// ("1,250"). Such a cell is read by `mark`, the file's decimal mark: 1250
// with a point, 1.25 with a comma; while it is unknown, 1.25 and the
// grouped reading beside it (CsvNumber::grouped).
std::optional<CsvNumber> readNumberCell(QStringView text, DecimalMark mark = DecimalMark::unknown);
// An amount cell: readNumberCell()'s text as an exact amount, also with a
// currency symbol or code before or after the number ("£89.00", "89.00 €",
// "EUR 89", "BHD 7.250", "-£5"; the symbols £, €, $, US$, CA$, A$, ¥ and
// JP¥, and every ISO 4217 code, in any letter case). In a currency without
// fractions (the cell's own, else `rowCurrency`, the code the row names)
// commas only group thousands ("¥10,000" is 10000).
std::optional<CsvAmount> readAmountCell(QStringView text, QStringView rowCurrency = {},
                                        DecimalMark mark = DecimalMark::unknown);
// What an amount or number cell as written shows of the file's decimal
// mark: a point for "12.50", "0.125", "1234.567", "1,234.50" and
// "1,234,567"; a comma for "12,50", "1,5" and "0,125"; nothing for whole
// numbers, for "1,250" and "1.250" (either mark: `either` for the comma),
// and for text that is no number.
DecimalMarkShown decimalMarkShown(QStringView text);
// A currency column's cell: three letters, a code as written ("GBP", "eur",
// "XAU"); any other text is none.
bool isCurrencyCodeCell(QStringView text);
// JSON number text as written by the file: no comma rule.
std::optional<double> readNumberText(QStringView text);
std::optional<Decimal> readAmountText(QStringView text);
// [+-] digits as a whole, within 64 bits; no separators.
std::optional<qint64> readWholeNumber(QStringView text);
// A mileage cell: readWholeNumber()'s text, also with its digits grouped
// in threes by commas or spaces, one kind throughout ("40,120",
// "41 020"), and followed by the unit `unit` ("41 020 mi", "8,200km").
// A number followed by the other unit of mileage gives none and that
// unit's word in `otherUnit` (when given).
std::optional<qint64> readMileageCell(QStringView text, MileageUnit unit, QString *otherUnit = nullptr);
// "yyyy-MM-dd" or "dd/MM/yyyy" (day and month may have one digit) of a
// year from 1900 to 2100 (DateRules.h): the start of that local calendar
// day (Clock::fromLocal; its first moment when it has no midnight), as a
// moment given in UTC. Nothing for a day the zone skipped.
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
