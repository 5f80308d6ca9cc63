/*
 * Tells from the bytes alone whether an attachment is a PDF or an image, then draws it, explains
 * why it cannot be drawn, or shows it in a sheet that can save it. PDF data goes through openPdf()
 * to Qt's PDF classes, and the rest to Qt's image readers. The sheet tries a PDF, then an image,
 * then settles for a notice, so its layout gets a content widget whatever the bytes hold. Saving
 * writes the original bytes and not the drawn picture.
 */
#include "Views/Components/Sheets/AttachmentPreview.h"

#include "Platform/IconProvider.h"
#include "Services/Interchange/FileOutput.h"
#include "Views/Components/Behaviours/FileDialogs.h"
#include "Views/Components/Lists/UnavailableView.h"
#include "Views/Style/ScreenColours.h"

#include <QBuffer>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dulvo {

namespace {

// Opens `data` through `buffer`, which must outlive the document's use.
bool openPdf(QPdfDocument &document, QBuffer &buffer, const QByteArray &data)
{
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    // The outcome is read from the status and error below, so a damaged or password-protected
    // document ends as false.
    document.load(&buffer);
    return document.status() == QPdfDocument::Status::Ready
           && document.error() == QPdfDocument::Error::None;
}

// An image drawn as large as fits, its aspect ratio kept, with a margin.
class FitImageView : public QWidget {
public:
    FitImageView(QImage image, QWidget *parent)
        : QWidget(parent)
        , m_image(std::move(image))
    {
        // The sheet's scroll area resizes this view to its viewport; below this size it scrolls
        // instead of shrinking the image further.
        setMinimumSize(64, 64);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const int pad = style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, this);
        const QRectF area = QRectF(rect()).adjusted(pad, pad, -pad, -pad);
        // The area is empty once the view is no larger than its margins.
        if (area.isEmpty() || m_image.isNull())
            return;
        // An image of 400 × 200 in an area of 300 × 300 becomes 300 × 150, with 75 left above and
        // below. Small images are enlarged in the same way.
        QSizeF size = m_image.size();
        size.scale(area.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), size);
        target.moveCenter(area.center());
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

QWidget *emptyState(QWidget *parent)
{
    return new UnavailableView(AttachmentPreviewSheet::tr("Cannot preview"), QStringLiteral("eye.slash"), parent);
}

} // namespace

bool AttachmentPreview::isPDF(const QByteArray &data)
{
    // Only the very start counts: data with anything before the marker is treated as an image.
    return data.size() >= 4 && data.startsWith("%PDF");
}

// `size` is the length in pixels of a PDF page's longer side. An image comes back at its own size,
// and the result is null when nothing can be drawn.
QImage AttachmentPreview::render(const QByteArray &data, qreal size)
{
    if (!isPDF(data))
        return QImage::fromData(data);

    QPdfDocument document;
    QBuffer buffer;
    if (!openPdf(document, buffer, data) || document.pageCount() < 1)
        return {};
    const QSizeF box = document.pagePointSize(0);
    const qreal longer = std::max(box.width(), box.height());
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // sizes.
    if (!(longer > 0) || !(size > 0))
        return {};
    // A page of 600 × 800 points with a size of 400 gives a scale of 0.5 and an image of 300 ×
    // 400. The lower bound of 1 keeps a very narrow page from rounding to an empty image.
    const qreal scale = size / longer;
    const QSize imageSize(std::max(1, int(std::lround(box.width() * scale))),
                          std::max(1, int(std::lround(box.height() * scale))));
    const QImage page = document.render(0, imageSize);
    if (page.isNull())
        return {};
    // Pages may leave their background transparent: lay them on paper white.
    QImage out(imageSize, QImage::Format_ARGB32_Premultiplied);
    out.fill(viewstyle::paperWhite());
    QPainter p(&out);
    p.drawImage(QPoint(0, 0), page);
    p.end();
    return out;
}

