/*
 * Paints the launch splash as two layers: a finished picture of background, icon and name, and a
 * status panel drawn afresh on each paint from SplashState. The constructor hands the picture to a
 * worker thread, and the first paint waits for that thread before taking the image over. Changes
 * of the state arrive in stateChanged(), which starts an easing animation when the progress moved;
 * each animation step stores m_shownProgress and asks for a repaint. The stage text and the file
 * count are read from the state while painting, so the state object has to outlive the view.
 */
#include "Views/SplashView.h"

#include "Views/Style/Style.h"
#include "Views/Style/ScreenColours.h"
#include "Services/Session/SplashState.h"
#include "Views/ShellResources.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>

namespace dulvo {

namespace {

const QColor kOrange = viewstyle::brandOrange();

QColor white(qreal alpha) { return viewstyle::onDarkGround(alpha); }

QColor orange(qreal alpha)
{
    // Works on a copy, so the shared kOrange keeps its full opacity for the other drawing code and
    // for the worker.
    QColor c = kOrange;
    c.setAlphaF(float(alpha));
    return c;
}

QFont uiFont(int pixelSize, QFont::Weight weight)
{
    QFont f;
    // Sizes are in pixels because the panel's paddings and the artwork's positions are too; a
    // point size would grow with the screen's DPI and no longer match them.
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QFont monoFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    // Only the family and style come from the desktop's fixed-width font; its size and weight are
    // replaced.
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

// Panel metrics.
constexpr int kPadH = 36;
constexpr int kPadTop = 18;
constexpr int kPadBottom = 14;
constexpr int kRowSpacing = 10;
constexpr int kBarHeight = 4;

} // namespace

SplashView::SplashView(SplashState &state, qreal cornerRadius, QSize splashSize, QWidget *parent)
    : QWidget(parent), m_state(state), m_cornerRadius(cornerRadius), m_splashSize(splashSize),
      m_progressAnimation(new QVariantAnimation(this))
{
    // Runs ahead of the worker, whose renderArtwork() loads the background and the icon by path.
    ensureShellResources();
    // The corners outside the rounded clip in paintEvent() are never painted and must show what
    // lies behind the window.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(splashSize);
    // Both values start at the state's present progress, so the bar opens there instead of
    // sweeping up from zero.
    m_shownProgress = m_targetProgress = state.progress();
    m_progressAnimation->setDuration(350);
    m_progressAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_progressAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shownProgress = v.toDouble();
        update();
    });
    connect(&state, &SplashState::changed, this, &SplashView::stateChanged);
    // Drawing the picture takes longer than a turn of the event loop may:
    // it is drawn while the window is made and shown.
    const qreal dpr = parent ? parent->devicePixelRatioF() : qGuiApp->devicePixelRatio();
    // The pixel ratio is only an estimate, taken from the parent or the application before this
    // widget is on a screen. paintEvent() compares it with the real one and draws the picture
    // again if they differ.
    try {
        m_artworkDrawing.start([this, size = QSizeF(splashSize), dpr](WorkerThread::Control &) {
            // From here until wait() returns in paintEvent(), m_drawnArtwork belongs to the worker
            // and must not be touched elsewhere. The result is a QImage because a QPixmap is meant
            // for the GUI thread.
            m_drawnArtwork = renderArtwork(size, dpr);
        });
    } catch (const WorkerThread::NoThread &) {
        // Drawn by the first paint instead.
    }
}

qreal SplashView::fillWidth(double progress, qreal trackWidth)
{
    // On a 400 pixel track, progress 0.5 gives 200, while 0.005 would give 2 and is raised to 3.
    // There is no upper limit here; paintEvent() caps the fill at the track's width.
    return std::max<qreal>(3.0, trackWidth * progress);
}

QString SplashView::versionText()
{
    const QString version = QCoreApplication::applicationVersion();
    return QStringLiteral("v") + (version.isEmpty() ? QStringLiteral("0.0") : version);
}

QString SplashView::countText(qint64 filesAnalyzed)
{
    // The number carries no group separators: 12345 gives "12345 files analyzed".
    return QStringLiteral("%1 files analyzed").arg(QString::number(filesAnalyzed));
}

