/*
 * Lets the user attach one file, held as bytes in m_data, and shows either a pick button or a
 * thumbnail with change and remove buttons. A picked path goes to attachFile(), which reads it,
 * renders a thumbnail and only then replaces m_data; a refused file is reported and leaves the old
 * attachment in place. Data set by the owner goes through refresh() instead. Both ways end in
 * showThumbnail(), which chooses the page and relies on m_data being set first. dataChanged
 * follows attaching and removing, not setData().
 */
#include "Views/Components/Fields/AttachmentPicker.h"

#include "Services/Common/ValueBounds.h"
#include "Platform/IconProvider.h"
#include "Services/Common/ErrorReporter.h"
#include "Views/Components/Sheets/AttachmentPreview.h"
#include "Views/Components/Behaviours/FileDialogs.h"
#include "Views/Style/Style.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace dulvo {

namespace {

// The thumbnail: the picture scaled to fill a square, the overflow cut off,
// in a rounded frame.
class ThumbnailButton : public QAbstractButton {
public:
    ThumbnailButton(int side, QWidget *parent)
        : QAbstractButton(parent)
        , m_side(side)
    {
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    void setImage(const QImage &image)
    {
        // Painting needs no more than twice the side (sharp at 2x scale).
        const int most = 2 * m_side;
        // Shrunk only when both sides exceed the limit, and then until the shorter one meets it:
        // for a side of 60 the limit is 120, and a 4000 x 3000 picture becomes 160 x 120. A long,
        // narrow picture stays as it is.
        m_image = image.width() > most && image.height() > most
                      ? image.scaled(most, most, Qt::KeepAspectRatioByExpanding,
                                     Qt::SmoothTransformation)
                      : image;
        update();
    }

    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF square(0, 0, m_side, m_side);
        QPainterPath shape;
        shape.addRoundedRect(square, 8, 8);
        if (!m_image.isNull()) {
            QSizeF size = m_image.size();
            // Covers the square and centres the rest: for a side of 60, a 160 x 120 picture is
            // drawn 80 x 60 from x = -10, and the clip cuts 10 off each end.
            size.scale(square.size(), Qt::KeepAspectRatioByExpanding);
            QRectF target(QPointF(), size);
            target.moveCenter(square.center());
            p.save();
            p.setClipPath(shape);
            p.drawImage(target, m_image);
            // Ends the clipping, so that the frame and focus ring below are drawn without it.
            p.restore();
        }
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.08f);
        p.setPen(QPen(line, 1));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so half its width of inset keeps the line inside the
        // widget: 0.5 for this one, 1 for the focus ring.
        p.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        if (hasFocus()) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 2));
            p.drawRoundedRect(square.adjusted(1, 1, -1, -1), 8, 8);
        }
    }

private:
    int m_side;
    QImage m_image;
};

QString patternsFor(const QList<QByteArray> &suffixes)
{
    // "png" and "jpg" become "*.png *.jpg", the form a dialog's name filter takes between its
    // brackets.
    QStringList patterns;
    for (const QByteArray &s : suffixes)
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(s));
    patterns.removeDuplicates();
    return patterns.join(QLatin1Char(' '));
}

} // namespace

