#pragma once

// A small picture's bytes, for records whose photo must be an image that
// decodes (what a companion or an archive may carry).

#include <QBuffer>
#include <QByteArray>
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

} // namespace dulvo::test
