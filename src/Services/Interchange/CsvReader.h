#pragma once

// The CSV dialect both record importers read: a file's bytes cut into rows
// and cells, and the columns of its header. What a cell holds is read by
// CsvCells.
//
// Dialect: fields separated by commas; a double quote opens and closes a
// quoted part, which may hold commas and line ends, and a doubled quote inside
// it stands for one quote. Rows end at LF or CR LF outside quotes; a lone CR
// outside quotes is dropped; empty lines give no row. The first row is the
// header: its names are trimmed of spaces, lower-cased and stripped of spaces
// and underscores; it holds at most CsvReader::kMaxHeaderColumns names in at
// most CsvReader::kMaxHeaderBytes bytes. Rows whose cells all hold nothing but
// white space (",,,," below a spreadsheet's data) are blank lines: passed over.

#include "Models/UserError.h"
#include "Services/Common/TextRules.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class QIODevice;

namespace dulvo {

class CsvError : public UserError {
public:
    enum class Kind {
        emptyFile,       // no row at all
        invalidEncoding, // the bytes are not UTF-8
        unclosedQuote,   // a quote opened on line() is never closed
        readFailed,      // the file could not be read; the message says why
        headerTooLong,   // the header row has too many columns or too many bytes
    };

    explicit CsvError(Kind kind, int line = 0);
    CsvError(Kind kind, const QString &message);

    Kind kind() const { return m_kind; }
    int line() const { return m_line; } // 1-based; unclosedQuote only
    // message(): "File is empty", "File is not valid UTF-8 text. Save it
    // again as “CSV UTF-8” …", "CSV file has an unclosed quote starting on
    // line 12", "The header row of this CSV file has more than 16,384 columns; is
    // it the right file?".

private:
    Kind m_kind;
    int m_line;
};

// One row as read: its cells are slices of the row's decoded text, valid until
// the reader moves on to the next row.
class CsvRow {
public:
    CsvRow() = default;
    CsvRow(const CsvRow &) = delete;
    CsvRow(CsvRow &&) = default;
    CsvRow &operator=(const CsvRow &) = delete;
    CsvRow &operator=(CsvRow &&) = delete;

    qsizetype size() const { return qsizetype(m_cells.size()); }
    QStringView at(qsizetype i) const
    {
        const auto [from, length] = m_cells[std::size_t(i)];
        return QStringView(m_text).sliced(from, length);
    }
    QStringList toStringList() const;
    // The line of the file the row starts on, 1-based.
    int line() const { return m_line; }

private:
    friend class CsvRowParser;
    void clear();
    // Decodes the `size` bytes at `bytes` (UTF-8 already checked), of which
    // `readable` may be read (the cell and what follows it).
    void appendCell(const char *bytes, qsizetype size, qsizetype readable);

    QString m_text;       // its room, of which the cells take the first m_used units
    qsizetype m_used = 0;
    std::vector<std::pair<qsizetype, qsizetype>> m_cells; // start and length in m_text
    int m_line = 1;
    QStringDecoder m_decoder{QStringDecoder::Utf8,
                             QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom};
};

// A column chosen by one or more accepted names, tried in order. For each
// name the later of two equally named columns wins when the row reaches it.
class CsvColumn {
public:
    // The column of `names` (any spelling the header accepts) in a header of
    // normalised names.
    CsvColumn(const QStringList &header, std::initializer_list<QStringView> names);

    // The place in the row of the cell view() gives.
    std::optional<qsizetype> position(const CsvRow &row) const;
    // The same for a row that reaches every column of the header; nothing
    // when the header names none of the column's names.
    std::optional<qsizetype> position() const;

    // The cell of the first name the row reaches, as a slice of the row
    // trimmed of spaces and tabs (line ends inside stay). Nothing when the
    // row reaches none of them; a reached empty cell is the empty text.
    std::optional<QStringView> view(const CsvRow &row) const;

