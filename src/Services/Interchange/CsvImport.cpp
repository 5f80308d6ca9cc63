#include "Services/Interchange/CsvImport.h"

#include "Platform/Clock.h"
#include "Platform/DateText.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Common/TextRules.h"
#include "Services/Interchange/CsvCells.h"
#include "Services/Interchange/ImportError.h"
#include "Services/Interchange/ImportNotes.h"
#include "Services/Interchange/NamedRow.h"

#include <QSet>

#include <algorithm>
#include <cstdlib>

namespace dulvo {

namespace {

// The rows above a header that may be a sheet's title ("Service history",
// "Vehicle:,Golf"), passed over while the header is looked for.
constexpr int kTitleRows = 5;

// A title: text in one or two cells, the others empty.
bool looksLikeTitle(const QStringList &cells)
{
    return std::count_if(cells.begin(), cells.end(), [](const QString &c) { return !isBlank(c); }) <= 2;
}

// The missing header's message, and what the first row holds instead:
// "… Its first row holds “2024-01-05”, “45000”, “Oil change”, which look
// like data, not column names."
QString missingHeaderText(const QString &missingHeaderMessage, const QStringList &firstRow)
{
    QStringList shown;
    qsizetype more = 0;
    bool data = false;
    for (const QString &cell : firstRow) {
        const QStringView text = trimmedHorizontally(QStringView(cell), LineBreaks::trim);
        if (text.isEmpty())
            continue;
        data = data || CsvCells::readDay(text) || CsvCells::readAmountCell(text);
        if (shown.size() == 5)
            ++more;
        else
            shown.append(ImportNotes::quoted(text.size() > 40 ? text.first(40).toString() + QChar(0x2026)
                                                              : text.toString()));
    }
    if (shown.isEmpty())
        return missingHeaderMessage + QStringLiteral(". Its first row is empty.");
    QString out = missingHeaderMessage + QStringLiteral(". Its first row holds ") + shown.join(QStringLiteral(", "));
    if (more > 0)
        out += QStringLiteral(" and %1 more").arg(Clock::locale().toString(more));
    return out + (data ? QStringLiteral(", which look like data, not column names.") : QStringLiteral("."));
}

// Looks for a file's header: its first row, or the first row to name a key
// column below up to kTitleRows rows that look like titles (looksLikeTitle).
// The rows up to the header are no data.
class HeaderSearch {
public:
    HeaderSearch(std::initializer_list<std::u16string_view> keyColumns, const QString &missingHeaderMessage,
                 const CsvImport::OnHeader &onHeader, JobControl *control)
        : m_keyColumns(keyColumns), m_missingHeaderMessage(missingHeaderMessage), m_onHeader(onHeader),
          m_control(control)
    {
    }

    // The file's first row.
    void first(const QStringList &written)
    {
        m_firstRow = written;
        look(written, 1);
    }
    // A row after it: false while it is no data (a title, the header).
    bool data(const CsvRow &row)
    {
        if (m_found)
            return row.line() > m_headerLine;
        look(row.toStringList(), row.line());
        return false;
    }
    // After every row: throws when no header was found.
    void end() const
    {
        if (!m_found)
            throw ImportError(ImportError::Kind::missingHeader, missingHeaderText(m_missingHeaderMessage, m_firstRow));
    }

private:
    void look(const QStringList &written, int line)
    {
        QStringList header;
        header.reserve(written.size());
        for (const QString &name : written) {
            if (m_control && header.size() % CsvImport::kNamesBetweenChecks == 0)
                m_control->checkpoint();
            header.append(CsvReader::normaliseName(name));
        }
        if (std::any_of(m_keyColumns.begin(), m_keyColumns.end(),
                        [&](std::u16string_view key) { return header.contains(QStringView(key)); })) {
            m_found = true;
            m_headerLine = line;
            m_onHeader(header, written);
            return;
        }
        // Without its key column no row could be read: say so rather than
        // reporting an import of nothing.
        if (line == 1 && header.size() == 1 && header.front().contains(QLatin1Char(';')))
            throw ImportError(ImportError::Kind::missingHeader,
                              QStringLiteral("CSV file is separated by semicolons; save it with commas between the "
                                             "columns and import it again"));
        if (++m_titles > kTitleRows || !looksLikeTitle(written))
            end();
    }

