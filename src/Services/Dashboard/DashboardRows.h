#pragma once

// The finished texts the dashboard's cards draw. Every figure, date and
// amount is formatted here in the core; the cards only lay the texts out.

#include <QString>

namespace dulvo {

// One figure with its caption (a card's figure tile).
struct DashboardStat {
    QString label;
    QString value;
    friend bool operator==(const DashboardStat &, const DashboardStat &) = default;
};

// One compact list line: symbol name, main text, secondary text, right-hand text.
struct DashboardRow {
    QString icon;
    QString title;
    QString detail;
    QString trailing;
    friend bool operator==(const DashboardRow &, const DashboardRow &) = default;
};

} // namespace dulvo
