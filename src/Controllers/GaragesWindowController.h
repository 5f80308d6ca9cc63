#pragma once

// Owns the one garages window of the process. The first show() makes it;
// closing only hides it, and every later show() brings the same window back
// to the front.

#include <QObject>
#include <QPointer>

namespace dulvo {

class AppSettings;
class GaragesWindow;

class GaragesWindowController : public QObject {
    Q_OBJECT
public:
    static GaragesWindowController &shared();

    // `settings` is used when the window is made; an existing window keeps
    // the settings it was made with.
    void show(AppSettings &settings);

    // The window, once made.
    GaragesWindow *window() const;

private:
    GaragesWindowController() = default;

    QPointer<GaragesWindow> m_window;
};

} // namespace dulvo
