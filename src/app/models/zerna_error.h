#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

// The one shape of the project's errors: a message (for the operator or the console, as each
// type says) and, when the failure comes with one, a number from the part that failed. Its text
// form is the message alone, so it can be shown or embedded as it is.
class ZernaError : public std::exception {
public:
    explicit ZernaError(QString message, std::optional<qint64> code = std::nullopt)
        : _message(std::move(message))
        , _code(code)
        , _utf8(_message.toUtf8())
    {
    }

    const QString &message() const noexcept { return _message; }
    std::optional<qint64> code() const noexcept { return _code; }
    const char *what() const noexcept override { return _utf8.constData(); }

private:
    QString _message;
    std::optional<qint64> _code;
    QByteArray _utf8;
};
