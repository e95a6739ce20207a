#include "main.h"

#include "build_settings.h"

#include "services/journal/send_journal.h"
#include "services/journal/send_outbox.h"
#include "services/workstation/exit_log.h"
#include "services/workstation/extra_ca_certificates.h"
#include "services/workstation/log_file.h"
#include "services/workstation/logging.h"
#include "services/workstation/login_credentials.h"

#include "l10n/app_localizations.h"
#include "l10n/toolkit_translator_pt.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/home/home_screen.h"
#include "widgets/login_screen.h"
#include "widgets/sair_durante_envio_dialog.h"
#include "widgets/startup_report.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>

#include <cstdio>

namespace {

// A failing back end is reported on the console and the start goes on: the screens report
// their own errors when they use it.
void reportFailure(const char *backEnd, const QString &error)
{
    std::fprintf(stderr, "Falha ao iniciar %s: %s\n", backEnd, qPrintable(error));
    std::fflush(stderr);
}

// Whether the protected credential store can be used in this session; says why not on the
// console. Asked once: every login screen of this run takes the answer.
bool checkCredentialStore()
{
    const std::optional<QString> reason = LoginCredentials::unavailableReason();
    if (reason) {
        reportFailure("o armazenamento protegido de credenciais", *reason);
    }
    return !reason;
}

void checkDataFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty()) {
        reportFailure("a pasta de dados da aplicação", QStringLiteral("localização desconhecida."));
    } else if (!QDir().mkpath(folder)) {
        reportFailure("a pasta de dados da aplicação", QStringLiteral("não foi possível criar %1.").arg(folder));
    }
}

void checkPreferencesStore()
{
    const QSettings store(QSettings::IniFormat, QSettings::UserScope,
                          QString::fromUtf8(BuildSettings::organizationName),
                          QString::fromUtf8(BuildSettings::productName));
    if (store.status() != QSettings::NoError) {
        reportFailure("o armazenamento de preferências",
                      QStringLiteral("não foi possível ler %1.").arg(store.fileName()));
    } else if (!store.isWritable()) {
        reportFailure("o armazenamento de preferências",
                      QStringLiteral("%1 não pode ser escrito.").arg(store.fileName()));
    }
}

} // namespace

BrakonCorteZernaApp::BrakonCorteZernaApp(QWidget *parent, std::chrono::milliseconds clientTimeout)
    : QWidget(parent)
    , _clientTimeout(clientTimeout)
    , _credentialStoreAvailable(checkCredentialStore())
{
    setObjectName(QStringLiteral("zernaRoot"));
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Portugal));
    _l10n = AppLocalizationsDelegate().load(QLocale());
    AppLocalizationsScope::install(this, _l10n.get());
    ToolkitTranslatorPt::installOn(this);
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        Theme::apply(*app);
    }
    setWindowTitle(_l10n->appTitle());

    // Opened once the login form is on screen, before anyone can log in (see _build()).
    _journal = new SendJournal(SendJournal::pastaPadrao(), this);
    SendOutbox::Options outboxOptions;
    outboxOptions.clientTimeout = _clientTimeout;
    _outbox = new SendOutbox(_journal, outboxOptions, this);

    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    _build();

    _janela = parent ? parent->window() : this;
    _janela->installEventFilter(this);
}

// The screens read the catalogue while they are taken down (a send still running redraws them),
// so they go before it does rather than with the base class, after the members.
BrakonCorteZernaApp::~BrakonCorteZernaApp() { qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly)); }

void BrakonCorteZernaApp::_abrirJournal()
{
    if (_journalAberto) {
        return;
    }
    _journalAberto = true;
    // Sends an earlier run did not see end are completed now.
    _journal->abrir();
}

void BrakonCorteZernaApp::onLogin(AppConfig config)
{
    _abrirJournal(); // a login before the form was shown (a test, a script) finds it open too
    _config = std::move(config);
    _build();
}

void BrakonCorteZernaApp::onLogout()
{
    _config.reset();
    _outbox->setSessao(std::nullopt);
    _build();
}

namespace {

// The bound the program ends within once the session ends; the sends get most of it.
constexpr auto limiteDaSaida = std::chrono::milliseconds(2900);
constexpr auto limiteDosEnvios = std::chrono::milliseconds(2500);

} // namespace

bool BrakonCorteZernaApp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _janela || event->type() != QEvent::Close || _saidaPermitida) {
        return QWidget::eventFilter(watched, event);
    }
    auto *workspace = qobject_cast<HomeScreen *>(_home);
    if (!workspace || workspace->state()->enviosEmCurso().isEmpty()) {
        return QWidget::eventFilter(watched, event);
    }
    event->ignore();
    if (!_perguntando && !_aTerminar) {
        _perguntarSaida();
    }
    return true;
}

