#pragma once

// The CSV side of the record importers: the header and rows of a file, what
// the whole file shows (the widths of its rows, how it writes its numbers),
// the label of a row, the notes on columns not read and rows with more
// cells than the header, rows whose cells stand off their columns, and
// number cells that gave no value.

#include "Services/Interchange/CsvCells.h"
#include "Services/Interchange/CsvReader.h"
#include "Services/Interchange/ImportResult.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace dulvo {

class JobControl;
class NamedRow;

namespace CsvImport {

// The header's names, normalised (CsvReader::normaliseName) and as written.
using OnHeader = std::function<void(const QStringList &header, const QStringList &written)>;

// The rows of a CSV file as slices of their text. The header is the first
// row that names one of `keyColumns` (normalised), the file's first row or
// one below up to five rows that look like a sheet's title (text in one or
// two cells: "Service history", "Vehicle:,Golf"), which are passed over.
// Without one it throws missingHeader with `missingHeaderMessage` and what
// the first row holds (". Its first row holds “2024-01-05”, “45000”, which
// look like data, not column names."), or, when the first row's one name
// holds semicolons, with a message saying the file is separated by
// semicolons. Throws ImportError; what the callbacks throw passes through.
void readRows(const QByteArray &data, std::initializer_list<std::u16string_view> keyColumns,
              const QString &missingHeaderMessage, const OnHeader &onHeader,
              const std::function<void(const CsvRow &row)> &onRow);
// The same, reading the device a block at a time (CsvReader::readRowSlices,
// which hands each row to `survey` first when it is given) and stopping
// (JobCancelled) soon after `control` is cancelled, also while a header of
// any width is read.
void readRows(QIODevice &device, std::initializer_list<std::u16string_view> keyColumns,
              const QString &missingHeaderMessage, const OnHeader &onHeader,
              const std::function<void(const CsvRow &row)> &onRow, JobControl *control = nullptr,
              const std::function<void(const CsvRow &row)> &survey = {});

// Every this many header names, a reader of the header looks whether
// the import was cancelled.
inline constexpr qsizetype kNamesBetweenChecks = 4096;

// A number as a note shows it: its shortest text ("1.25", "1250").
QString numberText(double value);

// "Line 12": a row named by the line of the file it starts on.
QString lineLabel(const CsvRow &row);
// A column as a note names it: its name as written in the header
// (`written`), trimmed and in small letters ("notes"); "column 14" for a
// cell beyond the header or under an empty name.
QString cellLabel(const QStringList &written, qsizetype at);

// Notes "Column “Work done” was not read" once for each name written
// in the header whose normalised name is not among `read` (normalised),
// and counts them in `result`.
void noteUnreadColumns(const QStringList &header, const QStringList &written,
                       std::initializer_list<std::u16string_view> read, ImportResult &result,
                       JobControl *control);

// How wide the rows of a file may be, as the header names its columns and
// most of its rows are written. The header's columns end at its last named
// cell: empty cells after it (a spreadsheet that ends its header or its
// rows with commas) are no columns, and empty cells past them change
// nothing. A row with a value beyond the last named column is left out
// whatever its cells hold (a comma in an unquoted value shifts every cell
// after it). A row shifted within the header's width shows itself by cells
// that do not read as their columns' types (readsColumnsOff). A row with
// fewer cells than most of the file's rows may have lost one (fewerCells).
class RowWidth {
public:
    explicit RowWidth(const QStringList &written);

    // The columns the header names.
    qsizetype columns() const { return m_named; }
    // Counts the width of one row of the file, before any is judged.
    void survey(const CsvRow &row);
    // The note that leaves the row out and the reason, or nothing.
    std::optional<ImportNote> extraCells(const CsvRow &row, QString *reason = nullptr) const;
    // For a row with fewer cells than more than half of the file's rows
    // have: "11 cells where most rows have 12 (a cell left out?)"; else empty.
    QString fewerCells(const CsvRow &row) const;

private:
    // The row's cells up to its last value or the last named column,
    // whichever comes later.
    qsizetype widthOf(const CsvRow &row) const;
    // The width more than half of the rows have, up to the header's; none
    // when no width is so common.
    std::optional<qsizetype> usualWidth() const;

