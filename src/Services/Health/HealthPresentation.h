#pragma once

// How a health report reads: the title and symbol of each component kind, the
// text and colour of each status, and the verdict and colour of an overall
// score. The health tab and the dashboard's health card share them.

#include "Services/Common/StatusTone.h"
#include "Services/Health/HealthCalculator.h"

#include <QString>

namespace dulvo {

// "Compliance", "Oil change", ..., "A/C".
QString healthTitle(HealthComponent::Kind kind);
// Symbol name for the icon provider.
QString healthSymbol(HealthComponent::Kind kind);

// The status pill of a component: "Good", "Fair", "Due soon", "Overdue",
// "No record".
QString healthStatusText(HealthStatus status);
// green, yellow, orange, red, gray.
StatusTone healthStatusTone(HealthStatus status);

// The colour of a score: 80 and above green, 60 to 79 yellow, 40 to 59
// orange, below 40 red.
StatusTone healthScoreTone(int score);
// The health tab's one-word verdict: above 89 "Excellent", above 74
// "Healthy", above 59 "Fair", below 40 "Critical", else "Attention needed".
QString healthVerdict(int overall);
// The dashboard card's pill on the same cut points as the colour: "Good",
// "Fair", "Due soon", "Overdue".
QString healthScorePillText(int overall);

} // namespace dulvo
