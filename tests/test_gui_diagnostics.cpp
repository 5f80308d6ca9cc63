// The diagnostics screens: the assessment badge, the forms, the panels and
// the tab.

#include "Views/Diagnostics/AssessmentBadge.h"
#include "Views/Diagnostics/DiagnosticsStyle.h"

#include <gtest/gtest.h>

using namespace dulvo;

namespace {

TEST(AssessmentBadge, ShowsOnlyTheOverallLevel)
{
    AssessmentBadge badge;
    badge.setAssessment(DiagnosticAssessment::unknown());
    EXPECT_EQ(badge.text(), "Unknown");
    EXPECT_EQ(badge.color(), diagstyle::secondary(badge.palette()));
    const int unknownWidth = badge.sizeHint().width();

    DiagnosticAssessment mixed{DiagnosticAssessmentLevel::critical, "Act soon",
                               {{DiagnosticAssessmentLevel::ok, "Fine."},
                                {DiagnosticAssessmentLevel::critical, "Bad."},
                                {DiagnosticAssessmentLevel::ok, "Fine again."}}};
    badge.setAssessment(mixed);
    EXPECT_EQ(badge.text(), "Critical");
    EXPECT_EQ(badge.color(), diagstyle::red());

    badge.setAssessment({DiagnosticAssessmentLevel::ok, "Readings look normal", {}});
    EXPECT_EQ(badge.text(), "OK");
    EXPECT_EQ(badge.color(), diagstyle::green());
    EXPECT_LT(badge.sizeHint().width(), unknownWidth); // the width follows the name
}

} // namespace
