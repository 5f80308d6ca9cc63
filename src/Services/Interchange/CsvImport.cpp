#include "Services/Interchange/CsvImport.h"

#include "Platform/Clock.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Common/TextRules.h"
#include "Services/Interchange/ImportError.h"
#include "Services/Interchange/ImportNotes.h"

#include <QSet>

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

} // namespace dulvo
