#pragma once

#include "models/zerna_error.h"

#include <QString>

#include <optional>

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

// The Access reply itself refused the login (its own Error element inside AccessResult); the
// message is the service's text, as for any SoapMobException.
class SoapAccessRefusedException final : public SoapMobException {
public:
    using SoapMobException::SoapMobException;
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
    SoapNetworkException(QString message, int networkError, std::optional<int> certificateError = std::nullopt)
        : SoapTransportException(std::move(message), networkError)
        , _certificateError(certificateError)
    {
    }
    // The QNetworkReply::NetworkError that names the failure.
    int networkError() const noexcept { return int(code().value_or(0)); }
    // The first QSslError::SslError of a handshake that failed on the peer's certificate.
    std::optional<int> certificateError() const noexcept { return _certificateError; }

private:
    std::optional<int> _certificateError;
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
