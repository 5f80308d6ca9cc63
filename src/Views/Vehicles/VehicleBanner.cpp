/*
 * Shows a strip with the selected vehicle's picture, title and subtitle, plus an optional
 * accessory widget at the end of the row. Changes to the vehicle, the model context, the palette
 * or the style lead to refresh(), which sets the texts and compares the photo's bytes with those
 * it last saw. New bytes are taken from PhotoLoader's cache or decoded on a worker, whose result
 * comes back through refresh(). A stale flag marks when the rounded pixmap must be drawn again,
 * and a request number tells a late decode from the current one.
 */
#include "Views/Vehicles/VehicleBanner.h"

#include "Models/ModelContext.h"
#include "Platform/IconProvider.h"
#include "Views/Components/Lists/ElidedLabel.h"
#include "Views/Vehicles/PhotoLoader.h"
#include "Views/Vehicles/VehicleText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QVBoxLayout>

namespace dulvo {

namespace {
constexpr int kPhotoSize = 56;
constexpr qreal kPhotoRadius = 10;

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(alpha);
    return c;
}

// The photo (decoded to cover the square already) cropped to the centre,
// clipped to a rounded rectangle and framed by a faint border drawn inside it.
QPixmap roundedPhoto(const QImage &image, const QColor &border, qreal dpr)
{
    // Works in device pixels: at a ratio of 2 the square is 112 wide, and a 168 by 112 image is
    // cropped from x = 28. The ratio is set on the finished pixmap, which then shows at 56.
    const int side = qRound(kPhotoSize * dpr);
    // An image with one side already matching is used without a second scaling; others, such as
    // photos smaller than the square, are scaled to cover it.
    const QImage scaled = image.width() == side || image.height() == side
        ? image
        : image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect crop((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side);
    QPixmap out(side, side);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), kPhotoRadius * dpr, kPhotoRadius * dpr);
    p.setClipPath(clip);
    p.drawImage(QRect(0, 0, side, side), scaled, crop);
    p.setClipping(false);
    p.setPen(QPen(border, dpr));
    p.setBrush(Qt::NoBrush);
    // A pen paints half its width to each side of the path, so moving the path in by half keeps
    // the whole stroke inside the pixmap.
    const qreal inset = dpr / 2;
    p.drawRoundedRect(QRectF(inset, inset, side - dpr, side - dpr), kPhotoRadius * dpr - inset,
                      kPhotoRadius * dpr - inset);
    p.end();
    out.setDevicePixelRatio(dpr);
    return out;
}
} // namespace

VehicleBanner::VehicleBanner(ModelContext &context, QWidget *parent)
    : QWidget(parent), m_context(context)
{
    m_picture = new QLabel(this);
    // Long names end in an ellipsis rather than widening the window.
    m_title = new ElidedLabel(this);
    m_subtitle = new ElidedLabel(this);
    for (QLabel *l : {m_title, m_subtitle}) {
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(false);
        // Ignored takes the text's length out of the width the layout asks for; the stretch of 1
        // given to the texts below then hands them the free space.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.1);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    QFont captionFont = m_subtitle->font();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.85);
    m_subtitle->setFont(captionFont);
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);

    m_row = new QHBoxLayout(this);
    m_row->setSpacing(14);
    m_row->setContentsMargins(20, 10, 20, 11); // one more below for the rule
    m_row->addWidget(m_picture, 0, Qt::AlignVCenter);
    m_row->addLayout(texts, 1);
    m_row->setAlignment(texts, Qt::AlignVCenter);
    m_row->addStretch(0);

    // Connected once the labels and the row exist, since refresh() writes to them.
    connect(&m_context, &ModelContext::changed, this, &VehicleBanner::refresh);
    refresh();
}

void VehicleBanner::setVehicle(Vehicle *vehicle)
{
    m_vehicle = vehicle;
    refresh();
}

void VehicleBanner::setAccessoryWidget(QWidget *widget)
{
    // The banner disposes of the accessory it replaces. deleteLater puts that off to the event
    // loop, so the old widget may itself have triggered the change; nullptr just removes it.
    if (m_accessory)
        m_accessory->deleteLater();
    m_accessory = widget;
    if (widget)
        m_row->addWidget(widget, 0, Qt::AlignVCenter);
}

QString VehicleBanner::titleText() const { return m_title->text(); }
QString VehicleBanner::subtitleText() const { return m_subtitle->text(); }

