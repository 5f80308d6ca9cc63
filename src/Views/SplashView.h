#pragma once

// The content of the launch splash: our background picture with the app icon
// and name, and along the bottom a status panel that follows SplashState:
// the stage text, the count of records analysed, a progress bar and the
// application's version.

#include "Platform/WorkerThread.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QWidget>

class QVariantAnimation;

namespace dulvo {

class SplashState;

class SplashView : public QWidget {
    Q_OBJECT
public:
    SplashView(SplashState &state, qreal cornerRadius, QSize splashSize, QWidget *parent = nullptr);

    QSize sizeHint() const override { return m_splashSize; }

    // Width of the bar's fill for a progress value: never below 3 points.
    static qreal fillWidth(double progress, qreal trackWidth);
    // "v" and the application version, "v0.0" when none is set.
    static QString versionText();
    // "%lld files analyzed".
    static QString countText(qint64 filesAnalyzed);
    // The stage text as drawn in `width` pixels (shortened in the middle).
    QString displayedStage(int width) const;
    // The bar's progress as drawn right now (it eases towards the state's value).
    double displayedProgress() const { return m_shownProgress; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void stateChanged();
    // The background picture, app icon and name at one size (on any thread).
    static QImage renderArtwork(QSizeF size, qreal dpr);

    SplashState &m_state;
    qreal m_cornerRadius;
    QSize m_splashSize;
    double m_shownProgress = 0;
    double m_targetProgress = 0;
    QVariantAnimation *m_progressAnimation;
    QPixmap m_artwork;
    // The artwork at the splash's size, drawn on a worker from construction
    // on (at the first paint when no thread can be had), and taken in by the
    // first paint. Last: the drawing ends before the rest goes.
    QImage m_drawnArtwork;
    WorkerThread m_artworkDrawing;
};

} // namespace dulvo
