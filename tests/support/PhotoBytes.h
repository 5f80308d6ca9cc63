#pragma once

// A small picture's bytes, for records whose photo must be an image that
// decodes (what a companion or an archive may carry).

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QImage>
#include <QSize>

namespace dulvo::test {

inline QByteArray photoBytes(QSize size = QSize(4, 3), const char *format = "PNG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

// A PNG that announces `width` × `height` RGB pixels but carries one row
// only: the header is all a reader looks at before it sizes the picture.
inline QByteArray announcedPng(quint32 width, quint32 height)
{
    const auto crc32 = [](const QByteArray &data) {
        quint32 crc = 0xFFFFFFFFu;
        for (char ch : data) {
            crc ^= quint8(ch);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    const auto chunk = [&](const char *type, const QByteArray &data) {
        const QByteArray body = QByteArray(type) + data;
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        s << quint32(data.size());
        out += body;
        QDataStream t(&out, QIODevice::Append);
        t << crc32(body);
        return out;
    };
    QByteArray header;
    QDataStream h(&header, QIODevice::WriteOnly);
    h << width << height << quint8(8) << quint8(2) << quint8(0) << quint8(0) << quint8(0);
    const QByteArray row = qCompress(QByteArray(1 + 3 * int(width), '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", row) + chunk("IEND", {});
}

} // namespace dulvo::test