void VehicleBanner::refresh()
{
    if (!m_vehicle) {
        m_title->clear();
        m_subtitle->clear();
        m_photoBytes.clear();
        m_photoImage = QImage();
        m_photo = QPixmap();
        // Makes a decode still under way for the previous vehicle come back with an outdated
        // number, so its photo is dropped.
        ++m_photoRequest;
        updatePicture();
        return;
    }
    m_title->setText(vehicletext::title(*m_vehicle));
    m_subtitle->setText(vehicletext::bannerSubtitle(*m_vehicle));
    m_title->setToolTip(Qt::convertFromPlainText(m_title->text()));
    m_subtitle->setToolTip(Qt::convertFromPlainText(m_subtitle->text()));

    const QByteArray bytes = m_vehicle->photoData().value_or(QByteArray());
    // Size and address are compared first, so the contents are read only when equally long arrays
    // lie at different addresses.
    const bool sameBytes = bytes.size() == m_photoBytes.size()
        && (bytes.constData() == m_photoBytes.constData() || bytes == m_photoBytes);
    if (!sameBytes) {
        // Stored before the load below: its callback calls refresh() again, possibly at once, and
        // must find the bytes unchanged or it would start another load.
        m_photoBytes = bytes;
        m_photoImage = QImage();
        m_photo = QPixmap();
        ++m_photoRequest;
        const int side = qRound(kPhotoSize * devicePixelRatioF());
        if (bytes.isEmpty()) {
            m_photoStale = true;
        } else if (std::optional<QImage> kept = PhotoLoader::shared().cached(bytes, QSize(side, side))) {
            m_photoImage = *kept;
            m_photoStale = true;
        } else {
            // Decoded on a worker at the size shown; until then the symbol.
            const int request = m_photoRequest;
            // The number is captured by value: if photo A was request 5 and photo B has since made
            // it 6, A's result is ignored. Passing `this` as receiver drops the callback once the
            // banner is gone. A null image, from bytes that cannot be decoded, leaves the car
            // symbol in place.
            PhotoLoader::shared().load(bytes, QSize(side, side), this, [this, request](const QImage &image) {
                if (request != m_photoRequest)
                    return; // another photo came since
                m_photoImage = image;
                m_photoStale = true;
                refresh();
            });
        }
    }
    // Model changes that leave the photo alone skip this step and reuse the pixmap. While a decode
    // is pending m_photo is null, so updatePicture() falls back to the symbol.
    if (m_photoStale) {
        m_photoStale = false;
        m_photo = QPixmap();
        if (!m_photoImage.isNull()) {
            const QColor border = withAlpha(palette().color(QPalette::WindowText), 0.10);
            m_photo = roundedPhoto(m_photoImage, border, devicePixelRatioF());
        }
    }
    updatePicture();
}

void VehicleBanner::updatePicture()
{
    m_showsPhoto = !m_photo.isNull();
    if (m_showsPhoto) {
        m_picture->setFixedSize(kPhotoSize, kPhotoSize);
        m_picture->setPixmap(m_photo);
        m_picture->setAlignment(Qt::AlignCenter);
        return;
    }
    // The car symbol in the accent colour, at the leading edge of a 60 wide frame.
    const QColor tint = palette().color(QPalette::Highlight);
    m_picture->setFixedSize(60, kPhotoSize);
    m_picture->setPixmap(IconProvider::pixmap(QStringLiteral("car.side"), 40, tint,
                                              devicePixelRatioF()));
    m_picture->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void VehicleBanner::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        if (!m_picture)
            return;
        m_photoStale = true; // redraw the border and the symbol in the new colours
        refresh();
    }
}

void VehicleBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient gradient(rect().topLeft(), rect().topRight());
    gradient.setColorAt(0, palette().color(QPalette::Base));
    gradient.setColorAt(1, withAlpha(palette().color(QPalette::Highlight), 0.10));
    // The window colour goes down first because the gradient's right end is just 10 % opaque and
    // needs a solid ground.
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.fillRect(rect(), gradient);
    // The bottom rule, one pixel high, lies in the extra pixel of the row's lower margin.
    p.fillRect(QRect(0, height() - 1, width(), 1),
               withAlpha(palette().color(QPalette::WindowText), 0.08));
}

} // namespace dulvo
