#pragma once

// The CSV side of the record importers: the header and rows of a file, the
// label of a row, the notes on columns not read and rows with more cells
// than the header, and number cells that gave no value.

#include "Services/Interchange/CsvCells.h"
#include "Services/Interchange/CsvReader.h"
#include "Services/Interchange/ImportResult.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <deque>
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

// A number as a note shows it: its shortest text ("1.25", "1250").
QString numberText(double value);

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
// the last named column, such a row was shifted. Empty cells prove nothing
// of a row padded to the header's width: a row shifted there shows itself
// by cells that do not read as their columns' types (readsColumnsOff).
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

// Rows held back, in file order, while the file's decimal mark is not known
// and one of them needs it (a cell "1,250"): each is handed on once a later
// number cell shows the mark, or at the end of the file, or once as many
// rows or bytes are held as kMaxRows and kMaxBytes, whichever comes first
// (then read without the mark).
class HeldRows {
public:
    static constexpr std::size_t kMaxRows = 4096;
    static constexpr qsizetype kMaxBytes = 4 * 1024 * 1024;

    // A row, or a row too wide for the header (its note and reason).
    struct Held {
        CsvRow row;
        std::optional<ImportNote> wide;
        QString reason;
    };

    bool empty() const { return m_rows.empty(); }
    // Keeps a copy of `row` (only the note of a wide one); true once the
    // bound is reached.
    bool hold(const CsvRow &row, std::optional<ImportNote> wide, const QString &reason);
    // Each row held, in order, then none.
    template <class Each> void release(Each each)
    {
        for (const Held &held : m_rows)
            each(held);
        m_rows.clear();
        m_bytes = 0;
    }

private:
    std::deque<Held> m_rows;
    qsizetype m_bytes = 0;
};

// The rows of a CSV file read from the device (readRows), each handed to
// `onRow` with the `Columns` built from the header's normalised names and
// the file's decimal mark as its number cells showed it so far; a name
// written in the header that is not among `read` (normalised) is noted in
// `result` (noteUnreadColumns). A row too wide for the header (RowWidth)
// is noted and counted as skipped in `result` instead, and `onWide` is
// told why. `Columns::numbers()` gives the number columns whose cells show
// the mark: the first cell to show one decides it. A row with a cell that
// may be read by either mark ("1,250") before any showed one is held back
// with the rows after it (HeldRows), so rows are still handed on in file
// order, each once.
template <class Columns, class OnRow, class OnWide>
void readRowsWithColumns(QIODevice &device, QStringView keyColumn, const QString &missingHeaderMessage,
                         std::initializer_list<std::u16string_view> read, ImportResult &result,
                         JobControl *control, OnRow onRow, OnWide onWide)
{
    std::optional<Columns> columns;
    std::optional<RowWidth> width;
    DecimalMark mark = DecimalMark::unknown;
    HeldRows held;
    const auto hand = [&](const CsvRow &row, const std::optional<ImportNote> &wide, const QString &reason) {
        if (wide) {
            result.note(*wide);
            ++result.skipped;
            onWide(reason);
            return;
        }
        onRow(*columns, row, mark);
    };
    const auto release = [&] { held.release([&](const HeldRows::Held &h) { hand(h.row, h.wide, h.reason); }); };
    readRows(
        device, keyColumn, missingHeaderMessage,
        [&](const QStringList &header, const QStringList &written) {
            columns.emplace(header);
            width.emplace(written);
            noteUnreadColumns(header, written, read, result, control);
        },
        [&](const CsvRow &row) {
            QString reason;
            std::optional<ImportNote> wide = width->extraCells(row, &reason);
            bool waits = false;
            if (!wide && mark == DecimalMark::unknown) {
                for (const CsvColumn *column : columns->numbers()) {
                    if (const std::optional<QStringView> cell = column->view(row)) {
                        const DecimalMarkShown shown = CsvCells::decimalMarkShown(*cell);
                        if (mark == DecimalMark::unknown)
                            mark = shown.mark;
                        waits = waits || shown.either;
                    }
                }
            }
            if (mark != DecimalMark::unknown || (!waits && held.empty())) {
                release();
                hand(row, wide, reason);
            } else if (held.hold(row, std::move(wide), reason)) {
                release();
            }
        },
        control);
    release();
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
// `by` columns to the right of their own.
struct ColumnsOff {
    QString from;
    int by = 0;

    // "the cells from cost on stand one column to the right (a comma inside
    // an unquoted value?)"
    QString text() const;
};

// Whether `row` reads one to three columns off: a typed cell does not read,
// and from the first such on every typed cell reads as its column's type
// `by` places further right, the first of them a value. A comma in an
// unquoted value moves every cell after it one column on, which the cells
// after it show; a row padded to the header's width does not.
std::optional<ColumnsOff> readsColumnsOff(const CsvRow &row, const std::vector<TypedColumn> &typed);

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
