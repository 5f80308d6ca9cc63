#pragma once

// UTF-8 bytes as text, every character kept. QString::fromUtf8() drops a
// byte order mark at the start; in a field's value (a name, a note) it is a
// character the user's file or store holds, and reading it back must give
// the value that was written.

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

namespace dulvo {

inline QString textFromUtf8(QByteArrayView bytes)
{
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

inline QString textFromUtf8(const char *bytes, qsizetype size) { return textFromUtf8(QByteArrayView(bytes, size)); }

} // namespace dulvo