// Meant for data that has already failed to show: the checks rule out causes one by one, and the
// last message of each branch is what remains. A sound image would therefore be called damaged.
QString AttachmentPreview::whyNotShown(const QByteArray &data, bool allowsPDF)
{
    if (isPDF(data)) {
        if (!allowsPDF)
            return AttachmentPreviewSheet::tr("A PDF document; only an image can be attached here.");
        QPdfDocument document;
        QBuffer buffer;
        if (!openPdf(document, buffer, data))
            return AttachmentPreviewSheet::tr("A PDF document that cannot be opened.");
        if (document.pageCount() < 1)
            return AttachmentPreviewSheet::tr("A PDF document without pages.");
        return AttachmentPreviewSheet::tr("A PDF document whose first page cannot be drawn.");
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // This looks for a recognisable format and does not decode the whole image, so damage further
    // in is left to the last message.
    if (!reader.canRead())
        return allowsPDF ? AttachmentPreviewSheet::tr("Neither an image nor a PDF document.")
                         : AttachmentPreviewSheet::tr("Not an image.");
    // Decoding stops at QImageReader's allocation limit (in megabytes).
    const QSize size = reader.size();
    // Counted at four bytes a pixel, in 64 bits so that large dimensions cannot overflow. With a
    // limit of 256, 8192 × 8192 pixels just fit and one more column is too large. A limit of 0
    // means none is set, and an invalid size skips the check.
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (size.isValid() && limit > 0 && qint64(size.width()) * size.height() * 4 > limit)
        return AttachmentPreviewSheet::tr("The image is too large to open (%1 × %2 pixels).")
            .arg(size.width())
            .arg(size.height());
    return AttachmentPreviewSheet::tr("The image is damaged or incomplete.");
}

QString AttachmentPreview::proposedFileName(const QByteArray &data)
{
    if (isPDF(data))
        return QStringLiteral("attachment.pdf");
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // The suffix comes from the content. Two format names are changed to the suffixes used here,
    // and an unrecognised format is offered as png without the bytes being converted.
    QByteArray format = QImageReader::imageFormat(&buffer).toLower();
    if (format == "jpeg")
        format = "jpg";
    else if (format == "tif")
        format = "tiff";
    if (format.isEmpty())
        format = "png";
    return QStringLiteral("attachment.") + QString::fromLatin1(format);
}

AttachmentPreviewSheet::AttachmentPreviewSheet(const QByteArray &data, QWidget *parent)
    : Sheet(parent)
    , m_data(data)
{
    setWindowTitle(tr("Attachment"));
    setPreferredSize(QSize(640, 500));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    const int pad = style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, this);
    header->setContentsMargins(pad, pad, pad, pad);
    auto *title = new QLabel(tr("Attachment"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title);
    header->addStretch(1);
    // Platform order; Escape closes as Close does.
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *save = buttons->addButton(tr("Save to disk…"), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("saveButton"));
    // Push buttons in a dialog are auto-default unless told otherwise; with this off for both
    // buttons, Return triggers neither saving nor closing.
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &AttachmentPreviewSheet::saveToDisk);
    QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    header->addWidget(buttons);
    column->addLayout(header);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    QWidget *content = nullptr;
    if (AttachmentPreview::isPDF(m_data)) {
        // Both belong to the sheet, so the buffer stays available while the view draws pages from
        // the document.
        auto *document = new QPdfDocument(this);
        auto *buffer = new QBuffer(this);
        if (openPdf(*document, *buffer, m_data)) {
            m_document = document;
            auto *view = new QPdfView(this);
            view->setDocument(document);
            view->setPageMode(QPdfView::PageMode::MultiPage);
            view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
            view->setFrameShape(QFrame::NoFrame);
            m_content = Content::Pdf;
            content = view;
        } else {
            // The document goes first because it may still refer to the buffer. The data then gets
            // a try as an image below.
            delete document;
            delete buffer;
        }
    }
    if (!content) {
        QImage image = QImage::fromData(m_data);
        if (!image.isNull()) {
            auto *scroll = new QScrollArea(this);
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            // The scroll area takes ownership of the view.
            scroll->setWidget(new FitImageView(std::move(image), scroll));
            m_content = Content::Image;
            content = scroll;
        }
    }
    if (!content) {
        m_content = Content::Nothing;
        content = emptyState(this);
    }
    content->setObjectName(QStringLiteral("previewContent"));
    column->addWidget(content, 1);
}

void AttachmentPreviewSheet::saveToDisk()
{
    const QString path = FileDialogs::saveFileName(
        this, QString(), FileDialogs::proposedPath(AttachmentPreview::proposedFileName(m_data)));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // Comes before the write, so the path is passed on even if saving then fails.
    FileDialogs::remember(path);
    saveCopy(path);
}

bool AttachmentPreviewSheet::saveCopy(const QString &path)
{
    // Only a UserError is turned into the signal and a false result; other exceptions pass through
    // to the caller.
    try {
        FileOutput::write(path, m_data);
    } catch (const UserError &error) {
        emit errorOccurred(QStringLiteral("save attachment"), error.message());
        return false;
    }
    return true;
}

} // namespace dulvo
