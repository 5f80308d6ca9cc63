#include "Services/Interchange/JsonNumberText.h"

#include "Models/Decimal.h"
#include "Services/Interchange/CsvCells.h"

#include <QString>

namespace dulvo {

namespace {

bool isNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

} // namespace

bool markHugeNumbers(QByteArray &text)
{
    bool changed = false;
    bool inString = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-' && !(c >= '0' && c <= '9'))
            continue;
        qsizetype j = i;
        while (j < n && isNumberChar(text[j]))
            ++j;
        const QByteArrayView token(text.constData() + i, j - i);
        const QString tokenText = QString::fromLatin1(token);
        if (token.size() >= qsizetype(kHugeNumber.size()) && Decimal::parse(tokenText)
            && !CsvCells::readNumberText(tokenText)) {
            text.replace(i, token.size(),
                         QByteArray(kHugeNumber.data(), qsizetype(kHugeNumber.size()))
                             + QByteArray(token.size() - qsizetype(kHugeNumber.size()), ' '));
            changed = true;
        }
        i = j - 1;
    }
    return changed;
}

} // namespace dulvo
