#pragma once

// The grouped-form look of the vehicle screens: a small section title above a
// rounded box whose rows are label-and-value pairs, with an optional footnote
// below the box.

#include <QString>

class QFormLayout;
class QFrame;
class QLabel;
class QVBoxLayout;

namespace dulvo {

struct GroupedSection {
    QFrame *box = nullptr;
    QFormLayout *form = nullptr;
};

// Appends a section to `column`. An empty title leaves the title out.
GroupedSection addGroupedSection(QVBoxLayout *column, const QString &title,
                                 const QString &footer = QString());

// A caption-sized label in the secondary colour, plain text.
QLabel *secondaryLabel(const QString &text);

} // namespace dulvo
