#pragma once

#include <QString>

// What a successful login reports. Immutable; every field is a text, never absent.
class LoginResult final {
public:
    struct Values {
        QString empresa;    // company code (the client's own when the service reports none)
        QString utilizador; // user name (the one sent when the service reports none)
        QString sessao;     // session token; never empty in a result
        QString servidor;   // session server name; may be empty
    };

    explicit LoginResult(Values values)
        : v_(std::move(values))
    {
    }

    const QString &empresa() const { return v_.empresa; }
    const QString &utilizador() const { return v_.utilizador; }
    const QString &sessao() const { return v_.sessao; }
    const QString &servidor() const { return v_.servidor; }

    bool operator==(const LoginResult &other) const
    {
        return v_.empresa == other.v_.empresa && v_.utilizador == other.v_.utilizador && v_.sessao == other.v_.sessao
               && v_.servidor == other.v_.servidor;
    }

private:
    Values v_;
};