// Builds both pages once; afterwards the stack just switches between them. A thumbnail size below
// 1 counts as 1, so the button and the rendering always have a positive size.
AttachmentPicker::AttachmentPicker(const QString &label, bool allowsPDF, int thumbnailSize,
                                   QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_allowsPDF(allowsPDF)
    , m_thumbnailSize(std::max(1, thumbnailSize))
    , m_stack(new QStackedLayout(this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    const QColor secondary = palette().color(QPalette::PlaceholderText);

    // Nothing attached: one button to pick a file.
    m_emptyPage = new QWidget(this);
    {
        auto *row = new QHBoxLayout(m_emptyPage);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto *pickButton = new QPushButton(
            IconProvider::icon(allowsPDF ? QStringLiteral("paperclip")
                                         : QStringLiteral("photo.badge.plus")),
            m_label, m_emptyPage);
        pickButton->setObjectName(QStringLiteral("pickButton"));
        // In a dialog a push button is auto-default unless told otherwise, and Enter pressed in a
        // form field could then open the file dialog.
        pickButton->setAutoDefault(false);
        connect(pickButton, &QPushButton::clicked, this, &AttachmentPicker::pick);
        row->addWidget(pickButton);
        row->addStretch(1);
    }

    // Attached: thumbnail, kind, change and remove.
    m_attachedPage = new QWidget(this);
    {
        auto *row = new QHBoxLayout(m_attachedPage);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto *thumb = new ThumbnailButton(m_thumbnailSize, m_attachedPage);
        thumb->setObjectName(QStringLiteral("thumbnailButton"));
        thumb->setToolTip(tr("Click to preview"));
        connect(thumb, &QAbstractButton::clicked, this, [this] { openPreview(); });
        m_thumbnailButton = thumb;
        row->addWidget(thumb, 0, Qt::AlignVCenter);

        auto *column = new QVBoxLayout;
        column->setSpacing(4);
        auto *kindRow = new QHBoxLayout;
        kindRow->setSpacing(4);
        QFont caption = font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        m_kindIcon = new QLabel(m_attachedPage);
        m_kindText = new QLabel(m_attachedPage);
        m_kindText->setObjectName(QStringLiteral("kindLabel"));
        m_kindText->setFont(caption);
        QPalette dimmed = m_kindText->palette();
        dimmed.setColor(QPalette::WindowText, secondary);
        m_kindText->setPalette(dimmed);
        kindRow->addWidget(m_kindIcon);
        kindRow->addWidget(m_kindText);
        kindRow->addStretch(1);
        column->addLayout(kindRow);

        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        auto *change = new QPushButton(tr("Change…"), m_attachedPage);
        change->setObjectName(QStringLiteral("changeButton"));
        change->setAutoDefault(false);
        connect(change, &QPushButton::clicked, this, &AttachmentPicker::pick);
        auto *removeButton = new QToolButton(m_attachedPage);
        removeButton->setObjectName(QStringLiteral("removeButton"));
        removeButton->setIcon(IconProvider::icon(QStringLiteral("trash"), viewstyle::removeSymbolRed()));
        removeButton->setToolTip(tr("Remove attachment"));
        removeButton->setAccessibleName(tr("Remove attachment"));
        connect(removeButton, &QToolButton::clicked, this, &AttachmentPicker::remove);
        buttons->addWidget(change);
        buttons->addWidget(removeButton);
        buttons->addStretch(1);
        column->addLayout(buttons);
        row->addLayout(column);
        row->addStretch(1);
    }

    m_stack->addWidget(m_emptyPage);
    m_stack->addWidget(m_attachedPage);
    refresh();
}

void AttachmentPicker::setData(const std::optional<QByteArray> &data)
{
    m_data = data;
    refresh();
}

void AttachmentPicker::setErrorReporter(ErrorReporter *reporter) { m_reporter = reporter; }

QStringList AttachmentPicker::nameFilters() const
{
    const QString images = patternsFor(QImageReader::supportedImageFormats());
    if (m_allowsPDF)
        return {tr("Images and PDF documents (%1 *.pdf)").arg(images)};
    return {tr("Images (%1)").arg(images)};
}

void AttachmentPicker::pick()
{
    FileDialogs::Question question;
    question.nameFilters = nameFilters();
    question.acceptLabel = QStringLiteral("Attach");
    question.path = FileDialogs::startFolder();
    const QString chosen = FileDialogs::ask(this, question);
    // Empty on cancel, and also when the window went away while the dialog was open. This picker
    // may be gone with it, so no member may be touched before this return.
    if (chosen.isEmpty())
        return;
    FileDialogs::remember(chosen);
    attachFile(chosen);
}

bool AttachmentPicker::attachFile(const QString &path)
{
    QFile file(path);
    QByteArray bytes;
    bool ok = file.open(QIODevice::ReadOnly);
    // A photo has the bound every photo has, wherever it comes from.
    if (ok && !m_allowsPDF && file.size() > bounds::kMaxPhotoBytes) {
        // Reads one byte more than the bound: the bytes handed over are then too many themselves,
        // without loading the whole of a huge file.
        refuse(path, bounds::photoProblem(file.read(bounds::kMaxPhotoBytes + 1)));
        return false;
    }
    if (ok) {
        bytes = file.readAll();
        // readAll() has no failure result of its own and may return part of the file, so the error
        // state has to be asked for.
        ok = file.error() == QFileDevice::NoError;
    }
    // Keep what was attached: a file that fails must not lose the old one.
    if (!ok) {
        refuse(path, file.errorString());
        return false;
    }
    // Only what can be shown is attached: the thumbnail is the proof.
    const bool welcome = m_allowsPDF || !AttachmentPreview::isPDF(bytes);
    // A PDF offered to a picker for pictures is not rendered at all; its null image takes the same
    // refusal as a file that cannot be drawn. The factor of 2 matches the size ThumbnailButton
    // keeps for sharp painting.
    const QImage thumbnail =
        welcome ? AttachmentPreview::render(bytes, 2.0 * m_thumbnailSize) : QImage();
    if (thumbnail.isNull()) {
        refuse(path, AttachmentPreview::whyNotShown(bytes, m_allowsPDF));
        return false;
    }
    // Stored before showThumbnail(), which looks into m_data for the kind of file. The signal
    // comes last, so a listener finds the new data and the new page in place.
    m_data = std::move(bytes);
    showThumbnail(thumbnail);
    emit dataChanged();
    return true;
}

void AttachmentPicker::refuse(const QString &path, const QString &reason)
{
    // Names the file without its folder, as in "scan.pdf: reason". The signal goes out whether or
    // not a reporter is set.
    const QString message = QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), reason);
    emit errorOccurred(QStringLiteral("attach file"), message);
    if (m_reporter)
        m_reporter->report(QStringLiteral("attach file"), message);
}

