#pragma once

#include "models/zerna_error.h"

#include <QString>

// What the job-service client raises. `SoapMobException` is the one error type for the failures
// the client recognises itself (a service error or fault, an unreadable reply, a non-2xx
// status); its text form is the message alone. The transport failures below it — time-out,
// network, undecodable body, malformed address — are a separate family so callers can never
// mistake them for a message from the service.

class SoapMobException : public ZernaError {
public:
    explicit SoapMobException(QString message)
        : ZernaError(std::move(message))
    {
    }
};

class SoapTransportException : public ZernaError {
public:
    using ZernaError::ZernaError;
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
        : SoapTransportException(std::move(message), networkError)
    {
    }
    // The QNetworkReply::NetworkError that names the failure.
    int networkError() const noexcept { return int(code().value_or(0)); }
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
