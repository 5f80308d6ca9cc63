#pragma once

// Every colour the printed pages type, in one place: the vehicle report's
// black ink on white paper with the brand's orange for headings, and the
// greys of a PDF table (the maintenance log's). The screens have a palette of
// their own (Views/Style/ScreenColours.h), which takes its brand orange from
// here: the one place it is typed.

#include <QColor>

namespace dulvo::printcolours {

// The brand's bright orange: the report's headings and name, and the
// screens' brand orange too (viewstyle::brandOrange).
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

// A PDF table's text: its header and cells, the title's second line, the
// page footer; and the hairline between its rows.
inline QColor tableLabel() { return QColor(0x1d, 0x1d, 0x1f); }
inline QColor tableSecondaryLabel() { return QColor(0x6e, 0x6e, 0x73); }
inline QColor tableTertiaryLabel() { return QColor(0xa1, 0xa1, 0xa6); }
inline QColor tableSeparator() { return QColor(0xd2, 0xd2, 0xd7); }

} // namespace dulvo::printcolours
