#pragma once

// Where the main window was when it last closed, kept in the preferences so
// the next launch opens it there: its frame on screen (the window manager's
// border included), its own size inside that frame, whether it filled the
// screen, and the width of the vehicle sidebar. A placement is used again
// only where its frame lies wholly on one of the current screens.

#include <QList>
#include <QRect>
#include <QSize>

#include <optional>

namespace dulvo {

class DefaultsStore;

struct WindowPlacement {
    QRect frame;
    QSize size;
    bool maximized = false;
    int sidebarWidth = 0; // 0: not known

    // The stored placement; none when nothing whole and sensible is stored.
    static std::optional<WindowPlacement> load(const DefaultsStore &defaults);
    // False when the preferences file could not be written.
    bool store(DefaultsStore &defaults) const;

    // The frame lies within one of `areas` (the screens' available areas).
    bool fits(const QList<QRect> &areas) const;

    friend bool operator==(const WindowPlacement &, const WindowPlacement &) = default;
};

} // namespace dulvo
