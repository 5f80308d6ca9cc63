#pragma once

// Why an editor would not save what it holds: the first of its rules the
// values break, naming the field at fault. The editor shows `message` under
// its fields ("The quantity is below zero"); an import that leaves out a row
// for it names the row and adds `note` ("quantity -1 is below zero").

#include <QString>

namespace dulvo {

struct DraftProblem {
    QString message;
    QString note;
};

} // namespace dulvo
