#pragma once

#include "models/app_config.h"
#include "models/login_failure_cause.h"
#include "services/workstation/config_storage.h"
#include "services/workstation/login_credentials.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class AppLocalizations;

// The logic of the login screen, free of widgets: loads the settings and the remembered
// credentials, logs in, remembers or forgets the password and applies the settings dialog's
// result. The view draws these fields and calls the operations; every change is announced by
// `changed()`. Every step after a wait first checks that the state (the screen) still exists.
class LoginScreenState final : public QObject {
    Q_OBJECT
public:
    // Which fixed message the error line shows.
    enum class Erro {
        Preferencias, // the settings or the credential store failed
        Autenticacao, // the login request or saving its settings failed
    };

    // Shows the settings dialog with a record; gives the edited record, or nothing when the
    // dialog was closed without saving.
    using AbrirDialogo = std::function<QCoro::Task<std::optional<AppConfig>>(AppConfig)>;
    using OnLogin = std::function<void(AppConfig)>;

    struct Options {
        std::chrono::milliseconds clientTimeout = std::chrono::seconds(30);
        LoginCredentials credentials = LoginCredentials();
        ConfigStorage configStorage;
        // Whether the protected credential store can be used; probed when not given.
        std::optional<bool> credentialStoreAvailable{};
    };

    explicit LoginScreenState(OnLogin onLogin, QObject *parent = nullptr);
    LoginScreenState(OnLogin onLogin, Options options, QObject *parent = nullptr);

    // Screen state, read by the view.
    const AppConfig &config() const { return _config; }
    const QString &utilizador() const { return _utilizadorController; }
    const QString &password() const { return _passwordController; }
    bool carregando() const { return _carregando; }
    bool entrando() const { return _entrando; }
    bool guardarSenha() const { return _guardarSenha; }
    // False when this session has no protected store: the box is disabled and nothing is stored.
    bool guardarSenhaDisponivel() const { return _guardarSenhaDisponivel; }
    std::optional<Erro> erro() const { return _erro; }
    // Why the last login failed (set with Erro::Autenticacao, cleared with it).
    const std::optional<LoginFailure> &causaErro() const { return _causaErro; }
    // The line shown under the failed-login sentence for a cause.
    static QString textoCausa(const AppLocalizations &l10n, const LoginFailure &causa);
    // Set by the validation of a login attempt; cleared when the field is filled or by the next attempt.
    bool utilizadorObrigatorio() const { return _utilizadorObrigatorio; }
    bool passwordObrigatorio() const { return _passwordObrigatorio; }

    // The text fields' contents as the operator types them. No redraw for the text itself (the
    // field shows it); a "required" mark goes as soon as its field holds text.
    void setUtilizador(const QString &text);
    void setPassword(const QString &text);

    // Operations. `_carregarConfig` is started by the view once, when the screen is created.
    QCoro::Task<> _carregarConfig();
    QCoro::Task<> _restaurarCredenciais(QString address);
    QCoro::Task<> _alterarGuardarSenha(std::optional<bool> value);
    QCoro::Task<> _entrar();
    // Abandons the login in progress: its answer, whenever it comes, changes nothing.
    void cancelarEntrada();
    QCoro::Task<> _abrirConfiguracao(AbrirDialogo abrirDialogo);
    // True when the field is filled (trimmed text not empty); the view shows "Obrigatório" otherwise.
    static bool _obrigatorio(const QString &text);

    // The user-field text for a stored user name: empty for the built-in default user.
    static QString utilizadorVisivel(const QString &utilizador);

signals:
    void changed();
    // Settings from the dialog were saved: the view shows a transient notice.
    void configuracaoGuardada();

private:
    void _notify() { emit changed(); }

    OnLogin _onLogin;
    Options _options;

    AppConfig _config;
    QString _utilizadorController;
    QString _passwordController;
    bool _carregando = true;
    bool _entrando = false;
    bool _guardarSenha = false;
    bool _guardarSenhaDisponivel = true;
    // Numbers each login attempt, so an abandoned one recognises itself when its answer comes.
    quint64 _tentativa = 0;
    std::optional<Erro> _erro;
    std::optional<LoginFailure> _causaErro;
    bool _utilizadorObrigatorio = false;
    bool _passwordObrigatorio = false;
};
