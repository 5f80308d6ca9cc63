#pragma once

// What the splash shows while the store is being opened: the stage text,
// the progress and the count of records looked at. It owns nothing; the store
// belongs to the AppSession.

#include <QObject>
#include <QString>

namespace dulvo {

class SplashState : public QObject {
    Q_OBJECT
public:
    explicit SplashState(QObject *parent = nullptr);
    ~SplashState() override;

    QString stage() const { return m_stage; }
    double progress() const { return m_progress; }
    qint64 filesAnalyzed() const { return m_filesAnalyzed; }

    void setStage(const QString &stage);
    void setProgress(double progress);
    void setFilesAnalyzed(qint64 count);

signals:
    // Stage, progress or count changed.
    void changed();

private:
    QString m_stage;
    double m_progress = 0;
    qint64 m_filesAnalyzed = 0;
};

} // namespace dulvo
