#pragma once

// Tells the user what an update check found. Checks the user asked for always
// get an answer; scheduled checks speak up only when a newer version is out.

#include <QObject>

#include <functional>

class QWidget;

namespace dulvo {

class UpdateController;
struct UpdateCheckResult;

class UpdatePrompt : public QObject {
    Q_OBJECT
public:
    // `parentWindow` gives the window to show the message over (may give null).
    UpdatePrompt(UpdateController &updates, std::function<QWidget *()> parentWindow,
                 QObject *parent = nullptr);

    // Whether a result is worth a message.
    static bool shouldShow(const UpdateCheckResult &result);

private:
    void present(const UpdateCheckResult &result);

    std::function<QWidget *()> m_parentWindow;
};

} // namespace dulvo
