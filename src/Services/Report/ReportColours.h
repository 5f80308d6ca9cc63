#pragma once

// The colours of the printed vehicle report, black ink on white paper with
// the brand's orange for headings. The about window and the splash take the
// same orange from here, so the app and its report wear one colour.

#include <QColor>

namespace dulvo::reportcolours {

// The brand's bright orange: the report's headings and name, the splash's
// progress bar, the about window's accents.
inline QColor brandOrange() { return QColor(255, 149, 0); }
// The page under everything.
inline QColor paper() { return QColor(255, 255, 255); }
// Body text, and the labels and dates beside it.
inline QColor ink() { return QColor(0, 0, 0); }
inline QColor secondaryInk() { return QColor(0, 0, 0, 128); }
// The rules: under a table's header, between its rows, around the sections.
inline QColor headerRule() { return QColor(0, 0, 0, 64); }
inline QColor rowRule() { return QColor(0, 0, 0, 20); }
inline QColor sectionRule() { return QColor(0, 0, 0, 40); }

} // namespace dulvo::reportcolours
