/*
 * Saves and restores the main window's placement under four preference keys. load() needs a whole
 * frame and size and gives nothing otherwise, while the maximized flag and sidebar width fall back
 * to defaults. fits() is a separate question for the caller, as load() knows nothing of the
 * screens.
 */
#include "Services/Settings/WindowPlacement.h"

#include "Platform/DefaultsStore.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace dulvo {

namespace {

const QString kFrame = QStringLiteral("mainWindow.frame");               // [x, y, width, height]
const QString kSize = QStringLiteral("mainWindow.size");                 // [width, height]
const QString kMaximized = QStringLiteral("mainWindow.maximized");       // bool
const QString kSidebarWidth = QStringLiteral("mainWindow.sidebarWidth"); // integer

// Whole numbers within the range of a screen coordinate; anything else is no value.
std::optional<QList<int>> integers(const std::optional<QJsonArray> &array, qsizetype count)
{
    if (!array || array->size() != count)
        return std::nullopt;
    QList<int> out;
    for (const QJsonValue &v : *array) {
        if (!v.isDouble())
            return std::nullopt;
        const double d = v.toDouble();
        // The negated comparison turns NaN away too, and the range is tested before the cast to
        // int. 12.0 passes as 12; 12.5 does not.
        if (!(std::abs(d) <= 1'000'000) || d != std::trunc(d))
            return std::nullopt;
        out << int(d);
    }
    return out;
}

} // namespace

std::optional<WindowPlacement> WindowPlacement::load(const DefaultsStore &defaults)
{
    const auto frame = integers(defaults.array(kFrame), 4);
    const auto size = integers(defaults.array(kSize), 2);
    if (!frame || !size)
        return std::nullopt;
    WindowPlacement p;
    p.frame = QRect((*frame)[0], (*frame)[1], (*frame)[2], (*frame)[3]);
    p.size = QSize((*size)[0], (*size)[1]);
    // Refuses a width or height of zero or less.
    if (p.frame.isEmpty() || p.size.isEmpty())
        return std::nullopt;
    p.maximized = defaults.boolValue(kMaximized).value_or(false);
    // Clamped before narrowing to int: -5 gives 0 and 250000 gives 100000.
    p.sidebarWidth = int(std::clamp<qint64>(defaults.integer(kSidebarWidth).value_or(0), 0, 100'000));
    return p;
}

bool WindowPlacement::store(DefaultsStore &defaults) const
{
    // Stops at the first failed write; keys set before it stay set.
    return defaults.setArray(kFrame, QJsonArray{frame.x(), frame.y(), frame.width(), frame.height()})
           && defaults.setArray(kSize, QJsonArray{size.width(), size.height()})
           && defaults.setBool(kMaximized, maximized) && defaults.setInteger(kSidebarWidth, sidebarWidth);
}

bool WindowPlacement::fits(const QList<QRect> &areas) const
{
    // A frame spanning two areas fits neither, and an empty list gives false.
    return std::any_of(areas.begin(), areas.end(), [this](const QRect &area) { return area.contains(frame); });
}

} // namespace dulvo
