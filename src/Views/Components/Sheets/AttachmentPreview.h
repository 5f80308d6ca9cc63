#pragma once

// Pictures of an attachment (an image, or a PDF document): the thumbnail that
// the attachment control shows, and the preview dialog that shows the whole
// document and saves a copy of it.

#include "Views/Components/Sheets/Sheet.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class QPdfDocument;

namespace dulvo {

namespace AttachmentPreview {

// True when the bytes start with "%PDF". Nothing else of the content is
// looked at; anything else is taken for an image.
bool isPDF(const QByteArray &data);

// A PDF's first page on white, scaled so that its longer side is `size`
// pixels; an image as decoded, at its own size (`size` unused). A null image
// when the bytes cannot be shown: a PDF that does not open or has no pages,
// or bytes that are no readable image.
QImage render(const QByteArray &data, qreal size);

// Why `data` cannot be shown, as one sentence ("Not an image."), for bytes
// that render() turned down; `allowsPDF` says whether a PDF was welcome.
QString whyNotShown(const QByteArray &data, bool allowsPDF);

// The file name proposed when a copy is saved: "attachment.pdf" for a PDF,
// otherwise "attachment." with the image's own format ("attachment.jpg" for
// a JPEG), "attachment.png" when the format is not known.
QString proposedFileName(const QByteArray &data);

} // namespace AttachmentPreview

// The whole attachment in a dialog: a PDF as a scrolling column of pages, an
// image scaled to fit, or "Cannot preview". "Save to disk…" writes the bytes,
// unchanged, where the user chooses; the dialog stays open.
class AttachmentPreviewSheet : public Sheet {
    Q_OBJECT
public:
    enum class Content { Pdf, Image, Nothing };

    explicit AttachmentPreviewSheet(const QByteArray &data, QWidget *parent = nullptr);

    Content content() const { return m_content; }
    QByteArray data() const { return m_data; }

    // Asks for a place and saves a copy there.
    void saveToDisk();
    // Writes the bytes to `path` (atomically). On failure emits
    // errorOccurred("save attachment", reason) and returns false.
    bool saveCopy(const QString &path);

signals:
    void errorOccurred(const QString &action, const QString &message);

private:
    QByteArray m_data;
    Content m_content = Content::Nothing;
    QPdfDocument *m_document = nullptr;
};

} // namespace dulvo