    std::initializer_list<std::u16string_view> m_keyColumns;
    const QString &m_missingHeaderMessage;
    const CsvImport::OnHeader &m_onHeader;
    JobControl *m_control;
    QStringList m_firstRow;
    int m_titles = 0;
    int m_headerLine = 0;
    bool m_found = false;
};

// Reads the rows with `read` (the header's callback, the rows', and the
// survey's, as CsvReader::readRowSlices takes them; the survey's may be
// empty), the header looked for by `search`.
template <class Read>
void readCsvRows(Read read, HeaderSearch &search, const std::function<void(const CsvRow &row)> &onRow,
                 const std::function<void(const CsvRow &row)> &survey)
{
    try {
        const auto first = [&](const QStringList &written) { search.first(written); };
        if (survey) {
            // The first pass finds the header; the second knows it.
            read(
                first,
                [&](const CsvRow &row) {
                    search.end();
                    if (search.data(row))
                        onRow(row);
                },
                [&](const CsvRow &row) {
                    if (search.data(row))
                        survey(row);
                });
        } else {
            read(
                first,
                [&](const CsvRow &row) {
                    if (search.data(row))
                        onRow(row);
                },
                std::function<void(const CsvRow &)>());
        }
        search.end();
    } catch (const CsvError &e) {
        throw ImportError::fromCsv(e);
    }
}

} // namespace

void CsvImport::readRows(const QByteArray &data, std::initializer_list<std::u16string_view> keyColumns,
                         const QString &missingHeaderMessage, const OnHeader &onHeader,
                         const std::function<void(const CsvRow &row)> &onRow)
{
    HeaderSearch search(keyColumns, missingHeaderMessage, onHeader, nullptr);
    readCsvRows([&](const auto &header, const auto &row, const auto &) { CsvReader::readRowSlices(data, header, row); },
                search, onRow, {});
}

void CsvImport::readRows(QIODevice &device, std::initializer_list<std::u16string_view> keyColumns,
                         const QString &missingHeaderMessage, const OnHeader &onHeader,
                         const std::function<void(const CsvRow &row)> &onRow, JobControl *control,
                         const std::function<void(const CsvRow &row)> &survey)
{
    const auto afterBlock = [control] {
        if (control)
            control->checkpoint();
    };
    HeaderSearch search(keyColumns, missingHeaderMessage, onHeader, control);
    readCsvRows(
        [&](const auto &header, const auto &row, const auto &surveyed) {
            CsvReader::readRowSlices(device, header, row, 64 * 1024, afterBlock, surveyed);
        },
        search, onRow, survey);
}

QString CsvImport::numberText(double value)
{
    const std::optional<Decimal> exact = Decimal::fromDouble(value);
    return exact ? exact->toString() : formatGeneral(value, 17);
}

QString CsvImport::lineLabel(const CsvRow &row) { return QStringLiteral("Line %1").arg(row.line()); }

QString CsvImport::cellLabel(const QStringList &written, qsizetype at)
{
    const QString name = at < written.size() ? trimmedHorizontally(written.at(at)).toLower() : QString();
    return name.isEmpty() ? QStringLiteral("column %1").arg(at + 1) : name;
}

void CsvImport::noteUnreadColumns(const QStringList &header, const QStringList &written,
                                  std::initializer_list<std::u16string_view> read, ImportResult &result,
                                  JobControl *control)
{
    QSet<QString> named;
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (control && i % kNamesBetweenChecks == 0)
            control->checkpoint();
        const QString name = trimmedHorizontally(written.at(i));
        const QString &key = header.at(i);
        if (name.isEmpty() || named.contains(name)
            || std::any_of(read.begin(), read.end(), [&](std::u16string_view n) { return key == QStringView(n); }))
            continue;
        named.insert(name);
        ++result.unreadColumns;
        result.note(ImportNote{QStringLiteral("Column %1").arg(ImportNotes::quoted(name)), ImportNote::Outcome::notRead});
    }
}

CsvImport::RowWidth::RowWidth(const QStringList &written) : m_named(written.size())
{
    while (m_named > 0 && isBlank(written.at(m_named - 1)))
        --m_named;
    m_rowsOfWidth.assign(std::size_t(m_named + 2), 0);
}

qsizetype CsvImport::RowWidth::widthOf(const CsvRow &row) const
{
    qsizetype width = row.size();
    while (width > m_named && isBlank(row.at(width - 1)))
        --width;
    return width;
}

