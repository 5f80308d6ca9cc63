#include "Services/Session/StartupTask.h"

#include "Models/ModelContext.h"
#include "Platform/NotificationCenter.h"
#include "Services/Compliance/ComplianceReminders.h"
#include "Services/Maintenance/MaintenanceBackfill.h"
#include "Services/Session/AppSession.h"
#include "Services/Sync/CompanionSyncController.h"

#include <QPointer>
#include <QTimer>

namespace dulvo {

std::vector<StartupTask::Step> StartupTask::steps()
{
    return {
        // Records with parts but no description get their jobs and category,
        // repaired on a thread of their own.
        {QStringLiteral("maintenance backfill"), {},
         [](AppSession &s, std::function<void()> done) {
             MaintenanceBackfill::start(*s.context(), s.defaults(), std::move(done));
         }},
        // Hook: asking for notification permission on its own. Today the
        // compliance reminders' step asks first, whatever the answer.
        {QStringLiteral("ask notification permission"), [](AppSession &) {}},
        // The compliance reminders brought in line with the stored records.
        {QStringLiteral("reschedule compliance reminders"), {},
         [](AppSession &s, std::function<void()> done) {
             ComplianceReminders::onStartup(NotificationCenter::shared(), *s.context(), std::move(done));
         }},
        // Companions may connect from now on; what they send is merged into the store.
        {QStringLiteral("start companion sync"),
         [](AppSession &s) {
             if (CompanionSyncController *sync = s.companionSync())
                 sync->start(*s.container(), s.defaults());
         }},
    };
}

StartupTask::StartupTask(AppSession &session, QObject *parent)
    : QObject(parent), m_session(session), m_steps(steps())
{
}

void StartupTask::start()
{
    if (m_started || !m_session.context())
        return;
    m_started = true;
    QTimer::singleShot(0, this, &StartupTask::runNext);
}

void StartupTask::runNext()
{
    if (m_next >= m_steps.size()) {
        m_finished = true;
        emit finished();
        return;
    }
    const Step &step = m_steps[m_next++];
    const std::size_t running = m_next;
    const auto done = [this, running, self = QPointer<StartupTask>(this)] {
        if (self && m_next == running) // once
            QTimer::singleShot(0, this, [this, running] {
                if (m_next == running)
                    runNext();
            });
    };
    try {
        if (step.runUntilDone) {
            step.runUntilDone(m_session, done);
            return;
        }
        step.run(m_session);
    } catch (const std::exception &e) {
        qWarning("Start-up step \"%s\" failed: %s", qPrintable(step.name), e.what());
    }
    done();
}

} // namespace dulvo
