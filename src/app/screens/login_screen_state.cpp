/*
 * Carries the login screen from stored settings to an accepted login, and tells the view of each
 * step through changed(). The operations are coroutines that put their risky steps inside a
 * StateGuard, then look at whether the state survived and what was raised before they touch a
 * field. _carregando and _entrando act as locks: while one is set, the operations that would clash
 * with it return at once. _tentativa ties an answer to the attempt that asked for it. Settings are
 * written before the password, and _onLogin runs only after both steps have gone through.
 */
#include "screens/login_screen_state.h"

#include "l10n/app_localizations.h"
#include "models/login_result.h"
#include "screens/state_guard.h"
#include "services/jobservice/login_failure.h"
#include "services/jobservice/soap_mob_client.h"

#include <QLoggingCategory>

#include <exception>

namespace {

Q_LOGGING_CATEGORY(lcLogin, "zerna.login")

// Store failures go to the debug console (their messages carry no secret). A failed login is
// logged by its class of cause only: the messages of the lower layers may quote a reply.
void logStoreFailure(const char *what, const std::exception_ptr &error)
{
    // Rethrowing is the only way to read an exception_ptr, so `error` must not be null; the
    // callers test guard.failure() first. Something raised that is not a std::exception has no
    // text, and `what` is logged alone.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        qCWarning(lcLogin).noquote() << what << QString::fromUtf8(e.what());
    } catch (...) {
        qCWarning(lcLogin).noquote() << what;
    }
}

} // namespace

LoginScreenState::LoginScreenState(OnLogin onLogin, QObject *parent)
    : LoginScreenState(std::move(onLogin), Options{}, parent)
{
}

// _guardarSenhaDisponivel is computed from the member _options, not from the moved-from parameter,
// so _options must stay declared before it in the class.
LoginScreenState::LoginScreenState(OnLogin onLogin, Options options, QObject *parent)
    : QObject(parent)
    , _onLogin(std::move(onLogin))
    , _options(std::move(options))
    , _guardarSenhaDisponivel(_options.credentialStoreAvailable.value_or(!LoginCredentials::unavailableReason()))
{
}

void LoginScreenState::setUtilizador(const QString &text)
{
    _utilizadorController = text;
    // Notifies only when the mark goes. After a refused login, typing "a" clears the mark and
    // redraws once, going on to "ab" redraws nothing, and typing only spaces keeps the mark.
    if (_utilizadorObrigatorio && _obrigatorio(text)) {
        _utilizadorObrigatorio = false;
        _notify();
    }
}

void LoginScreenState::setPassword(const QString &text)
{
    _passwordController = text;
    if (_passwordObrigatorio && _obrigatorio(text)) {
        _passwordObrigatorio = false;
        _notify();
    }
}

void LoginScreenState::cancelarEntrada()
{
    if (!_entrando) {
        return;
    }
    // Raising the number is what abandons the attempt; the request itself is not stopped. If
    // attempt 1 is waiting, the counter goes to 2, so its answer finds 2 instead of 1 and is
    // dropped, and the next login runs as 3.
    ++_tentativa;
    _entrando = false;
    _notify();
}

bool LoginScreenState::_obrigatorio(const QString &text) { return !text.trimmed().isEmpty(); }

// Neither switch has a default, so a compiler that checks enum switches can point out a new cause
// that has no text here. The last return serves only a value outside the enum.
QString LoginScreenState::textoCausa(const AppLocalizations &l10n, const LoginFailure &causa)
{
    switch (causa.causa) {
    case LoginFailureCause::TempoEsgotado:
        return l10n.loginCauseTimeout();
    case LoginFailureCause::SemLigacao:
        return l10n.loginCauseNoConnection(causa.host);
    case LoginFailureCause::LigacaoInterrompida:
        return l10n.loginCauseInterrupted(causa.host);
    case LoginFailureCause::LigacaoSegura:
        return l10n.loginCauseSecureConnection(causa.host);
    case LoginFailureCause::Certificado:
        switch (causa.certificado) {
        case CertificateProblem::OutroNome:
            return l10n.loginCauseCertificate(l10n.certificateOtherName());
        case CertificateProblem::EntidadeDesconhecida:
            return l10n.loginCauseCertificate(l10n.certificateUnknownAuthority());
        case CertificateProblem::Expirado:
            return l10n.loginCauseCertificate(l10n.certificateExpired());
        case CertificateProblem::AindaNaoValido:
            return l10n.loginCauseCertificate(l10n.certificateNotYetValid());
        case CertificateProblem::Revogado:
            return l10n.loginCauseCertificate(l10n.certificateRevoked());
        case CertificateProblem::Outro:
            // Leaves the inner switch only; the general certificate text after it is then
            // returned.
            break;
        }
        return l10n.loginCauseCertificate(l10n.certificateOther());
    case LoginFailureCause::Recusado:
        return l10n.loginCauseRefused();
    case LoginFailureCause::RespostaInesperada:
        return l10n.loginCauseUnexpectedReply();
    case LoginFailureCause::EnderecoInvalido:
        return l10n.loginCauseBadAddress();
    case LoginFailureCause::Preferencias:
        return l10n.loginCausePreferences();
    }
    return l10n.loginCauseUnexpectedReply();
}

