#pragma once

// The dashboard's recent-activity feed: the vehicle's maintenance records and
// garage appointments, fill-ups and compliance renewals merged into one list,
// newest date first, at most six lines. Each kind is first sorted by date and
// cut to its newest 20, 20 and 10 records, so the newest records always
// reach the feed whatever order the store keeps them in.

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <vector>

namespace dulvo {

class Vehicle;

struct RecentItem {
    QUuid id;               // new on every build of the feed
    QDateTime date;
    QString icon;
    QString title;
    QString subtitle;
    QString amountText;
};

std::vector<RecentItem> recentActivity(const Vehicle &vehicle);
inline QString noActivityText() { return QStringLiteral("No activity yet."); }

} // namespace dulvo
