#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// What the job-service client raises. `SoapMobException` is the one error type for the failures
// the client recognises itself (a service error or fault, an unreadable reply, a non-2xx
// status); its text form is the message alone. The transport failures below it — time-out,
// network, undecodable body, malformed address — are a separate family so callers can never
// mistake them for a message from the service.

namespace soap_detail {
// Keeps the message and its UTF-8 form, which `what()` hands out.
class MessageCarrier {
public:
    explicit MessageCarrier(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString &text() const noexcept { return message_; }
    const char *utf8() const noexcept { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};
} // namespace soap_detail

class SoapMobException : public std::exception {
public:
    explicit SoapMobException(QString message) : m_(std::move(message)) {}
    QString message() const { return m_.text(); }
    const char *what() const noexcept override { return m_.utf8(); }

private:
    soap_detail::MessageCarrier m_;
};

class SoapTransportException : public std::exception {
public:
    explicit SoapTransportException(QString message) : m_(std::move(message)) {}
    QString message() const { return m_.text(); }
    const char *what() const noexcept override { return m_.utf8(); }

private:
    soap_detail::MessageCarrier m_;
};

// No complete reply within the client's bound (connection, upload and the whole body).
class SoapTimeoutException final : public SoapTransportException {
public:
    using SoapTransportException::SoapTransportException;
};

// No connection, refused, name not resolved, TLS failure, connection lost mid-reply.
class SoapNetworkException final : public SoapTransportException {
public:
    SoapNetworkException(QString message, int networkError)
        : SoapTransportException(std::move(message)), networkError_(networkError) {}
    // The QNetworkReply::NetworkError that names the failure.
    int networkError() const noexcept { return networkError_; }

private:
    int networkError_;
};

// The reply body is not valid in the character set its Content-Type names.
class SoapDecodingException final : public SoapTransportException {
public:
    using SoapTransportException::SoapTransportException;
};

// The configured service address does not parse as a URL.
class SoapAddressException final : public SoapTransportException {
public:
    using SoapTransportException::SoapTransportException;
};
