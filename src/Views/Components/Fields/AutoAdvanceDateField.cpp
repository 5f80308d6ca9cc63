/*
 * Passes construction on to SegmentedDateEdit, which handles the typing; a given date is set
 * afterwards.
 */
#include "Views/Components/Fields/AutoAdvanceDateField.h"

namespace dulvo {

AutoAdvanceDateField::AutoAdvanceDateField(QWidget *parent) : SegmentedDateEdit(parent) {}

AutoAdvanceDateField::AutoAdvanceDateField(const QDateTime &date, QWidget *parent) : SegmentedDateEdit(parent)
{
    setDate(date);
}

} // namespace dulvo
