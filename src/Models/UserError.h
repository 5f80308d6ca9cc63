#pragma once

// The one base of every error the user gets to read: the store's, the file
// readers', the importers'. what() is the UTF-8 of message().

#include <QString>

#include <stdexcept>

namespace dulvo {

class UserError : public std::runtime_error {
public:
    explicit UserError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    explicit UserError(const char *message) : UserError(QString::fromUtf8(message)) {}
    explicit UserError(const std::string &message) : UserError(QString::fromStdString(message)) {}

    // Shown to the user as it stands, as plain text.
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace dulvo
