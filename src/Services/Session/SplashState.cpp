/*
 * Holds the splash's values as given, with no range check, and emits changed() after each
 * assignment, even when the new value equals the old.
 */
#include "Services/Session/SplashState.h"

namespace dulvo {

SplashState::SplashState(QObject *parent)
    : QObject(parent), m_stage(QStringLiteral("Starting DULVO…"))
{
}

SplashState::~SplashState() = default;
void SplashState::setStage(const QString &stage)
{
    m_stage = stage;
    emit changed();
}

void SplashState::setProgress(double progress)
{
    m_progress = progress;
    emit changed();
}

void SplashState::setFilesAnalyzed(qint64 count)
{
    m_filesAnalyzed = count;
    emit changed();
}


} // namespace dulvo
