#pragma once

#include <QString>
#include <stdexcept>

// A failure with the user's message. Handlers throw it; the application shows it in a message box.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};
