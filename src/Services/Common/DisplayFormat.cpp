/*
 * Writes kilometers as "km" and any other unit as "mi".
 */
#include "Services/Common/DisplayFormat.h"

namespace dulvo {

QString unitSymbol(MileageUnit unit)
{
    return unit == MileageUnit::kilometers ? QStringLiteral("km") : QStringLiteral("mi");
}

} // namespace dulvo
