// CSV written by CsvWriter reads back field for field through CsvReader.

#include "Services/Interchange/CsvReader.h"
#include "Services/Interchange/CsvWriter.h"

#include <gtest/gtest.h>

namespace dulvo {
namespace {

TEST(CsvWriter, QuotesOnlyWhereNeededAndReadsBack)
{
    struct Case {
        QString field;
        QString written;
    };
    // A comma, a quote or either line-break character forces quoting, and an inner quote is
    // doubled: say "hi" is written as "say ""hi""". Spaces at the ends need no quotes and must
    // come back untrimmed.
    const Case cases[] = {
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QString(), QString()},
        {QStringLiteral("a,b"), QStringLiteral("\"a,b\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("\"say \"\"hi\"\"\"")},
        {QStringLiteral("two\nlines"), QStringLiteral("\"two\nlines\"")},
        {QStringLiteral("cr\rhere"), QStringLiteral("\"cr\rhere\"")},
        {QStringLiteral(" spaced "), QStringLiteral(" spaced ")},
    };
    CsvWriter writer;
    writer.writeRow({QStringLiteral("value"), QStringLiteral("n")});
    int n = 0;
    for (const Case &c : cases) {
        QString line;
        CsvWriter::appendField(line, c.field);
        EXPECT_EQ(line, c.written) << c.field.toStdString();
        // The running number ties each row to its case, so a lost, split or reordered row shows up
        // in the read-back.
        writer.writeRow({c.field, QString::number(n++)});
    }
    const CsvTable table = CsvReader::read(writer.text());
    // The header written first is not among the table's rows, and a line break inside quotes
    // starts no new row.
    ASSERT_EQ(table.rows.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_EQ(table.rows[i].size(), 2) << i;
        EXPECT_EQ(table.rows[i][0], cases[i].field) << i;
        EXPECT_EQ(table.rows[i][1], QString::number(int(i)));
    }
}

} // namespace
} // namespace dulvo
