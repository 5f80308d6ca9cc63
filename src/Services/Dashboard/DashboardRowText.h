#pragma once

// The finished texts of one compact dashboard line: a symbol name, a main
// text, a secondary text and a right-hand text. The widgets compute these in
// the core; the dashboard's compact row draws them as given.

#include <QString>

namespace dulvo {

struct DashboardRowText {
    QString icon;
    QString title;
    QString detail;
    QString trailing;

    bool operator==(const DashboardRowText &) const = default;
};

} // namespace dulvo
