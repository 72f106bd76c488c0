#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The terminal's one exception type: a message meant for the operator.
class Exception : public std::exception
{
public:
    explicit Exception(const QString &message) : m_message(message), m_what(message.toUtf8()) { }
    const QString &Message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// A text that is not a number where a number was expected.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// A registry value that is missing or of another type, or a store that failed.
class ERegistryException : public Exception
{
public:
    using Exception::Exception;
};
