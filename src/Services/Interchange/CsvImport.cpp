#include "Services/Interchange/CsvImport.h"

#include "Platform/Clock.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Common/TextRules.h"
#include "Services/Interchange/ImportError.h"
#include "Services/Interchange/ImportNotes.h"

#include <QSet>

#include <algorithm>

namespace dulvo {

namespace {

template <class Read>
void readCsvRows(Read read, QStringView keyColumn, const QString &missingHeaderMessage,
                 const CsvImport::OnHeader &onHeader, const std::function<void(const CsvRow &row)> &onRow,
                 JobControl *control)
{
    try {
        read(
            [&](const QStringList &written) {
                QStringList header;
                header.reserve(written.size());
                for (const QString &name : written) {
                    if (control && header.size() % CsvImport::kNamesBetweenChecks == 0)
                        control->checkpoint();
                    header.append(CsvReader::normaliseName(name));
                }
                // Without its key column no row could be read: say so rather
                // than reporting an import of nothing.
                if (!header.contains(keyColumn)) {
                    if (header.size() == 1 && header.front().contains(QLatin1Char(';')))
                        throw ImportError(ImportError::Kind::missingHeader,
                                          QStringLiteral("CSV file is separated by semicolons; save it with "
                                                         "commas between the columns and import it again"));
                    throw ImportError(ImportError::Kind::missingHeader, missingHeaderMessage);
                }
                onHeader(header, written);
            },
            onRow);
    } catch (const CsvError &e) {
        throw ImportError::fromCsv(e);
    }
}

} // namespace

void CsvImport::readRows(const QByteArray &data, QStringView keyColumn, const QString &missingHeaderMessage,
                         const OnHeader &onHeader, const std::function<void(const CsvRow &row)> &onRow)
{
    readCsvRows([&](const auto &header, const auto &row) { CsvReader::readRowSlices(data, header, row); }, keyColumn,
                missingHeaderMessage, onHeader, onRow, nullptr);
}

void CsvImport::readRows(QIODevice &device, QStringView keyColumn, const QString &missingHeaderMessage,
                         const OnHeader &onHeader, const std::function<void(const CsvRow &row)> &onRow,
                         JobControl *control)
{
    const auto afterBlock = [control] {
        if (control)
            control->checkpoint();
    };
    readCsvRows(
        [&](const auto &header, const auto &row) {
            CsvReader::readRowSlices(device, header, row, 64 * 1024, afterBlock);
        },
        keyColumn, missingHeaderMessage, onHeader, onRow, control);
}

QString CsvImport::numberText(double value)
{
    const std::optional<Decimal> exact = Decimal::fromDouble(value);
    return exact ? exact->toString() : formatGeneral(value, 17);
}

QString CsvImport::lineLabel(const CsvRow &row) { return QStringLiteral("Line %1").arg(row.line()); }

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

CsvImport::RowWidth::RowWidth(const QStringList &written) : m_header(written.size())
{
    m_named = m_header;
    while (m_named > 0 && isBlank(written.at(m_named - 1)))
        --m_named;
}

std::optional<ImportNote> CsvImport::RowWidth::extraCells(const CsvRow &row, QString *reason)
{
    if (row.size() <= m_named) {
        if (!m_rowsToHeaderWidth)
            m_rowsToHeaderWidth = false;
        return std::nullopt;
    }
    bool valueBeyond = row.size() > m_header;
    for (qsizetype i = m_named; i < row.size() && !valueBeyond; ++i)
        valueBeyond = !isBlank(row.at(i));
    if (!valueBeyond) {
        // The first row read says how wide the file writes its rows.
        if (!m_rowsToHeaderWidth)
            m_rowsToHeaderWidth = true;
        if (*m_rowsToHeaderWidth)
            return std::nullopt;
    }
    const QLocale locale = Clock::locale();
    if (reason)
        *reason = QStringLiteral("%1 cells, the header %2").arg(locale.toString(row.size()), locale.toString(m_named));
    return ImportNote{QStringLiteral("%1 has %2 cells, the header %3 (a comma inside an unquoted value?)")
                          .arg(lineLabel(row), locale.toString(row.size()), locale.toString(m_named)),
                      ImportNote::Outcome::leftOut};
}

bool CsvImport::HeldRows::hold(const CsvRow &row, std::optional<ImportNote> wide, const QString &reason)
{
    if (wide) {
        m_rows.push_back(Held{CsvRow(), std::move(wide), reason});
    } else {
        m_rows.push_back(Held{row, std::nullopt, QString()});
        m_bytes += row.textSize() * qsizetype(sizeof(QChar));
    }
    return m_rows.size() >= kMaxRows || m_bytes >= kMaxBytes;
}

QString CsvImport::ColumnsOff::text() const
{
    return QStringLiteral("the cells from %1 on stand %2 to the right (a comma inside an unquoted value?)")
        .arg(from, by == 1 ? QStringLiteral("one column") : QStringLiteral("%1 columns").arg(by));
}

std::optional<CsvImport::ColumnsOff> CsvImport::readsColumnsOff(const CsvRow &row,
                                                                const std::vector<TypedColumn> &typed)
{
    // The typed columns the row reaches, in the row's order.
    std::vector<std::pair<qsizetype, const TypedColumn *>> placed;
    for (const TypedColumn &column : typed)
        if (const std::optional<qsizetype> at = column.column.position(row))
            placed.emplace_back(*at, &column);
    std::sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    const auto cell = [&row](qsizetype at) { return CsvReader::trimSpaces(row.at(at)); };
    const auto first = std::find_if(placed.begin(), placed.end(),
                                    [&](const auto &p) { return !p.second->reads(cell(p.first)); });
    if (first == placed.end())
        return std::nullopt;
    for (int by = 1; by <= 3; ++by) {
        const qsizetype moved = first->first + by;
        if (moved >= row.size() || cell(moved).isEmpty() || !first->second->reads(cell(moved)))
            continue;
        if (std::all_of(first, placed.end(), [&](const auto &p) {
                return p.first + by >= row.size() || p.second->reads(cell(p.first + by));
            }))
            return ColumnsOff{first->second->label, by};
    }
    return std::nullopt;
}

} // namespace dulvo