void AttachmentPicker::remove()
{
    m_data.reset();
    refresh();
    emit dataChanged();
}

AttachmentPreviewSheet *AttachmentPicker::openPreview()
{
    if (!m_data)
        return nullptr;
    // At most one preview stays open for a picker: an earlier one is closed before its successor
    // is made.
    if (m_preview)
        m_preview->close();
    auto *sheet = new AttachmentPreviewSheet(*m_data, this);
    // The sheet deletes itself once closed, so a caller must not hold on to the returned pointer
    // beyond that.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &AttachmentPreviewSheet::errorOccurred, this,
            [this](const QString &action, const QString &message) {
                emit errorOccurred(action, message);
                if (m_reporter)
                    m_reporter->report(action, message);
            });
    m_preview = sheet;
    sheet->open();
    return sheet;
}

void AttachmentPicker::refresh()
{
    // Renders anew, as the owner hands over bytes without a thumbnail. Bytes that give no image
    // show the empty page, while m_data still holds them.
    showThumbnail(m_data ? AttachmentPreview::render(*m_data, 2.0 * m_thumbnailSize) : QImage());
}

void AttachmentPicker::showThumbnail(const QImage &thumbnail)
{
    m_thumbnail = thumbnail;
    if (m_thumbnail.isNull()) {
        m_stack->setCurrentWidget(m_emptyPage);
        return;
    }
    static_cast<ThumbnailButton *>(m_thumbnailButton)->setImage(m_thumbnail);
    // Dereferenced without a test: a thumbnail that is not null was rendered from bytes the
    // callers have already put in m_data. A new caller must keep that order.
    const bool pdf = AttachmentPreview::isPDF(*m_data);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    m_kindIcon->setPixmap(IconProvider::pixmap(
        pdf ? QStringLiteral("doc.richtext") : QStringLiteral("photo"),
        QFontMetrics(m_kindText->font()).height(), secondary));
    m_kindText->setText(pdf ? tr("PDF attached") : tr("Image attached"));
    m_stack->setCurrentWidget(m_attachedPage);
}

} // namespace dulvo