QString SplashView::displayedStage(int width) const
{
    // These two fonts, and the 12 pixel gap kept before the count, must agree with what
    // paintEvent() draws, or the stage text could run into the count. At width 600 with a count
    // 120 pixels wide, 600 - 72 - 12 - 120 leaves 396 for the stage. A count wider than the room
    // left gives 0, not a negative width.
    const QFontMetrics stageMetrics(uiFont(14, QFont::Medium));
    const QFontMetrics countMetrics(monoFont(11));
    const int available =
        width - 2 * kPadH - 12 - countMetrics.horizontalAdvance(countText(m_state.filesAnalyzed()));
    return viewstyle::elided(stageMetrics, m_state.stage(), Qt::ElideMiddle, std::max(0, available));
}

void SplashView::stateChanged()
{
    const double target = std::clamp(m_state.progress(), 0.0, 1.0);
    // A change of only the stage or the count leaves a running animation alone; restarting it
    // would stretch the easing with every new file counted.
    if (target != m_targetProgress) {
        m_targetProgress = target;
        m_progressAnimation->stop();
        // Starts from the value on screen, not from the old target, so a change that arrives
        // halfway through an animation makes no jump.
        m_progressAnimation->setStartValue(m_shownProgress);
        m_progressAnimation->setEndValue(target);
        m_progressAnimation->start();
    }
    update();
}

QImage SplashView::renderArtwork(QSizeF size, qreal dpr)
{
    // The image holds device pixels: 600 by 400 at ratio 2 becomes 1200 by 800. Setting the ratio
    // before the painter is opened lets all drawing below use the widget's own units.
    QImage pixmap((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                     QPainter::SmoothPixmapTransform);
    const QRectF bounds(QPointF(), size);

    // Background: scaled to fill, keeping its proportions, centred.
    QSvgRenderer background(splashBackgroundPath());
    if (background.isValid()) {
        QSizeF art = background.defaultSize();
        // A 1600 by 900 picture on a 600 by 400 splash is scaled to about 711 by 400; centred, it
        // loses some 55 units on each side to the image's edge.
        art.scale(bounds.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(), art);
        target.moveCenter(bounds.center());
        background.render(&p, target);
    } else {
        p.fillRect(bounds, viewstyle::splashNight());
    }

    // App icon and name over the sky.
    QSvgRenderer icon(appIconPath());
    const qreal iconSide = 96;
    const QRectF iconRect((bounds.width() - iconSide) / 2, 56, iconSide, iconSide);
    if (icon.isValid())
        icon.render(&p, iconRect);
    QFont nameFont = uiFont(40, QFont::Black);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 7);
    p.setFont(nameFont);
    // The icon spans 56 to 152 from the top, so the name starts at 166. It is drawn twice, first
    // dimmed and 2 units lower, which leaves a soft shadow beneath the solid letters.
    const QRectF nameRect(0, iconRect.bottom() + 14, bounds.width(), 52);
    p.setPen(orange(0.35));
    p.drawText(nameRect.translated(0, 2), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("DULVO"));
    p.setPen(kOrange);
    p.drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("DULVO"));
    return pixmap;
}

