/*
 * Turns the exception that ended a login into a cause the screens can show and the log can name.
 * The classifier rethrows the stored exception and lets its type choose the cause; network
 * failures go through two helper mappings, one for the network code and one for the certificate
 * code. No state is kept between calls.
 */
#include "services/jobservice/login_failure.h"

#include "services/jobservice/soap_exceptions.h"

#include <QNetworkReply>
#include <QSslError>
#include <QUrl>

namespace {

// Issuer problems share one value: a self-signed certificate and an incomplete chain both mean
// that the issuer could not be verified. Codes not listed become Outro.
CertificateProblem certificateProblem(int sslError)
{
    switch (QSslError::SslError(sslError)) {
    case QSslError::HostNameMismatch:
        return CertificateProblem::OutroNome;
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return CertificateProblem::EntidadeDesconhecida;
    case QSslError::CertificateExpired:
        return CertificateProblem::Expirado;
    case QSslError::CertificateNotYetValid:
        return CertificateProblem::AindaNaoValido;
    case QSslError::CertificateRevoked:
        return CertificateProblem::Revogado;
    default:
        return CertificateProblem::Outro;
    }
}

LoginFailureCause networkCause(const SoapNetworkException &e)
{
    // Tested before the network code, so a handshake that failed on the certificate is reported as
    // Certificado and not as the broader LigacaoSegura.
    if (e.certificateError()) {
        return LoginFailureCause::Certificado;
    }
    switch (QNetworkReply::NetworkError(e.networkError())) {
    case QNetworkReply::TimeoutError:
        return LoginFailureCause::TempoEsgotado;
    case QNetworkReply::RemoteHostClosedError:
        return LoginFailureCause::LigacaoInterrompida;
    case QNetworkReply::SslHandshakeFailedError:
        return LoginFailureCause::LigacaoSegura;
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return LoginFailureCause::RespostaInesperada;
    // Takes in the remaining codes, including the 0 that networkError() gives when the exception
    // carries no code.
    default:
        return LoginFailureCause::SemLigacao;
    }
}

} // namespace

LoginFailure classificarFalhaLogin(const std::exception_ptr &failure, const QString &servidorSoap)
{
    LoginFailure result;
    result.host = QUrl(servidorSoap).host();
    if (result.host.isEmpty()) {
        result.host = servidorSoap;
    }
    try {
        // `failure` must hold an exception; rethrowing a null pointer is undefined.
        std::rethrow_exception(failure);
    } catch (const SoapAccessRefusedException &) {
        // Must stay ahead of the SoapMobException handler: it is a subclass, and the first
        // matching handler wins.
        result.causa = LoginFailureCause::Recusado;
    } catch (const SoapTimeoutException &) {
        result.causa = LoginFailureCause::TempoEsgotado;
    } catch (const SoapNetworkException &e) {
        result.causa = networkCause(e);
        if (e.certificateError()) {
            // Set only for certificate failures; otherwise the field keeps its initial value.
            result.certificado = certificateProblem(*e.certificateError());
        }
    } catch (const SoapAddressException &) {
        result.causa = LoginFailureCause::EnderecoInvalido;
    } catch (const SoapMobException &) {
        result.causa = LoginFailureCause::RespostaInesperada;
    } catch (const SoapDecodingException &) {
        result.causa = LoginFailureCause::RespostaInesperada;
    } catch (...) {
        // Anything else comes from the settings store, the one other step of a login.
        result.causa = LoginFailureCause::Preferencias;
    }
    return result;
}

const char *nomeCausaLogin(LoginFailureCause causa)
{
    switch (causa) {
    case LoginFailureCause::TempoEsgotado:
        return "tempo-esgotado";
    case LoginFailureCause::SemLigacao:
        return "sem-ligacao";
    case LoginFailureCause::LigacaoInterrompida:
        return "ligacao-interrompida";
    case LoginFailureCause::LigacaoSegura:
        return "ligacao-segura";
    case LoginFailureCause::Certificado:
        return "certificado";
    case LoginFailureCause::Recusado:
        return "recusado";
    case LoginFailureCause::RespostaInesperada:
        return "resposta-inesperada";
    case LoginFailureCause::EnderecoInvalido:
        return "endereco-invalido";
    case LoginFailureCause::Preferencias:
        return "preferencias";
    }
    // Reached only by a value outside the cases above. Without a default label, compilers can warn
    // when a new cause has no name here.
    return "desconhecida";
}
