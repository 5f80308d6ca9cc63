#pragma once

// The rules of a list ordered by priority (the shopping list and the to-do
// list): the rank of a priority, the mark drawn before a title, and "latest
// first" for finished entries, where one without a date counts as finished
// in the distant past.

#include "Models/Enums.h"

#include <QDateTime>

#include <optional>

namespace dulvo {

// urgent 0, high 1, normal 2, low 3.
int priorityRank(ShoppingPriority priority);

// The mark before a title: high and urgent entries carry one.
enum class PriorityMark { none, high, urgent };
PriorityMark priorityMark(ShoppingPriority priority);

// Orders `a` before `b`: the later date first, a missing date last.
bool latestFirst(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b);

} // namespace dulvo
