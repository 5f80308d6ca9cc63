#pragma once

// Rule-based judgement of battery readings and OBD snapshots: findings with a
// level and a sentence, the overall level (the highest finding) and its
// one-line summary. Nothing is kept between calls and nothing is stored.

#include <QString>

#include <optional>
#include <vector>

namespace dulvo {

class DiagnosticReading;
class OBDSession;

enum class DiagnosticAssessmentLevel { unknown = 0, ok = 1, watch = 2, warning = 3, critical = 4 };

// 0 to 4; no value for any other number.
std::optional<DiagnosticAssessmentLevel> assessmentLevelFromRaw(int raw);
// "No assessment available", "Readings look normal", "Worth watching",
// "Needs attention", "Act soon".
QString summary(DiagnosticAssessmentLevel level);
// The badge's name: "Unknown", "OK", "Watch", "Warning", "Critical".
QString label(DiagnosticAssessmentLevel level);

struct DiagnosticFinding {
    DiagnosticAssessmentLevel level = DiagnosticAssessmentLevel::unknown;
    QString text;

    // "3-Cranking voltage drops low (9.42 V)."
    QString id() const;
    bool operator==(const DiagnosticFinding &) const = default;
};

struct DiagnosticAssessment {
    DiagnosticAssessmentLevel level = DiagnosticAssessmentLevel::unknown;
    QString summary;
    std::vector<DiagnosticFinding> findings;

    // Level unknown, "No assessment available", one finding "Not enough data
    // to assess this reading.".
    static const DiagnosticAssessment &unknown();
    bool operator==(const DiagnosticAssessment &) const = default;
};

namespace DiagnosticAssessmentEngine {

// Reads only each reading's value and condition: pass battery readings.
DiagnosticAssessment assessBattery(const std::vector<DiagnosticReading *> &readings);
// `relatedSessions` serves the repeated-code test; the snapshot itself may
// be among them and is skipped there.
DiagnosticAssessment assessOBD(const OBDSession &session,
                               const std::vector<OBDSession *> &relatedSessions);

} // namespace DiagnosticAssessmentEngine

} // namespace dulvo
