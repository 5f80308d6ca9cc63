#pragma once

// The CSV side of the record importers: the header and rows of a file, the
// label of a row, the notes on columns not read and rows with more cells
// than the header, and number cells that gave no value.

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

namespace CsvImport {

// The header's names, normalised (CsvReader::normaliseName) and as written.
using OnHeader = std::function<void(const QStringList &header, const QStringList &written)>;

// The rows of a CSV file as slices of their text. The header must name
// `keyColumn`; a header without it throws missingHeader with
// `missingHeaderMessage`, or, when its one name holds semicolons, with a
// message saying the file is separated by semicolons. Throws ImportError;
// what the callbacks throw passes through.
void readRows(const QByteArray &data, QStringView keyColumn, const QString &missingHeaderMessage,
              const OnHeader &onHeader, const std::function<void(const CsvRow &row)> &onRow);
// The same, reading the device a block at a time (CsvReader::readRowSlices)
// and stopping (JobCancelled) soon after `control` is cancelled, also
// while a header of any width is read.
void readRows(QIODevice &device, QStringView keyColumn, const QString &missingHeaderMessage,
              const OnHeader &onHeader, const std::function<void(const CsvRow &row)> &onRow,
              JobControl *control = nullptr);

// Every this many header names, a reader of the header looks whether
// the import was cancelled.
inline constexpr qsizetype kNamesBetweenChecks = 4096;

// "Line 12": a row named by the line of the file it starts on.
QString lineLabel(const CsvRow &row);

// Notes "Column “Work done” was not read" once for each name written
// in the header whose normalised name is not among `read` (normalised),
// and counts them in `result`.
void noteUnreadColumns(const QStringList &header, const QStringList &written,
                       std::initializer_list<std::u16string_view> read, ImportResult &result,
                       JobControl *control);

// How wide the rows of a file may be. The header's columns end at its last
// named cell: empty cells after it (a spreadsheet that ends its header with
// a comma) are no columns. A row with a value beyond the last named column,
// or with more cells than the header, is left out whatever its cells hold (a
// comma in an unquoted value shifts every cell after it). A row that only
// ends in empty cells up to the header's width is read when the file writes
// its rows that wide, as its first row shows: in a file whose rows end at
// the last named column, such a row was shifted.
class RowWidth {
public:
    explicit RowWidth(const QStringList &written);

    // The columns the header names.
    qsizetype columns() const { return m_named; }
    // The note that leaves the row out and the reason, or nothing.
    std::optional<ImportNote> extraCells(const CsvRow &row, QString *reason = nullptr);

private:
    qsizetype m_named = 0;  // up to the last named cell
    qsizetype m_header = 0; // every cell of the header
    std::optional<bool> m_rowsToHeaderWidth; // known from the first row
};

// The rows of a CSV file read from the device (readRows), each handed to
// `onRow` with the `Columns` built from the header's normalised names; a
// name written in the header that is not among `read` (normalised) is noted
// in `result` (noteUnreadColumns). A row too wide for the header (RowWidth)
// is noted and counted as skipped in `result` instead, and `onWide` is told
// why.
template <class Columns, class OnRow, class OnWide>
void readRowsWithColumns(QIODevice &device, QStringView keyColumn, const QString &missingHeaderMessage,
                         std::initializer_list<std::u16string_view> read, ImportResult &result,
                         JobControl *control, OnRow onRow, OnWide onWide)
{
    std::optional<Columns> columns;
    std::optional<RowWidth> width;
    readRows(
        device, keyColumn, missingHeaderMessage,
        [&](const QStringList &header, const QStringList &written) {
            columns.emplace(header);
            width.emplace(written);
            noteUnreadColumns(header, written, read, result, control);
        },
        [&](const CsvRow &row) {
            QString reason;
            if (const std::optional<ImportNote> extra = width->extraCells(row, &reason)) {
                result.note(*extra);
                ++result.skipped;
                onWide(reason);
                return;
            }
            onRow(*columns, row);
        },
        control);
}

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
