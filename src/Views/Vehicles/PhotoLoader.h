#pragma once

// Photos made ready to draw without holding up the window: a photo's bytes
// are decoded on a worker thread, straight to the size they are shown at
// (the image reader scales while it reads, so a large photo never lies whole
// in memory), and the result is kept, keyed by the photo and the size, so
// selecting the same vehicle again draws at once.

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>

#include <functional>
#include <list>
#include <mutex>
#include <optional>

namespace dulvo {

class PhotoLoader {
public:
    static PhotoLoader &shared();

    // The photo decoded to cover `cover` (its aspect kept, cropped by the
    // caller), when it has been decoded before. A null image: the bytes are
    // no image that can be shown.
    std::optional<QImage> cached(const QByteArray &bytes, QSize cover);
    // Decodes on a worker and calls `done` on the GUI thread, unless
    // `receiver` has gone by then. Answers at once from what is kept. The
    // worker is Qt's global pool, not a WorkerThread: nobody waits for a
    // decode, and the pool ends with the application object
    // (docs/architecture.md names it).
    void load(const QByteArray &bytes, QSize cover, QObject *receiver, std::function<void(const QImage &)> done);

    // How many photos were decoded so far.
    int decodes() const;
    // The size the last photo was decoded at.
    QSize lastDecodedSize() const;

    // Decodes in the calling thread, at the covering size.
    static QImage decode(const QByteArray &bytes, QSize cover);

private:
    struct Entry {
        QByteArray bytes; // kept, so the same bytes are known by their address
        QSize cover;
        QImage image;
    };
    std::optional<QImage> find(const QByteArray &bytes, QSize cover);
    void keep(const QByteArray &bytes, QSize cover, const QImage &image);

    mutable std::mutex m_mutex;
    std::list<Entry> m_entries; // most recently used first
    int m_decodes = 0;
    QSize m_lastDecodedSize;
};

} // namespace dulvo