    qsizetype m_named = 0; // up to the last named cell
    std::vector<qint64> m_rowsOfWidth; // rows by their width; the last: wider than the header
    qint64 m_rows = 0;
    mutable std::optional<std::optional<qsizetype>> m_usual; // once the survey is done
};

// What the reader of a row learns of the whole file besides the row.
struct RowContext {
    NumberConvention numbers; // how the file writes its numbers (CsvCells::NumberSurvey)
    DateConvention dates;     // how it writes its dates (CsvCells::DateSurvey)
    QString fewerCells;       // RowWidth::fewerCells() of the row
    const QStringList *written = nullptr; // the header's names as written
};

// The rows of a CSV file read from the device (readRows), each handed to
// `onRow` with the `Columns` built from the header's normalised names and
// what the file shows as a whole (RowContext), which a first pass over every
// row gathers: the widths of its rows and what its number cells
// (`Columns::numbers()`) and date cells (`Columns::dates()`) show of its
// conventions. A name written in the header that is not among `read`
// (normalised) is noted in `result` (noteUnreadColumns). A row too wide for the header (RowWidth) is named
// and counted as left out in `result` instead, and `onWide` is told why.
template <class Columns, class OnRow, class OnWide>
void readRowsWithColumns(QIODevice &device, std::initializer_list<std::u16string_view> keyColumns,
                         const QString &missingHeaderMessage,
                         std::initializer_list<std::u16string_view> read, ImportResult &result,
                         JobControl *control, OnRow onRow, OnWide onWide)
{
    std::optional<Columns> columns;
    std::optional<RowWidth> width;
    QStringList written;
    CsvCells::NumberSurvey numbers;
    CsvCells::DateSurvey dates;
    std::optional<RowContext> context; // once every row was surveyed
    readRows(
        device, keyColumns, missingHeaderMessage,
        [&](const QStringList &header, const QStringList &names) {
            columns.emplace(header);
            width.emplace(names);
            written = names;
            noteUnreadColumns(header, names, read, result, control);
        },
        [&](const CsvRow &row) {
            if (!context)
                context.emplace(RowContext{numbers.convention(), dates.convention(), QString(), &written});
            QString reason;
            if (const std::optional<ImportNote> wide = width->extraCells(row, &reason)) {
                result.note(*wide);
                ++result.skipped;
                ++result.namedRows;
                ++result.namedLeftOut;
                onWide(reason);
                return;
            }
            context->fewerCells = width->fewerCells(row);
            onRow(*columns, row, *context);
        },
        control,
        [&](const CsvRow &row) {
            width->survey(row);
            for (const CsvColumn *column : columns->numbers())
                if (const std::optional<QStringView> cell = column->view(row))
                    numbers.see(*cell);
            for (const CsvColumn *column : columns->dates())
                if (const std::optional<QStringView> cell = column->view(row))
                    dates.see(*cell);
        });
}

// A typed column of the rows, as readsColumnsOff() looks at it: its label
// ("cost") and whether a cell reads as its type (an empty one reads unless
// the column needs a value).
struct TypedColumn {
    const CsvColumn &column;
    QString label;
    std::function<bool(QStringView cell)> reads;
};

// How a row reads columns off: from the column `from` on, its cells stand
// `by` columns to the right of their own (to the left when below 0).
struct ColumnsOff {
    QString from;
    int by = 0;

    // "the cells from cost on stand one column to the right (a comma inside
    // an unquoted value?)", "… one column to the left (a cell left out
    // before them?)"
    QString text() const;
};

// Whether `row` reads columns off, by any number of cells either way: a
// typed cell does not read in place, and there is an alignment under which
// every typed cell reads as its column's type and more typed cells with
// values read than in place: the cells from some column on stand `by`
// places to the right (cells too many before them: a comma in an unquoted
// value) or to the left (cells left out before them, whose columns then
// read as empty), as far as the row reaches either way. A row that reads in
// place is never off.
std::optional<ColumnsOff> readsColumnsOff(const CsvRow &row, const std::vector<TypedColumn> &typed);

// Names in `named` what a row's shape shows, once a cell of it is named or
// it has fewer cells than most of the file's rows (`fewerCells`,
// RowWidth::fewerCells): cells that stand off their columns (`columnsOff`,
// readsColumnsOff) leave it out whatever the answer, and so do fewer cells
// with cells that do not read; fewer cells that all read are asked about.
void nameRowShape(NamedRow &named, const QString &fewerCells,
                  const std::function<std::optional<ColumnsOff>()> &columnsOff);

// A number or date cell that still reads two ways by the file's convention:
// its field's name, its text, the value taken and the other, and why
// (CsvCells::whyTwoWays, CsvCells::whyDatesTwoWays); or a number cell that
// shows the decimal mark fewer of the file's cells show, without an other
// and with CsvCells::whyLessCommon().
struct TwoWays {
    QString field, text, value, other, why;
};
// Names each in `named` ("cost “1,250” may be 1250 or 1.25 (…)", "cost
// “12,50” writes decimals with a comma, …"), its field taking the value
// taken.
void nameTwoWays(NamedRow &named, const std::vector<TwoWays> &cells);

// The first cell of the row that reads as a total (looksLikeTotal): its
// place in the row.
std::optional<qsizetype> totalCell(const CsvRow &row);

// A date cell read by the file's convention (CsvCells::readDayCell), as a
// moment (CsvCells::dayStart). A cell that gives none is named in `problem`
// ("date “…” is in none of …", with `field` the cell's name); one that reads
// two ways is added to `either` with its readings as dates are shown.
std::optional<QDateTime> dateCell(QStringView text, const DateConvention &convention, const QString &field,
                                  QString &problem, std::vector<TwoWays> &either);

// A number cell of a row: the first cell `read` accepts (CsvColumn::value),
// or none; a cell with text that gave no value is remembered in `unread` by
// its field's name and its text.
template <class Read>
auto numberCell(const CsvColumn &column, const CsvRow &row, const char *field, Read read,
                std::vector<std::pair<QString, QString>> &unread) -> decltype(read(QStringView()))
{
    auto v = column.value(row, read);
    if (!v) {
        if (const std::optional<QStringView> text = column.view(row); text && !text->isEmpty())
            unread.emplace_back(QString::fromLatin1(field), text->toString());
    }
    return v;
}

} // namespace CsvImport

} // namespace dulvo