    // The first cell, name by name, that `read` accepts.
    template <class Read>
    auto value(const CsvRow &row, Read read) const -> decltype(read(QStringView()))
    {
        for (const std::vector<int> &positions : m_positions)
            if (auto cell = cellAt(row, positions))
                if (auto v = read(*cell))
                    return v;
        return {};
    }

private:
    static std::optional<QStringView> cellAt(const CsvRow &row, const std::vector<int> &positions);
    std::vector<std::vector<int>> m_positions; // per name: column positions, later ones first
};

class CsvTable {
public:
    QStringList header;            // normalised column names, in column order
    std::vector<QStringList> rows; // data rows with their fields as read (untrimmed)
};

namespace CsvReader {

// The widest header a file may have: the most columns a spreadsheet program
// offers, and the bytes of that many long names. A wider one is refused
// (CsvError::headerTooLong) as soon as it is seen, before it is held whole.
inline constexpr qsizetype kMaxHeaderColumns = 16384;
inline constexpr qsizetype kMaxHeaderBytes = 1024 * 1024;

// Checks UTF-8 handed in one block at a time, in any split.
class Utf8Check {
public:
    // False once the bytes so far are not UTF-8.
    bool feed(QByteArrayView block);
    // No sequence was left unfinished.
    bool finish() const { return m_tail.isEmpty(); }

private:
    QByteArray m_tail;
};

// The file's bytes as text: a leading UTF-8 byte order mark is dropped.
// Throws CsvError::invalidEncoding when the rest is not valid UTF-8.
QString decode(const QByteArray &data);
bool isValidUtf8(QByteArrayView bytes);

// Header and data rows of a file's bytes (UTF-8, a leading byte order
// mark dropped). Throws CsvError.
CsvTable read(const QByteArray &data);
inline CsvTable read(QStringView text) { return read(text.toUtf8()); }

// The same, one row at a time and without holding the rows: onHeader
// gets the normalised column names, then onRow each data row's fields
// (untrimmed; blank rows are passed over). A file that ends inside a
// quote throws after its rows were handed on. Throws CsvError; what the
// callbacks throw passes through.
void readRows(const QByteArray &data, const std::function<void(const QStringList &header)> &onHeader,
              const std::function<void(const QStringList &fields)> &onRow);
// The same, handing out each row's cells as slices of its decoded text
// instead of one string per cell, and the header's names as written
// (not normalised).
void readRowSlices(const QByteArray &data,
                   const std::function<void(const QStringList &header)> &onHeader,
                   const std::function<void(const CsvRow &row)> &onRow);
// The same, reading the device from its start `blockSize` bytes at a
// time rather than holding the whole file: a first pass checks the
// encoding, so the errors are those of the bytes read whole. With
// `survey`, the first pass also cuts the rows, handing the header to
// onHeader and each row to `survey` (those before a fault of the encoding
// further on among them), so the second may hand each row to onRow knowing
// the whole file; a file that fails anywhere (or whose header or survey
// throws) then hands no row to onRow. A failed read throws
// CsvError::readFailed with the device's reason. `afterBlock` (when given)
// is called after each block of either pass, where the reader may give up
// by throwing.
void readRowSlices(QIODevice &device,
                   const std::function<void(const QStringList &header)> &onHeader,
                   const std::function<void(const CsvRow &row)> &onRow, qint64 blockSize = 64 * 1024,
                   const std::function<void()> &afterBlock = {},
                   const std::function<void(const CsvRow &row)> &survey = {});

// The dialect in two steps, over text (readRows does both in one pass):
// the text cut into rows, each keeping its quotes and the line ends that
// stand inside quotes. Throws CsvError::unclosedQuote.
QStringList splitRows(QStringView text);
// One row cut into fields with the quoting removed; at least one field.
QStringList parseRow(QStringView row);

// "Part Number", "part_number", " PARTNUMBER " -> "partnumber".
QString normaliseName(QStringView name);
// Cells and names are trimmed by trimmedHorizontally() (Services/Common/TextRules.h).
// Nothing but white space and line ends.
inline bool isBlank(QStringView text) { return dulvo::isBlank(text); }
// The same as trimmedHorizontally(), kept for existing callers.
inline QStringView trimSpaces(QStringView text) { return trimmedHorizontally(text); }

} // namespace CsvReader

} // namespace dulvo