// Since the default user shows as an empty field, _entrar's required check makes the operator type
// a name before logging in.
QString LoginScreenState::utilizadorVisivel(const QString &utilizador)
{
    return utilizador == AppConfig::defaultUtilizador() ? QString() : utilizador;
}

QCoro::Task<> LoginScreenState::_carregarConfig()
{
    StateGuard<LoginScreenState> guard(this);
    const ConfigStorage storage = _options.configStorage;
    // Keeps _entrar and _alterarGuardarSenha out until the settings and credentials are in place,
    // so neither works with half-loaded fields.
    _carregando = true;
    _notify();
    const bool alive = co_await guard.run([&]() -> QCoro::Task<> {
        const AppConfig loaded = storage.load();
        // The settings go in before the credentials are awaited, so a failing credential store
        // still leaves the screen with its address and user.
        _config = loaded;
        _utilizadorController = utilizadorVisivel(loaded.utilizador());
        // Nothing remembered for this address: the start-up does not wake the keyring for nothing.
        if (LoginCredentials::remembered(loaded.servidorSoap()) != false) {
            co_await _restaurarCredenciais(loaded.servidorSoap());
        }
    });
    if (!alive) {
        co_return;
    }
    if (guard.failure()) {
        logStoreFailure("Falha ao carregar as preferências de entrada:", guard.failure());
        _erro = Erro::Preferencias;
    }
    _carregando = false;
    _notify();
}

// The address is taken by value because the coroutine outlives the call expression. Errors from
// the store are not caught here: they pass to the guard.run of the caller, which logs and shows
// them.
QCoro::Task<> LoginScreenState::_restaurarCredenciais(QString address)
{
    if (!_guardarSenhaDisponivel) {
        co_return;
    }
    const StateGuard<LoginScreenState> guard(this);
    const LoginCredentials credentials = _options.credentials;
    const std::optional<StoredLogin> stored = co_await credentials.load(address);
    if (!guard.alive()) {
        co_return;
    }
    // With nothing stored for the address, the password is emptied and the box unticked, while the
    // user field keeps its text.
    _passwordController = stored ? stored->password : QString();
    _guardarSenha = stored.has_value();
    if (stored) {
        _utilizadorController = stored->user;
    }
    _notify();
}

QCoro::Task<> LoginScreenState::_alterarGuardarSenha(std::optional<bool> value)
{
    if (_entrando || _carregando || !_guardarSenhaDisponivel) {
        co_return;
    }
    StateGuard<LoginScreenState> guard(this);
    // A box with no definite value counts as unticked, and so also forgets the stored password.
    _guardarSenha = value.value_or(false);
    _carregando = true;
    _notify();
    if (!_guardarSenha) {
        // Unticking forgets this address's credentials at once; ticking stores nothing until
        // the next successful login.
        const LoginCredentials credentials = _options.credentials;
        // Copied before the wait, so the step does not read _config while the store is working.
        const QString address = _config.servidorSoap();
        if (!co_await guard.run([&] { return credentials.clear(address); })) {
            co_return;
        }
        if (guard.failure()) {
            logStoreFailure("Falha ao esquecer a palavra-passe guardada:", guard.failure());
            _erro = Erro::Preferencias;
        }
    }
    _carregando = false;
    _notify();
}

