#pragma once

// The finished texts the dashboard's cards draw. Every figure, date and
// amount is formatted here in the core; the cards only lay the texts out.

#include <QString>

#include <utility>

namespace dulvo {

// One figure with its caption (a card's figure tile).
struct DashboardStat {
    DashboardStat(QString label = {}, QString value = {}, QString toolTip = {})
        : label(std::move(label)), value(std::move(value)), toolTip(std::move(toolTip))
    {
    }
    QString label;
    QString value;
    QString toolTip; // why a value is "—", when worth telling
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
