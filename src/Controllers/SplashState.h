#pragma once

// What the splash shows while the store is being opened, and the store itself
// once it is ready. The store is published once and kept for the rest of the
// process; the main window and the store commands wait for it.

#include "Models/ModelContext.h"

#include <QObject>
#include <QString>

#include <memory>

namespace dulvo {

class SplashState : public QObject {
    Q_OBJECT
public:
    explicit SplashState(QObject *parent = nullptr);
    ~SplashState() override;

    QString stage() const { return m_stage; }
    double progress() const { return m_progress; }
    qint64 filesAnalyzed() const { return m_filesAnalyzed; }
    // Nothing until the start-up sequence has opened the store.
    ModelContainer *container() const { return m_container.get(); }
    bool isReady() const { return m_ready; }

    void setStage(const QString &stage);
    void setProgress(double progress);
    void setFilesAnalyzed(qint64 count);
    // Takes the store; ignored once one is published.
    void publish(std::unique_ptr<ModelContainer> container);

signals:
    // Stage, progress or count changed.
    void changed();
    void containerReady(dulvo::ModelContainer *container);

private:
    QString m_stage;
    double m_progress = 0;
    qint64 m_filesAnalyzed = 0;
    std::unique_ptr<ModelContainer> m_container;
    bool m_ready = false;
};

} // namespace dulvo