void CsvImport::RowWidth::survey(const CsvRow &row)
{
    ++m_rowsOfWidth[std::size_t(std::min(widthOf(row), m_named + 1))];
    ++m_rows;
}

std::optional<qsizetype> CsvImport::RowWidth::usualWidth() const
{
    if (!m_usual) {
        const auto most = std::max_element(m_rowsOfWidth.begin(), m_rowsOfWidth.end());
        const qsizetype width = most - m_rowsOfWidth.begin();
        m_usual = 2 * *most > m_rows && width <= m_named ? std::optional<qsizetype>(width) : std::nullopt;
    }
    return *m_usual;
}

std::optional<ImportNote> CsvImport::RowWidth::extraCells(const CsvRow &row, QString *reason) const
{
    const qsizetype width = widthOf(row);
    if (width <= m_named)
        return std::nullopt;
    const QLocale locale = Clock::locale();
    if (reason)
        *reason = QStringLiteral("%1 cells, the header %2").arg(locale.toString(width), locale.toString(m_named));
    return ImportNote{QStringLiteral("%1 has %2 cells, the header %3 (a comma inside an unquoted value?)")
                          .arg(lineLabel(row), locale.toString(width), locale.toString(m_named)),
                      ImportNote::Outcome::leftOut};
}

QString CsvImport::RowWidth::fewerCells(const CsvRow &row) const
{
    const std::optional<qsizetype> usual = usualWidth();
    if (!usual || row.size() >= *usual)
        return QString();
    const QLocale locale = Clock::locale();
    return QStringLiteral("%1 cells where most rows have %2 (a cell left out?)")
        .arg(locale.toString(row.size()), locale.toString(*usual));
}

QString CsvImport::ColumnsOff::text() const
{
    static const char *const counts[] = {"one column",   "two columns",   "three columns", "four columns",
                                         "five columns", "six columns",   "seven columns", "eight columns",
                                         "nine columns", "ten columns"};
    const int n = std::abs(by);
    const QString columns = n >= 1 && n <= int(std::size(counts))
                                ? QString::fromLatin1(counts[n - 1])
                                : QStringLiteral("%1 columns").arg(Clock::locale().toString(n));
    if (by < 0)
        return QStringLiteral("the cells from %1 on stand %2 to the left (a cell left out before them?)")
            .arg(from, columns);
    return QStringLiteral("the cells from %1 on stand %2 to the right (a comma inside an unquoted value?)")
        .arg(from, columns);
}

