#pragma once

#include <QString>

// Why a login failed, in classes an operator or the shop's IT person can act on. Taken from the
// failure the client raised; never holds the password, the token or the service's own text.
enum class LoginFailureCause {
    TempoEsgotado,       // no complete reply within the bound
    SemLigacao,          // refused, name not resolved, no route
    LigacaoInterrompida, // the connection closed or reset before the whole reply
    LigacaoSegura,       // the TLS handshake failed for a reason other than the certificate
    Certificado,         // the service's certificate did not verify
    Recusado,            // the Access reply refused the user name or the password
    RespostaInesperada,  // a reply the client could not use (status, fault, not XML, no session)
    EnderecoInvalido,    // the configured address is not an https URL
    Preferencias,        // the login went through but the settings could not be saved
};

// Why a certificate did not verify, when the cause is LoginFailureCause::Certificado.
enum class CertificateProblem {
    OutroNome,            // issued for another name or address
    EntidadeDesconhecida, // issued by an authority this computer does not trust (or self-signed)
    Expirado,
    AindaNaoValido,
    Revogado,
    Outro,
};

struct LoginFailure {
    LoginFailureCause causa = LoginFailureCause::RespostaInesperada;
    CertificateProblem certificado = CertificateProblem::Outro;
    QString host; // the service's host name or address, as configured

    friend bool operator==(const LoginFailure &, const LoginFailure &) = default;
};
