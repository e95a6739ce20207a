#pragma once

#include "models/app_config.h"

#include <QCoroTask>
#include <QWidget>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <optional>

class AppLocalizations;
class QStackedLayout;
class SendJournal;
class SendOutbox;

// The one entry the host program resolves in the application library: it builds the root view
// (the application's whole content) inside the given top-level window. Returns nullptr when the
// view cannot be made.
extern "C" Q_DECL_EXPORT QWidget *zerna_create_root_view(QWidget *window);
// The host tells the root view that the session ends: running sends are stopped and journaled,
// then the event loop quits, within 3 s. `signalNumber` is the termination signal that asked for
// it (logged; the exit code is then 128 plus it), 0 for none.
extern "C" Q_DECL_EXPORT void zerna_end_session(QWidget *view, int signalNumber);

// The root of the UI: owns the catalogue, the theme, the language and the only navigation —
// the login screen while nobody is logged in, the workspace while someone is.
class BrakonCorteZernaApp final : public QWidget {
    Q_OBJECT
public:
    // `clientTimeout` bounds the login request (tests use short bounds).
    explicit BrakonCorteZernaApp(QWidget *parent = nullptr,
                                 std::chrono::milliseconds clientTimeout = std::chrono::seconds(30));
    ~BrakonCorteZernaApp() override;

    // The settings of the logged-in operator; nothing while logged out.
    const std::optional<AppConfig> &config() const { return _config; }
    // The screen in the home slot.
    QWidget *home() const { return _home; }
    // This workstation's journal of sends and the outbox that registers them.
    SendJournal *journal() const { return _journal; }
    SendOutbox *outbox() const { return _outbox; }

    void onLogin(AppConfig config);
    void onLogout();
    // The session ends: running sends stop and are journaled, then the program quits (with
    // 128 + `sinal` when a signal ended it).
    void terminarSessao(int sinal = 0);

protected:
    // Closing the window while a send runs is a question; the answer decides.
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // Once, right after the login form is first on screen: the place for start-up work the
    // form does not need before it is drawn.
    void startedUp();

private:
    void _build();
    // Opens the local journal (an earlier run's unfinished sends are completed then); once.
    void _abrirJournal();
    QCoro::Task<> _perguntarSaida();
    QCoro::Task<> _terminar(bool pedidoDoOperador);
    void _sair();

    std::unique_ptr<AppLocalizations> _l10n;
    std::optional<AppConfig> _config;
    QStackedLayout *_stack = nullptr;
    QWidget *_home = nullptr;
    std::chrono::milliseconds _clientTimeout;
    bool _credentialStoreAvailable;
    SendJournal *_journal = nullptr;
    SendOutbox *_outbox = nullptr;
    bool _arranqueVisto = false;
    bool _journalAberto = false;
    QWidget *_janela = nullptr;
    bool _perguntando = false;
    bool _aTerminar = false;
    bool _saidaPermitida = false;
    int _codigoSaida = 0;
};
