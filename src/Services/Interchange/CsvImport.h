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

// A row with more cells than the header names, whatever they hold (a
// comma in an unquoted value shifts every cell after it): the note that
// leaves it out and the reason, or nothing.
std::optional<ImportNote> extraCells(const CsvRow &row, qsizetype columns, QString *reason = nullptr);

// The rows of a CSV file read from the device (readRows), each handed to
// `onRow` with the `Columns` built from the header's normalised names; a
// name written in the header that is not among `read` (normalised) is noted
// in `result` (noteUnreadColumns).
template <class Columns, class OnRow>
void readRowsWithColumns(QIODevice &device, QStringView keyColumn, const QString &missingHeaderMessage,
                         std::initializer_list<std::u16string_view> read, ImportResult &result,
                         JobControl *control, OnRow onRow)
{
    std::optional<Columns> columns;
    readRows(
        device, keyColumn, missingHeaderMessage,
        [&](const QStringList &header, const QStringList &written) {
            columns.emplace(header);
            noteUnreadColumns(header, written, read, result, control);
        },
        [&](const CsvRow &row) { onRow(*columns, row); }, control);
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
