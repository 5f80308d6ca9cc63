/*
 * Orders and marks list entries by priority, and finished ones by date.
 */
#include "Services/Common/Priority.h"

namespace dulvo {

int priorityRank(ShoppingPriority priority)
{
    switch (priority) {
    case ShoppingPriority::urgent: return 0;
    case ShoppingPriority::high: return 1;
    case ShoppingPriority::normal: return 2;
    case ShoppingPriority::low: return 3;
    }
    // A value outside the four enumerators ranks as normal.
    return 2;
}

PriorityMark priorityMark(ShoppingPriority priority)
{
    return priority == ShoppingPriority::urgent ? PriorityMark::urgent
         : priority == ShoppingPriority::high   ? PriorityMark::high
                                                : PriorityMark::none;
}

bool latestFirst(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    // Two missing dates give false both ways, so they count as equal, as the strict ordering of a
    // sort requires.
    if (!a)
        return false;
    if (!b)
        return true;
    return *a > *b;
}

} // namespace dulvo
