#pragma once

// Collects the failures of the user's own actions (a save, a delete, an
// export). The main window shows the current report in one alert; the latest
// failure replaces any report not yet dismissed.

#include <QObject>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <optional>

namespace dulvo {

class ErrorReporter : public QObject {
    Q_OBJECT
public:
    struct Report {
        QUuid id;        // new for every report
        QString action;  // what the user tried, e.g. "save vehicle"
        QString message; // the error's description, shown unchanged

        // "Couldn't " followed by the action.
        QString title() const;
    };

    explicit ErrorReporter(QObject *parent = nullptr);

    const std::optional<Report> &current() const { return m_current; }
    bool hasReport() const { return m_current.has_value(); }

    // The alert's title: the current report's title, "Error" while none.
    QString title() const;

    // `action` is a lower-case phrase that reads after "Couldn't ":
    // "save vehicle", "export maintenance CSV".
    void report(const QString &action, const QString &message);
    // The message is the exception's own description (what()).
    void report(const QString &action, const std::exception &error);

    // Runs `work`; an exception it throws is reported under `action`.
    // Returns whether `work` completed.
    bool attempt(const QString &action, const std::function<void()> &work);

    // The user dismissed the alert.
    void dismiss();

signals:
    // After every report and after a dismissal that cleared one.
    void currentChanged();

private:
    std::optional<Report> m_current;
};

} // namespace dulvo
