// Pictures of the question whether a companion may sync (its name given as
// markup, shown as plain text) and of the settings sheet listing an admitted
// companion, for a look by eye: companion_screenshots_tool <folder> (run
// offscreen or under Xvfb). Writes companion-admission.png,
// companion-admission-same-name.png (a name admitted already under another
// certificate) and settings-companions.png. Keys, certificates and store in
// a temporary folder; never the user's data, and nothing listens on the
// network.

#include "ToolSession.h"

#include "Platform/PeerIdentity.h"
#include "Platform/PeerTrustStore.h"
#include "Platform/TlsPeerTransport.h"
#include "Services/Sync/CompanionSyncController.h"
#include "Services/Sync/CompanionSyncService.h"
#include "Views/CompanionAdmissionView.h"
#include "Views/SettingsView.h"

using namespace dulvo;
using namespace dulvo::tools;

namespace {

bool takePictures(ToolSession &tool, const QString &folder)
{
    const auto desktop = PeerIdentity::loadOrCreate(tool.dir.filePath(QStringLiteral("desktop")),
                                                    QStringLiteral("Desktop"));
    const auto ann = PeerIdentity::loadOrCreate(tool.dir.filePath(QStringLiteral("ann")), QStringLiteral("ann"));
    const auto ben = PeerIdentity::loadOrCreate(tool.dir.filePath(QStringLiteral("ben")), QStringLiteral("ben"));
    if (!desktop || !ann || !ben) {
        std::fprintf(stderr, "could not make the companion identities\n");
        return false;
    }
    bool ok = true;
    {
        CompanionAdmissionView question(
            PeerInvitation{QStringLiteral("1"), QStringLiteral("<b>Ann</b>"), certificateFingerprint(ann->certificate),
                           QStringLiteral("192.0.2.1")});
        ok &= shoot(&question, folder, "companion-admission", question.sizeHint());
    }
    {
        PeerInvitation invitation{QStringLiteral("2"), QStringLiteral("Ann's iPhone"),
                                  certificateFingerprint(ann->certificate), QStringLiteral("192.0.2.2")};
        invitation.nameAlreadyAdmitted = true;
        CompanionAdmissionView question(invitation);
        ok &= shoot(&question, folder, "companion-admission-same-name", question.sizeHint());
    }

    auto trust = std::make_unique<PeerTrustStore>(tool.dir.filePath(QStringLiteral("companion-peers.json")));
    trust->remember(certificateFingerprint(ben->certificate), QStringLiteral("Ann's iPhone"),
                    QDateTime(QDate(2024, 2, 1), QTime(9, 0), Qt::UTC));
    auto transport = std::make_unique<TlsPeerTransport>(*desktop, std::move(trust), TlsPeerTransport::Options{},
                                                        nullptr);
    CompanionSyncController sync(std::make_unique<CompanionSyncService>(std::move(transport)),
                                 &tool.session.errors());
    SettingsView settings(tool.session.settings(), &tool.session.updates(), &sync);
    ok &= shoot(&settings, folder, "settings-companions", QSize(560, 900));
    return ok;
}

} // namespace

int main(int argc, char **argv) { return runTool(argc, argv, takePictures); }
