/*
 * Holds at most one failure report and signals when it changes. The exception overload and
 * attempt() both go through the string overload of report(), which stores the new report before it
 * emits, so a slot called directly already reads the new one.
 */
#include "Services/Common/ErrorReporter.h"

#include <QCoreApplication>

namespace dulvo {

QString ErrorReporter::Report::title() const
{
    // The action is a plain argument: whatever it holds is not read as a
    // placeholder.
    return QCoreApplication::translate("ErrorReporter", "Couldn't %1").arg(action);
}

ErrorReporter::ErrorReporter(QObject *parent) : QObject(parent) {}

QString ErrorReporter::title() const
{
    return m_current ? m_current->title() : QCoreApplication::translate("ErrorReporter", "Error");
}

void ErrorReporter::report(const QString &action, const QString &message)
{
    // The fresh id tells apart two failures with the same action and message.
    m_current = Report{QUuid::createUuid(), action, message};
    emit currentChanged();
}

void ErrorReporter::report(const QString &action, const std::exception &error)
{
    report(action, QString::fromUtf8(error.what()));
}

bool ErrorReporter::attempt(const QString &action, const std::function<void()> &work)
{
    try {
        // An empty `work` throws std::bad_function_call here and is reported like any other
        // failure.
        work();
        return true;
    } catch (const std::exception &e) {
        report(action, e);
    } catch (...) {
        report(action, QStringLiteral("Unknown error"));
    }
    return false;
}

void ErrorReporter::dismiss()
{
    // With nothing to clear, no signal is sent.
    if (!m_current)
        return;
    m_current.reset();
    emit currentChanged();
}

} // namespace dulvo
