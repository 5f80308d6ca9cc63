/*
 * Runs the start-up sync of reminders in short slices on the event loop. Each turn does one timed
 * step and queues the next through a zero timer until the sync reports that it is done; then the
 * centre is started and the caller's callback runs.
 */
#include "Services/Compliance/ComplianceReminders.h"

#include "Models/ModelContext.h"
#include "Platform/NotificationCenter.h"
#include "Services/Compliance/ComplianceNotifier.h"

#include <QPointer>
#include <QTimer>

namespace dulvo {

namespace {

// One sync, run a slice per turn of the event loop; it lives with the
// context whose records it reads.
class SlicedSync : public QObject {
public:
    // The context is the parent, so deleting it deletes this object and drops the queued turn with
    // it.
    SlicedSync(NotificationCenter &center, ModelContext &context, std::function<void()> done)
        : QObject(&context), m_center(&center), m_sync(center, context.fetch<Vehicle>()), m_done(std::move(done))
    {
    }

    void next()
    {
        if (!m_center) {
            deleteLater();
            return;
        }
        if (!m_sync.step(std::chrono::milliseconds(ComplianceReminders::kSliceMs))) {
            QTimer::singleShot(0, this, &SlicedSync::next);
            return;
        }
        m_center->start();
        if (m_done)
            m_done();
        deleteLater();
    }

private:
    QPointer<NotificationCenter> m_center;
    ComplianceNotifier::Sync m_sync;
    std::function<void()> m_done;
};

} // namespace

// The first slice runs inside this call, so a short sync may call `done` before it returns.
void ComplianceReminders::onStartup(NotificationCenter &center, ModelContext &context, std::function<void()> done)
{
    center.requestAuthorization();
    (new SlicedSync(center, context, std::move(done)))->next();
}

} // namespace dulvo
