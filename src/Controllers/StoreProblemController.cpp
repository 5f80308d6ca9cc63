/*
 * Ties a failed store opening to the main window's problem page: a failure brings up the page, its
 * retry signal starts the opening again, and stage changes flow back into it meanwhile.
 */
#include "Controllers/StoreProblemController.h"

#include "Controllers/StartupSequence.h"
#include "Services/Session/SplashState.h"
#include "Views/MainWindow.h"
#include "Views/StoreProblemView.h"

namespace dulvo {

StoreProblemController::StoreProblemController(StartupSequence &sequence, SplashState &state,
                                               MainWindow &window, QString storePath,
                                               std::function<void()> quit, QObject *parent)
    : QObject(parent), m_sequence(sequence), m_state(state), m_window(window),
      m_storePath(std::move(storePath)), m_quit(std::move(quit))
{
    connect(&m_sequence, &StartupSequence::storeFailed, this, &StoreProblemController::showProblem);
    connect(&m_state, &SplashState::changed, this, [this] {
        if (m_view && m_view->isRetrying())
            m_view->setStatus(m_state.stage());
    });
}

void StoreProblemController::showProblem(const QString &reason)
{
    StoreProblemView *view = m_window.showStoreProblem(reason, m_storePath);
    // A repeated failure may get the same page back; connecting it again would make one click
    // retry twice.
    if (!view || view == m_view)
        return;
    m_view = view;
    connect(view, &StoreProblemView::retryRequested, this, [this] {
        if (!m_view)
            return;
        // Set before retry(), because stage changes reach the page only while it is retrying.
        m_view->setRetrying(true);
        m_sequence.retry();
    });
    connect(view, &StoreProblemView::quitRequested, this, [this] {
        if (m_quit)
            m_quit();
    });
}

} // namespace dulvo