QCoro::Task<> BrakonCorteZernaApp::_perguntarSaida()
{
    auto *workspace = qobject_cast<HomeScreen *>(_home);
    if (!workspace) {
        co_return;
    }
    const QList<EnvioMesa *> envios = workspace->state()->enviosEmCurso();
    if (envios.isEmpty()) {
        co_return;
    }
    const EnvioMesa *envio = envios.constFirst();
    std::optional<int> percentagem;
    if (const std::optional<SendProgressReading> &p = envio->progresso(); p && p->total > 0) {
        percentagem = int(p->onLine * 100 / p->total);
    }
    const QString texto = _l10n->quitDuringSend(envio->mesa(), envio->processoId(), percentagem);
    const QPointer<BrakonCorteZernaApp> self(this);
    _perguntando = true;
    const bool sair = co_await SairDuranteEnvioDialog::perguntar(this, texto);
    if (!self) {
        co_return;
    }
    _perguntando = false;
    if (sair) {
        co_await _terminar(true);
    }
}

void BrakonCorteZernaApp::terminarSessao(int sinal)
{
    if (!_aTerminar && sinal != 0) {
        _codigoSaida = ExitLog::codigoDeSaida(sinal);
    }
    _terminar(false);
}

QCoro::Task<> BrakonCorteZernaApp::_terminar(bool pedidoDoOperador)
{
    if (_aTerminar) {
        co_return;
    }
    _aTerminar = true;
    qCInfo(lcApp).noquote() << (pedidoDoOperador ? QStringLiteral("Saída pedida pelo operador durante um envio.")
                                                 : QStringLiteral("Fim da sessão: o programa termina."));
    // Whatever the sends do, the program ends within the bound.
    QTimer::singleShot(limiteDaSaida, this, [this] { _sair(); });
    const QPointer<BrakonCorteZernaApp> self(this);
    if (auto *workspace = qobject_cast<HomeScreen *>(_home)) {
        co_await workspace->state()->pararParaSair(pedidoDoOperador, limiteDosEnvios);
    }
    if (self) {
        _sair();
    }
}

void BrakonCorteZernaApp::_sair()
{
    _saidaPermitida = true;
    QCoreApplication::exit(_codigoSaida);
}

// Plain replacement of the home content: no transition, no way back.
void BrakonCorteZernaApp::_build()
{
    QWidget *next = nullptr;
    if (_config) {
        HomeScreenState::Options options;
        options.clientTimeout = _clientTimeout;
        options.outbox = _outbox;
        next = new HomeScreen(
            *_config, [this] { onLogout(); }, options, this);
    } else {
        LoginScreenState::Options options;
        options.clientTimeout = _clientTimeout;
        options.credentialStoreAvailable = _credentialStoreAvailable;
        auto *login = new LoginScreen([this](AppConfig c) { onLogin(std::move(c)); }, options, this);
        if (!_arranqueVisto) {
            _arranqueVisto = true;
            whenLoginFormShown(login, [this] {
                emit startedUp();
                _abrirJournal();
            });
        }
        reportLoginReadyIfAsked(login);
        next = login;
    }
    _stack->addWidget(next);
    _stack->setCurrentWidget(next);
    if (_home != nullptr) {
        // The old screen may be the caller (its button or its login step): let it unwind first.
        _stack->removeWidget(_home);
        _home->hide();
        _home->deleteLater();
    }
    _home = next;
    _home->setFocus();
}

extern "C" Q_DECL_EXPORT QWidget *zerna_create_root_view(QWidget *window)
{
    // Before the first request: every TLS connection starts from the default configuration.
    trustExtraCaCertificatesFromEnvironment();
    // The per-user folders are named after the maker and the product.
    if (QCoreApplication::organizationName().isEmpty()) {
        QCoreApplication::setOrganizationName(QString::fromUtf8(BuildSettings::organizationName));
        QCoreApplication::setApplicationName(QString::fromUtf8(BuildSettings::productName));
    }
    checkDataFolder();
    checkPreferencesStore();
    // The shop's CA chosen in the settings, for a program started from the desktop menu, which
    // sees no environment variable.
    trustShopCaFromSettings();
    auto *root = new BrakonCorteZernaApp(window);
    // The log file (opening it may rotate the older ones) once the login form is on screen, or at
    // the end of a run that ended before it: every run in the log has its start and its end.
    const auto openLog = [] {
        static bool opened = false;
        if (opened) {
            return;
        }
        opened = true;
        LogFile::Options log;
        log.folder = LogFile::pastaPadrao();
        if (!LogFile::instalar(log)) {
            reportFailure("o ficheiro de registo", QStringLiteral("não foi possível escrever em %1.").arg(log.folder));
        }
        qCInfo(lcApp).noquote() << QStringLiteral("Zerna %1 a iniciar (Qt %2, %3).")
                                       .arg(QString::fromUtf8(BuildSettings::version), QString::fromLatin1(qVersion()),
                                            QSysInfo::prettyProductName());
    };
    QObject::connect(root, &BrakonCorteZernaApp::startedUp, root, openLog);
    // Connected before the exit log's own line, so that line finds the file open.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, openLog);
    }
    ExitLog::instalar();
    return root;
}

extern "C" Q_DECL_EXPORT void zerna_end_session(QWidget *view, int signalNumber)
{
    if (signalNumber != 0) {
        ExitLog::sinalRecebido(signalNumber);
    }
    if (auto *root = qobject_cast<BrakonCorteZernaApp *>(view)) {
        root->terminarSessao(signalNumber);
    } else {
        QCoreApplication::exit(signalNumber != 0 ? ExitLog::codigoDeSaida(signalNumber) : 0);
    }
}
