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
        : message_(std::move(message))
        , code_(code)
        , utf8_(message_.toUtf8())
    {
    }

    const QString &message() const noexcept { return message_; }
    std::optional<qint64> code() const noexcept { return code_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    std::optional<qint64> code_;
    QByteArray utf8_;
};
