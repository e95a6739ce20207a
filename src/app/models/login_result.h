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
        : _v(std::move(values))
    {
    }

    const QString &empresa() const { return _v.empresa; }
    const QString &utilizador() const { return _v.utilizador; }
    const QString &sessao() const { return _v.sessao; }
    const QString &servidor() const { return _v.servidor; }

    bool operator==(const LoginResult &other) const
    {
        return _v.empresa == other._v.empresa && _v.utilizador == other._v.utilizador && _v.sessao == other._v.sessao
               && _v.servidor == other._v.servidor;
    }

private:
    Values _v;
};
