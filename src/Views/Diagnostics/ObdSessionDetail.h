#pragma once

// The read-only sheet of one OBD snapshot, with its assessment beside the
// related snapshots.

#include "Views/Components/Sheets/Sheet.h"

#include <vector>

namespace dulvo {

class OBDSession;

class ObdSessionDetail : public Sheet {
    Q_OBJECT
public:
    ObdSessionDetail(OBDSession *session, std::vector<OBDSession *> related, QWidget *parent = nullptr);
};

} // namespace dulvo