std::optional<CsvImport::ColumnsOff> CsvImport::readsColumnsOff(const CsvRow &row,
                                                                const std::vector<TypedColumn> &typed)
{
    // The typed columns the header names, in its order, and whether each
    // reads in place.
    struct Placed {
        qsizetype at;
        const TypedColumn *column;
        bool readsInPlace;
    };
    const auto cell = [&row](qsizetype at) {
        return at >= 0 && at < row.size() ? CsvReader::trimSpaces(row.at(at)) : QStringView();
    };
    std::vector<Placed> placed;
    for (const TypedColumn &column : typed)
        if (const std::optional<qsizetype> at = column.column.position())
            placed.push_back({*at, &column, column.reads(cell(*at))});
    std::sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) { return a.at < b.at; });
    const auto first = std::find_if(placed.begin(), placed.end(), [](const Placed &p) { return !p.readsInPlace; });
    if (first == placed.end())
        return std::nullopt;
    // Whether each cell of the row up to its last value (and, last, an empty
    // one: those after it) reads as each typed column's type, asked once.
    qsizetype width = row.size();
    while (width > 0 && cell(width - 1).isEmpty())
        --width;
    std::vector<char> reads(placed.size() * std::size_t(width + 1));
    for (std::size_t t = 0; t < placed.size(); ++t)
        for (qsizetype at = 0; at <= width; ++at)
            reads[t * std::size_t(width + 1) + std::size_t(at)] = placed[t].column->reads(cell(at));
    const auto readsAt = [&](std::size_t t, qsizetype at) {
        return reads[t * std::size_t(width + 1) + std::size_t(std::min(at, width))] != 0;
    };
    const auto hasValue = [&](qsizetype at) { return at < width && !cell(at).isEmpty(); };
    // Typed cells with a value that read as their columns' types, in place.
    const auto valuesInPlace = std::count_if(placed.begin(), placed.end(),
                                             [&](const Placed &p) { return p.readsInPlace && hasValue(p.at); });
    // Whether the cells from column `start` on, standing `by` places off,
    // read as their columns' types (the columns of the cells left out before
    // them, `by` below 0, read as empty), and more of them values than in
    // place: an alignment that only explains away a bad cell by emptying its
    // column shows nothing.
    const auto alignedAt = [&](qsizetype by, qsizetype start) {
        bool moved = false;
        qsizetype values = 0;
        for (std::size_t t = 0; t < placed.size(); ++t) {
            const qsizetype place = placed[t].at;
            const bool shifted = place >= start;
            const bool leftOut = !shifted && by < 0 && place >= start + by;
            const qsizetype at = leftOut ? width : shifted ? place + by : place;
            if (at < 0 || !readsAt(t, at))
                return false;
            moved = moved || shifted;
            values += hasValue(at) ? 1 : 0;
        }
        return moved && values > valuesInPlace;
    };
    // The cells moved start at the first that does not read or before it;
    // a cell left out may be that one's own. Of the starts, only those where
    // the typed columns moved or left out change need trying: a typed
    // column's own place and, for cells left out, the one after it and the
    // one `by` places after that. Shifts as far as the row reaches either
    // way, the nearest first.
    std::vector<qsizetype> starts;
    for (qsizetype n = 1; n <= std::max(width, placed.back().at + 1); ++n) {
        for (const qsizetype by : {n, -n}) {
            const qsizetype least = std::max<qsizetype>(0, -by), most = first->at + least;
            starts.assign({least, most});
            for (const Placed &p : placed)
                for (const qsizetype at : {p.at, p.at + 1, p.at + 1 + least})
                    if (at >= least && at <= most && (by < 0 || at == p.at))
                        starts.push_back(at);
            std::sort(starts.begin(), starts.end(), std::greater<>());
            starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
            for (const qsizetype start : starts)
                if (alignedAt(by, start))
                    return ColumnsOff{first->column->label, int(by)};
        }
    }
    return std::nullopt;
}

void CsvImport::nameRowShape(NamedRow &named, const QString &fewerCells,
                             const std::function<std::optional<ColumnsOff>()> &columnsOff)
{
    if (!named.isNamed() && fewerCells.isEmpty())
        return;
    if (const std::optional<ColumnsOff> off = columnsOff())
        named.leaveOut(off->text());
    else if (!fewerCells.isEmpty() && named.hasUnreadCells())
        named.leaveOut(fewerCells);
    else if (!fewerCells.isEmpty())
        named.importAsIs(fewerCells);
}

void CsvImport::nameTwoWays(NamedRow &named, const std::vector<TwoWays> &cells)
{
    for (const TwoWays &c : cells) {
        if (c.other.isEmpty())
            named.use(QStringLiteral("%1 %2 %3").arg(c.field, ImportNotes::quoted(c.text), c.why), c.value);
        else
            named.use(QStringLiteral("%1 %2 may be %3 or %4 (%5)")
                          .arg(c.field, ImportNotes::quoted(c.text), c.value, c.other, c.why),
                      c.value);
    }
}

std::optional<qsizetype> CsvImport::totalCell(const CsvRow &row)
{
    for (qsizetype i = 0; i < row.size(); ++i)
        if (looksLikeTotal(row.at(i)))
            return i;
    return std::nullopt;
}

std::optional<QDateTime> CsvImport::dateCell(QStringView text, const DateConvention &convention,
                                             const QString &field, QString &problem, std::vector<TwoWays> &either)
{
    const std::optional<CsvDay> day = CsvCells::readDayCell(text, convention);
    const std::optional<QDateTime> start = day ? CsvCells::dayStart(day->day) : std::nullopt;
    if (!start) {
        problem = QStringLiteral("%1 %2 %3").arg(field, ImportNotes::quoted(text.toString()),
                                                 day ? CsvCells::skippedDayProblem() : CsvCells::dayCellProblem(text));
        return std::nullopt;
    }
    if (day->other) {
        const auto shown = [](QDate d) { return abbreviatedDate(QDateTime(d, QTime(12, 0), Clock::timeZone())); };
        either.push_back({field, text.toString(), shown(day->day), shown(*day->other),
                          CsvCells::whyDatesTwoWays(convention)});
    }
    return start;
}

} // namespace dulvo