void SplashView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                     QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    QPainterPath clip;
    clip.addRoundedRect(bounds, m_cornerRadius, m_cornerRadius);
    p.setClipPath(clip);

    // The picture, icon and name do not change while the splash shows:
    // drawn once per size, then copied on every repaint.
    const qreal dpr = devicePixelRatioF();
    if (m_artworkDrawing.isRunning()) {
        // Waiting comes before the image is read, so the worker has finished writing it. The
        // exchange leaves the member empty, and the image's memory is not kept beside the pixmap.
        m_artworkDrawing.wait(); // renderArtwork() throws nothing
        m_artwork = QPixmap::fromImage(std::exchange(m_drawnArtwork, QImage()));
    }
    // Also covers the case where no worker could be started: m_artwork is then still null and is
    // drawn here.
    if (m_artwork.isNull() || m_artwork.deviceIndependentSize() != bounds.size()
        || m_artwork.devicePixelRatio() != dpr)
        m_artwork = QPixmap::fromImage(renderArtwork(bounds.size(), dpr));
    p.drawPixmap(QPointF(0, 0), m_artwork);

    // Status panel along the bottom edge.
    const QFont stageFont = uiFont(14, QFont::Medium);
    const QFont countFont = monoFont(11);
    const QFont versionFont = monoFont(10, QFont::Medium);
    const int stageRowHeight = std::max(QFontMetrics(stageFont).height(), QFontMetrics(countFont).height());
    const int versionHeight = QFontMetrics(versionFont).height();
    // The height follows the fonts: a stage row of 17 and a version line of 13 give 18 + 17 + 10 +
    // 4 + 10 + 13 + 14 = 86. The steps of y below must use the same parts in the same order.
    const qreal panelHeight = kPadTop + stageRowHeight + kRowSpacing + kBarHeight + kRowSpacing +
                              versionHeight + kPadBottom;
    const QRectF panel(0, bounds.height() - panelHeight, bounds.width(), panelHeight);
    QLinearGradient shade(panel.topLeft(), panel.bottomLeft());
    shade.setColorAt(0.0, Qt::transparent);
    shade.setColorAt(0.5, viewstyle::shade(int(0.46 * 255)));
    shade.setColorAt(1.0, viewstyle::shade(int(0.82 * 255)));
    p.fillRect(panel, shade);

    const qreal left = kPadH;
    const qreal width = bounds.width() - 2 * kPadH;
    qreal y = panel.top() + kPadTop;

    // Stage and count share the first text baseline.
    const QFontMetrics stageMetrics(stageFont);
    const QFontMetrics countMetrics(countFont);
    // drawText() with a point places the baseline there, so the larger ascent of the two fonts
    // keeps both texts below the panel's padding.
    const qreal baseline = y + std::max(stageMetrics.ascent(), countMetrics.ascent());
    p.setFont(stageFont);
    p.setPen(white(0.88));
    p.drawText(QPointF(left, baseline), displayedStage(int(bounds.width())));
    const QString count = countText(m_state.filesAnalyzed());
    p.setFont(countFont);
    p.setPen(white(0.55));
    p.drawText(QPointF(left + width - countMetrics.horizontalAdvance(count), baseline), count);
    y += stageRowHeight + kRowSpacing;

    // Progress bar.
    const QRectF track(left, y, width, kBarHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.08));
    p.drawRoundedRect(track, kBarHeight / 2.0, kBarHeight / 2.0);
    const QRectF fill(left, y, std::min(width, fillWidth(m_shownProgress, width)), kBarHeight);
    // Widest and faintest first: growth 6, 4 and 2 with opacity 0.07, 0.1 and 0.2. The layers
    // overlap, so the glow gets stronger towards the bar.
    for (int i = 3; i >= 1; --i) { // soft glow around the fill
        const qreal grow = i * 2.0;
        p.setBrush(orange(0.6 / (i * 3.0)));
        p.drawRoundedRect(fill.adjusted(-grow, -grow, grow, grow), kBarHeight / 2.0 + grow,
                          kBarHeight / 2.0 + grow);
    }
    // The gradient spans the fill, not the track, so the brightest orange stays at the moving tip.
    QLinearGradient fillGradient(fill.topLeft(), fill.topRight());
    fillGradient.setColorAt(0, orange(0.7));
    fillGradient.setColorAt(1, kOrange);
    p.setBrush(fillGradient);
    p.drawRoundedRect(fill, kBarHeight / 2.0, kBarHeight / 2.0);
    y += kBarHeight + kRowSpacing;

    // Version, at the trailing edge.
    p.setFont(versionFont);
    p.setPen(white(0.35));
    p.drawText(QRectF(left, y, width, versionHeight), Qt::AlignRight | Qt::AlignVCenter, versionText());

    // Hairline border inside the rounded edge.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(orange(0.35), 1));
    // A pen 1 wide is centred on its path; the inset of 0.5 keeps the whole line within the
    // widget.
    p.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), m_cornerRadius, m_cornerRadius);
}

} // namespace dulvo
