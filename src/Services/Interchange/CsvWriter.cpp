/*
 * Appends a CSV field in two passes: one decides on quoting, the other copies.
 */
#include "Services/Interchange/CsvWriter.h"

namespace dulvo {

void CsvWriter::appendField(QString &line, const QString &field)
{
    bool quote = false;
    for (QChar c : field) {
        if (c == u',' || c == u'"' || c == u'\n' || c == u'\r') {
            quote = true;
            break;
        }
    }
    // An empty field also lands here and adds nothing.
    if (!quote) {
        line += field;
        return;
    }
    line += QLatin1Char('"');
    for (QChar c : field) {
        // For example, a"b becomes "a""b".
        if (c == u'"')
            line += QLatin1Char('"');
        line += c;
    }
    line += QLatin1Char('"');
}

} // namespace dulvo
