#pragma once

// Writing the CSV dialect that CsvReader reads: fields separated by commas,
// rows ended by LF; a field that holds a comma, a double quote or a line
// break is quoted, with each double quote inside doubled. Every exporter
// writes its rows through here.

#include <QString>
#include <QStringList>

#include <initializer_list>

namespace dulvo {

class CsvWriter {
public:
    CsvWriter() = default;
    // Room for about `rows` rows of `rowLength` characters.
    void reserve(qsizetype rows, qsizetype rowLength) { m_text.reserve(m_text.size() + rows * rowLength); }

    // One row of fields, quoted where needed, and its line end.
    template <class Fields> void writeRow(const Fields &fields)
    {
        bool first = true;
        for (const QString &field : fields) {
            if (!first)
                m_text += QLatin1Char(',');
            first = false;
            appendField(m_text, field);
        }
        m_text += QLatin1Char('\n');
    }
    void writeRow(std::initializer_list<QString> fields) { writeRow<std::initializer_list<QString>>(fields); }

    const QString &text() const { return m_text; }
    QString take() { return std::move(m_text); }

    // `field` as one CSV field, appended to `line`.
    static void appendField(QString &line, const QString &field);

private:
    QString m_text;
};

} // namespace dulvo
