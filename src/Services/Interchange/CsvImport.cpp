#include "Services/Interchange/CsvImport.h"

#include "Services/Common/BackgroundJob.h"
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

std::optional<ImportNote> CsvImport::extraCells(const CsvRow &row, qsizetype columns, QString *reason)
{
    if (row.size() <= columns)
        return std::nullopt;
    if (reason)
        *reason = QStringLiteral("%1 cells, the header %2").arg(row.size()).arg(columns);
    return ImportNote{QStringLiteral("%1 has %2 cells, the header %3 (a comma inside an unquoted value?)")
                          .arg(lineLabel(row))
                          .arg(row.size())
                          .arg(columns),
                      ImportNote::Outcome::leftOut};
}

} // namespace dulvo
