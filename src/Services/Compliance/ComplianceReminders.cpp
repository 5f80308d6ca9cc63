#include "Services/Compliance/ComplianceReminders.h"

#include "Platform/NotificationCenter.h"
#include "Services/Compliance/ComplianceNotifier.h"

namespace dulvo {

void ComplianceReminders::onStartup(NotificationCenter &center, const std::vector<Vehicle *> &vehicles)
{
    center.requestAuthorization();
    ComplianceNotifier::syncAll(center, vehicles);
    center.start();
}

} // namespace dulvo