QCoro::Task<> LoginScreenState::_entrar()
{
    if (_entrando || _carregando) {
        co_return;
    }
    // Both fields are checked before returning, so two empty fields are marked together.
    _utilizadorObrigatorio = !_obrigatorio(_utilizadorController);
    // Trimming serves the check only: a password of three spaces is refused, but " a " passes and
    // is sent with its spaces.
    _passwordObrigatorio = !_obrigatorio(_passwordController);
    if (_utilizadorObrigatorio || _passwordObrigatorio) {
        _notify();
        co_return;
    }
    StateGuard<LoginScreenState> guard(this);
    _entrando = true;
    _erro.reset();
    _causaErro.reset();
    // Taken after the validation, so a refused form uses no number. The check built on it is false
    // once the screen is gone: a login whose screen closed still saves its settings, whereas one
    // cancelled before its answer saves nothing.
    const quint64 tentativa = ++_tentativa;
    _notify();
    // The screen is still there but the operator abandoned this attempt (maybe started another).
    const auto abandonada = [this, &guard, tentativa] { return guard.alive() && _tentativa != tentativa; };

    // Everything the steps below need is copied now: the screen may go away while they wait.
    const QString utilizador = _utilizadorController.trimmed();
    const QString password = _passwordController; // exactly as typed
    const AppConfig base = _config;
    const bool guardar = _guardarSenha && _guardarSenhaDisponivel;
    const ConfigStorage storage = _options.configStorage;
    const LoginCredentials credentials = _options.credentials;
    const std::chrono::milliseconds timeout = _options.clientTimeout;

    std::optional<AppConfig> novo;
    co_await guard.run([&]() -> QCoro::Task<> {
        const SoapMobClient client(base.copyWith(utilizador), timeout);
        const LoginResult result = co_await client.autenticar(utilizador, password);
        // An abandoned attempt saves nothing: the operator took the screen back.
        if (abandonada()) {
            co_return;
        }
        // Starts from the settings copied at the beginning, with the user, session, server and
        // company of the reply. The same record later goes to _onLogin.
        novo = base.copyWith(result.utilizador(), AppConfig::Changes{.sessao = result.sessao(),
                                                                     .servidorSessao = result.servidor(),
                                                                     .empresa = result.empresa()});
        storage.save(*novo);
    });
    // `novo` is filled before the save, so a save that throws would leave it set. Emptying it
    // makes a failed save count as a failed login.
    if (guard.failure()) {
        novo.reset();
    }
    if (abandonada()) {
        co_return;
    }
    if (!novo) {
        const LoginFailure causa = classificarFalhaLogin(guard.failure(), base.servidorSoap());
        qCInfo(lcLogin).noquote() << QStringLiteral("Entrada de %1 em %2 falhou: %3.")
                                         .arg(utilizador, base.servidorSoap(),
                                              QString::fromLatin1(nomeCausaLogin(causa.causa)));
        if (guard.alive()) {
            _erro = Erro::Autenticacao;
            _causaErro = causa;
            _entrando = false;
            _notify();
        }
        co_return;
    }

    qCInfo(lcLogin).noquote() << QStringLiteral("Entrada de %1 em %2 aceite.").arg(utilizador, base.servidorSoap());
    if (guardar) {
        // Stored under the address the login used, the same key that _restaurarCredenciais reads
        // at the next start. The guard clears its earlier failure first, so the check below
        // concerns this save alone.
        co_await guard.run([&] { return credentials.save(base.servidorSoap(), utilizador, password); });
        if (guard.failure()) {
            // The new settings stay saved; the operator stays here and sees why.
            logStoreFailure("Falha ao guardar a palavra-passe:", guard.failure());
            if (guard.alive() && !abandonada()) {
                _erro = Erro::Preferencias;
                _entrando = false;
                _notify();
            }
            co_return;
        }
    }
    // Saving the password was another wait, so the screen may have gone or the attempt been
    // cancelled meanwhile.
    if (!guard.alive() || abandonada()) {
        co_return;
    }
    _entrando = false;
    _notify();
    // Runs last, with _entrando already false; no field is touched after the callback returns.
    if (_onLogin) {
        _onLogin(*novo);
    }
}

QCoro::Task<> LoginScreenState::_abrirConfiguracao(AbrirDialogo abrirDialogo)
{
    if (_entrando) {
        co_return;
    }
    StateGuard<LoginScreenState> guard(this);
    const QString typed = _utilizadorController.trimmed();
    // The dialog opens with the user typed so far, without changing _config, so closing it unsaved
    // alters nothing. An empty field passes _config as it is, keeping a default user that the
    // field hides.
    const AppConfig inicial = typed.isEmpty() ? _config : _config.copyWith(typed);
    const std::optional<AppConfig> result = co_await abrirDialogo(inicial);
    if (!result || !guard.alive()) {
        co_return;
    }
    _carregando = true;
    _notify();

    const ConfigStorage storage = _options.configStorage;
    // Tells apart the two failures possible below: the settings were not written, or they were
    // written and restoring the credentials failed.
    bool saved = false;
    const bool alive = co_await guard.run([&]() -> QCoro::Task<> {
        storage.save(*result);
        saved = true;
        // _config still holds the old address here and must not be replaced before this
        // comparison. The password belongs to an address, so it is dropped when that changes; it
        // is cleared first because _restaurarCredenciais leaves the fields alone when there is no
        // credential store.
        if (result->servidorSoap() != _config.servidorSoap()) {
            _passwordController.clear();
            _guardarSenha = false;
            co_await _restaurarCredenciais(result->servidorSoap());
        }
    });
    if (!alive) {
        co_return;
    }
    if (guard.failure()) {
        logStoreFailure("Falha ao aplicar a configuração:", guard.failure());
        _erro = Erro::Preferencias;
        _carregando = false;
        if (saved) {
            // The store now holds the new settings: the screen must use them too, or the next
            // login would quietly write the old ones back.
            _config = *result;
            _utilizadorController = utilizadorVisivel(result->utilizador());
        }
        _notify();
        co_return;
    }
    _carregando = false;
    _config = *result;
    _erro.reset();
    _causaErro.reset();
    _utilizadorController = utilizadorVisivel(result->utilizador());
    _notify();
    emit configuracaoGuardada();
}
