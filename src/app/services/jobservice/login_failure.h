#pragma once

#include "models/login_failure_cause.h"

#include <QString>

#include <exception>

// The class of cause of a failed login, from what the client or the settings store raised.
// `servidorSoap` is the address the login went to; only its host is kept.
LoginFailure classificarFalhaLogin(const std::exception_ptr &failure, const QString &servidorSoap);

// The name of a cause for the log file (stable, not for the operator).
const char *nomeCausaLogin(LoginFailureCause causa);
