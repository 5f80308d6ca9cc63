#include "Views/Vehicles/PhotoLoader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>

namespace dulvo {

namespace {
// A handful of photos: the vehicles the user moves between.
constexpr std::size_t kKept = 16;
} // namespace

PhotoLoader &PhotoLoader::shared()
{
    static PhotoLoader loader;
    return loader;
}

QImage PhotoLoader::decode(const QByteArray &bytes, QSize cover)
{
    QByteArray copy = bytes; // shared, not copied
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return QImage();
    // Read no larger than it is shown; a photo smaller than that is read whole.
    const QSize scaled = size.scaled(cover, Qt::KeepAspectRatioByExpanding).expandedTo(QSize(1, 1));
    if (scaled.width() < size.width() && scaled.height() < size.height())
        reader.setScaledSize(scaled);
    return reader.read();
}

std::optional<QImage> PhotoLoader::find(const QByteArray &bytes, QSize cover)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->cover != cover || it->bytes.size() != bytes.size())
            continue;
        // The same bytes are most often the very same array; compare the
        // contents only when they are not.
        if (it->bytes.constData() == bytes.constData() || it->bytes == bytes) {
            m_entries.splice(m_entries.begin(), m_entries, it);
            return m_entries.front().image;
        }
    }
    return std::nullopt;
}

void PhotoLoader::keep(const QByteArray &bytes, QSize cover, const QImage &image)
{
    if (find(bytes, cover))
        return;
    m_entries.push_front({bytes, cover, image});
    if (m_entries.size() > kKept)
        m_entries.pop_back();
}

std::optional<QImage> PhotoLoader::cached(const QByteArray &bytes, QSize cover)
{
    std::lock_guard lock(m_mutex);
    return find(bytes, cover);
}

void PhotoLoader::load(const QByteArray &bytes, QSize cover, QObject *receiver,
                       std::function<void(const QImage &)> done)
{
    if (std::optional<QImage> image = cached(bytes, cover)) {
        done(*image);
        return;
    }
    QPointer<QObject> target(receiver);
    QThreadPool::globalInstance()->start([this, bytes, cover, target, done = std::move(done)] {
        const QImage image = decode(bytes, cover);
        {
            std::lock_guard lock(m_mutex);
            ++m_decodes;
            m_lastDecodedSize = image.size();
            keep(bytes, cover, image);
        }
        // Handed over through the application object, which outlives any
        // receiver: the receiver is looked at on its own thread only.
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app, [target, image, done] {
                if (target)
                    done(image);
            },
            Qt::QueuedConnection);
    });
}

int PhotoLoader::decodes() const
{
    std::lock_guard lock(m_mutex);
    return m_decodes;
}

QSize PhotoLoader::lastDecodedSize() const
{
    std::lock_guard lock(m_mutex);
    return m_lastDecodedSize;
}

} // namespace dulvo
