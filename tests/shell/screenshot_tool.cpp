// Opens the application in a private settings folder against a local job service and saves
// pictures of the login screen, a failed login, the settings dialog, "Acerca de Zerna" and the workspace (logged in
// to the simulated service). Run by scripts/screenshots under Xvfb. With --send-progress (run
// beside the virtual null-modem) it saves only the notice of an unfinished send after login, a
// table-1 send half-way on a line of 9600 baud, the question on closing the window meanwhile and
// the result once the send is stopped. With
// --sizes it saves the workspace at 1024x768, 1366x768 and 1920x1080; with --scaled, at 1280x720
// under the scale factor set by QT_SCALE_FACTOR (200 % in scripts/screenshots). With --queue-paused
// it saves the settings strip and the table choice while table 2's queue is paused on a private cupsd.
#include "main.h"

#include "build_settings.h"

#include "l10n/app_localizations.h"
#include "services/journal/send_journal.h"
#include "services/workstation/config_storage.h"
#include "support/cups/private_cupsd.h"
#include "support/https_job_service.h"
#include "support/job_service_simulator_https.h"
#include "support/serial/null_modem.h"
#include "widgets/acerca_dialog.h"
#include "widgets/config_dialog.h"
#include "widgets/home/envio_resultado_dialog.h"
#include "widgets/home/envios_por_terminar_dialog.h"
#include "widgets/home/envios_posto_dialog.h"
#include "widgets/home/escolher_mesa_dialog.h"
#include "widgets/home/historico_dialog.h"
#include "widgets/home/home_screen.h"
#include "widgets/home/painel_desenho.h"
#include "widgets/home/painel_detalhe.h"
#include "widgets/home/painel_lista_pedidos.h"
#include "widgets/home/tabela_pedidos.h"
#include "widgets/home/tabela_pedidos_model.h"
#include "widgets/login_screen.h"
#include "widgets/sair_durante_envio_dialog.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>

namespace {

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

bool save(const QPixmap &picture, const QString &path)
{
    if (!picture.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

QPixmap screen()
{
    QTest::qWait(300); // let the window system draw the last frame
    return QGuiApplication::primaryScreen()->grabWindow(0);
}

// The workspace a login opened, once its list is loaded; nullptr (said on stderr) when it does not come.
HomeScreen *workspaceWithList(BrakonCorteZernaApp &root)
{
    HomeScreen *home = nullptr;
    if (!waitFor([&] {
            home = qobject_cast<HomeScreen *>(root.home());
            return home != nullptr && !home->state()->carregandoPendentes() && !home->state()->processos().isEmpty();
        })) {
        std::fprintf(stderr, "the workspace did not load its list\n");
        return nullptr;
    }
    return home;
}

// The application's window shown at 1280x720 and its login screen once it has loaded; nullptr (said on
// stderr) when it does not come.
LoginScreen *shownLogin(BrakonCorteZernaApp &root)
{
    root.resize(1280, 720);
    root.move(0, 0);
    root.show();
    auto *login = qobject_cast<LoginScreen *>(root.home());
    if (login == nullptr || !waitFor([&] { return !login->state()->carregando(); })) {
        std::fprintf(stderr, "the login screen did not finish loading\n");
        return nullptr;
    }
    return login;
}

// The simulated service with its fixture processes on a fresh loopback address, and settings
// that point at it (with `values` for the rest); false (said on stderr) when it does not start.
bool serveFixtures(HttpsJobService &service, JobServiceSimulator &simulator, AppConfig::Values values)
{
    if (!service.start()) {
        std::fprintf(stderr, "job service: %s\n", qPrintable(service.errorString()));
        return false;
    }
    HttpsJobService::trustCaInProcess();
    if (!simulator.carregar(QStringLiteral(ZERNA_TEST_DATA "/jobs"))) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(simulator.erro()));
        return false;
    }
    servirSimulador(service, simulator);
    values.servidorSoap = service.url().toString();
    values.utilizador = QStringLiteral("maria.silva@vidrosdocentro.pt");
    values.impressoraMesa2 = QStringLiteral("Mesa2-Corte");
    ConfigStorage().save(AppConfig(values));
    return true;
}

// Shows the window, logs in with the saved user and gives the workspace once its list is loaded;
// nullptr (said on stderr) when it does not come.
HomeScreen *logIn(BrakonCorteZernaApp &root)
{
    LoginScreen *login = shownLogin(root);
    if (login == nullptr) {
        return nullptr;
    }
    QTest::keyClicks(login->findChild<QLineEdit *>(QStringLiteral("passwordField")), QStringLiteral("segredo"));
    login->findChild<QPushButton *>(QStringLiteral("entrarButton"))->click();
    return workspaceWithList(root);
}

// Clicks the process's row and waits until its detail, R01, drawings and send log have loaded;
// false (said on stderr) when they do not come.
bool openProcess(HomeScreen *home, qint64 id)
{
    TabelaPedidos *table = home->lista()->tabela();
    const int row = table->modelo()->linhaDe(QString::number(id));
    if (row < 0) {
        std::fprintf(stderr, "process %lld is not listed\n", static_cast<long long>(id));
        return false;
    }
    table->clicked(table->modelo()->index(row, 1));
    const HomeScreenState *state = home->state();
    if (!waitFor([&] {
            const ProcessoAberto *a = state->processoAberto().get();
            return a && a->processoId() == id && a->detalhe() && !a->carregandoDetalhe() && !a->carregandoR01()
                   && !a->carregandoDesenhos() && !a->carregandoLog();
        })) {
        std::fprintf(stderr, "the detail of %lld did not load\n", static_cast<long long>(id));
        return false;
    }
    return true;
}

// "Listar portas" beside the virtual null-modem, its port known also by a stable by-id name as a
// USB adapter's would be: the list, then the settings dialog with the port picked (not saved).
int portPictures(BrakonCorteZernaApp &root, LoginScreen *login, const QString &out)
{
    const QString byId = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3ZT0-if00-port0");
    QDir().mkpath(QStringLiteral("/dev/serial/by-id"));
    QFile::link(QStringLiteral("../..") + NullModem::port().mid(4), byId);
    login->findChild<QPushButton *>(QStringLiteral("configuracaoButton"))->click();
    ConfigDialog *dialog = nullptr;
    if (!waitFor([&] {
            dialog = root.findChild<ConfigDialog *>();
            return dialog != nullptr && dialog->isVisible();
        })) {
        std::fprintf(stderr, "the settings dialog did not open\n");
        return 1;
    }
    // As at a first start: the proposed port, then the one picked from the list.
    dialog->findChild<QLineEdit *>(QStringLiteral("portaField"))->setText(AppConfig::defaultPortaCom());
    dialog->findChild<QPushButton *>(QStringLiteral("listarPortasButton"))->click();
    QDialog *list = nullptr;
    if (!waitFor([&] {
            list = dialog->findChild<QDialog *>(QStringLiteral("selecionarPortaDialog"));
            return list != nullptr && list->isVisible();
        })) {
        std::fprintf(stderr, "the port list did not open\n");
        return 1;
    }
    bool ok = save(screen(), out + QStringLiteral("/settings-port-list.png"));
    auto *ports = list->findChild<QListWidget *>(QStringLiteral("portasList"));
    for (int i = 0; i < ports->count(); ++i) {
        if (ports->item(i)->data(Qt::UserRole).toString() == NullModem::port()) {
            emit ports->itemClicked(ports->item(i));
        }
    }
    waitFor([&] { return dialog->findChild<QDialog *>(QStringLiteral("selecionarPortaDialog")) == nullptr; });
    ok = save(screen(), out + QStringLiteral("/settings-port-picked.png")) && ok;
    dialog->reject();
    waitFor([&] { return root.findChild<ConfigDialog *>() == nullptr || !dialog->isVisible(); });
    QFile::remove(byId);
    return ok ? 0 : 1;
}

// Logs in to the simulated service, sends process 1005 (20 KB) to table 1 on the virtual
// null-modem held to the pace of 9600 baud, and saves the workspace once the bar is past half.
int sendProgressPicture(const QString &out)
{
    if (!NullModem::active()) {
        std::fprintf(stderr, "--send-progress needs the virtual null-modem\n");
        return 2;
    }
    const NullModem::PacedLine paced(960);
    HttpsJobService service;
    JobServiceSimulator simulator;
    if (!serveFixtures(service, simulator, {.portaCom = NullModem::port(), .baudRate = 9600})) {
        return 1;
    }
    // An earlier run that ended during a send to table 1 (as after kill -9): told after login.
    {
        SendJournal journal;
        if (!journal.abrir()
            || !journal.iniciar(EnvioIniciado{.processoId = 1003,
                                              .mesa = 1,
                                              .porta = NullModem::port(),
                                              .r01Nome = QStringLiteral("P1003.R01"),
                                              .bytesTotal = 1616,
                                              .sha256 = QCryptographicHash::hash("P1003", QCryptographicHash::Sha256),
                                              .utilizador = QStringLiteral("maria.silva@vidrosdocentro.pt"),
                                              .empresa = QStringLiteral("BRK01"),
                                              .servidor = service.url().toString()})) {
            std::fprintf(stderr, "journal: %s\n", qPrintable(journal.motivo()));
            return 1;
        }
    }

    BrakonCorteZernaApp root(nullptr, std::chrono::seconds(5));
    if (LoginScreen *login = shownLogin(root); login == nullptr || portPictures(root, login, out) != 0) {
        return 1;
    }
    HomeScreen *home = logIn(root);
    if (home == nullptr) {
        return 1;
    }
    bool ok = true;
    EnviosPorTerminarDialog *notice = nullptr;
    if (!waitFor([&] {
            notice = home->findChild<EnviosPorTerminarDialog *>();
            return notice != nullptr && notice->isVisible();
        })) {
        std::fprintf(stderr, "the notice of the unfinished send did not show\n");
        return 1;
    }
    ok = save(screen(), out + QStringLiteral("/start-notice.png")) && ok;
    notice->findChild<QPushButton *>(QStringLiteral("entendidoButton"))->click();
    waitFor([&] { return home->findChild<EnviosPorTerminarDialog *>() == nullptr; });
    if (!openProcess(home, 1005)) {
        return 1;
    }
    home->findChild<QPushButton *>(QStringLiteral("enviar_mesa_button"))->click();
    EscolherMesaDialog *choice = nullptr;
    if (!waitFor([&] {
            choice = home->findChild<EscolherMesaDialog *>();
            return choice != nullptr && choice->isVisible();
        })) {
        std::fprintf(stderr, "the table choice did not open\n");
        return 1;
    }
    choice->findChild<QPushButton *>(QStringLiteral("mesa1Button"))->click();
    QProgressBar *bar = home->detalhe()->desenho()->footer()->progresso();
    if (!waitFor([&] { return bar->isVisible() && bar->value() >= 600; }, 30000)) {
        std::fprintf(stderr, "the send to table 1 did not get past half\n");
        return 1;
    }
    ok = save(screen(), out + QStringLiteral("/send-progress.png")) && ok;

    // Closing the window meanwhile asks; the send goes on.
    root.close();
    SairDuranteEnvioDialog *question = nullptr;
    if (!waitFor([&] {
            question = root.findChild<SairDuranteEnvioDialog *>();
            return question != nullptr && question->isVisible();
        })) {
        std::fprintf(stderr, "the quit question did not show\n");
        return 1;
    }
    ok = save(screen(), out + QStringLiteral("/quit-during-send.png")) && ok;
    question->findChild<QPushButton *>(QStringLiteral("continuarEnvioButton"))->click();
    waitFor([&] { return root.findChild<SairDuranteEnvioDialog *>() == nullptr; });

    // "Parar envio": the result says so, with the bytes that reached the port.
    home->findChild<QPushButton *>(QStringLiteral("pararEnvioButton"))->click();
    EnvioResultadoDialog *result = nullptr;
    if (!waitFor(
            [&] {
                result = home->findChild<EnvioResultadoDialog *>();
                return result != nullptr && result->isVisible();
            },
            30000)) {
        std::fprintf(stderr, "the stopped send did not end in a result\n");
        return 1;
    }
    ok = save(screen(), out + QStringLiteral("/send-stopped.png")) && ok;
    result->accept();
    return ok ? 0 : 1;
}

// The workspace with process 1001 open at the shop's common screen sizes (the window as drawn), or,
// with --scaled, at 1280x720 logical pixels under the scale factor the environment sets.
int sizesPictures(const QString &out, bool scaled)
{
    HttpsJobService service;
    JobServiceSimulator simulator;
    if (!serveFixtures(service, simulator, {.portaCom = QStringLiteral("COM3")})) {
        return 1;
    }
    BrakonCorteZernaApp root(nullptr, std::chrono::seconds(5));
    HomeScreen *home = logIn(root);
    if (home == nullptr || !openProcess(home, 1001)) {
        return 1;
    }
    const QList<QSize> sizes =
        scaled ? QList<QSize>{{1280, 720}} : QList<QSize>{{1024, 768}, {1366, 768}, {1920, 1080}};
    bool ok = true;
    for (const QSize &size : sizes) {
        root.resize(size);
        QTest::qWait(800); // the drawing is rendered again for the new size
        const QString name = scaled ? QStringLiteral("workspace-200pct")
                                    : QStringLiteral("workspace-%1x%2").arg(size.width()).arg(size.height());
        ok = save(root.grab(), out + QLatin1Char('/') + name + QStringLiteral(".png")) && ok;
    }
    return ok ? 0 : 1;
}

// The workspace while table 2's queue is paused: the strip says so and the table choice warns.
int queuePausedPictures(const QString &out)
{
    PrivateCupsd cupsd;
    if (!cupsd.start() || !cupsd.addQueue(QStringLiteral("Mesa2-Corte"))
        || !cupsd.run(QStringLiteral("cupsdisable"), {QStringLiteral("Mesa2-Corte")})) {
        std::fprintf(stderr, "cupsd: %s\n", qPrintable(cupsd.errorString()));
        return 1;
    }
    cupsd.makeCurrent();
    HttpsJobService service;
    if (!service.start()) {
        std::fprintf(stderr, "job service: %s\n", qPrintable(service.errorString()));
        return 1;
    }
    HttpsJobService::trustCaInProcess();
    JobServiceSimulator simulator;
    if (!simulator.carregar(QStringLiteral(ZERNA_TEST_DATA "/jobs"))) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(simulator.erro()));
        return 1;
    }
    servirSimulador(service, simulator);
    ConfigStorage().save(AppConfig(AppConfig::Values{
        .servidorSoap = service.url().toString(),
        .utilizador = QStringLiteral("maria.silva@vidrosdocentro.pt"),
        .portaCom = QStringLiteral("COM3"),
        .impressoraMesa2 = QStringLiteral("Mesa2-Corte"),
    }));
    BrakonCorteZernaApp root(nullptr, std::chrono::seconds(5));
    LoginScreen *login = shownLogin(root);
    if (login == nullptr) {
        return 1;
    }
    QTest::keyClicks(login->findChild<QLineEdit *>(QStringLiteral("passwordField")), QStringLiteral("segredo"));
    login->findChild<QPushButton *>(QStringLiteral("entrarButton"))->click();
    HomeScreen *home = workspaceWithList(root);
    if (home == nullptr) {
        return 1;
    }
    HomeScreenState *state = home->state();
    if (!waitFor([&] { return state->estadoFilaMesa2().has_value(); })) {
        std::fprintf(stderr, "the queue's state was not read\n");
        return 1;
    }
    if (!openProcess(home, 1001)) {
        return 1;
    }
    QTest::qWait(300);
    bool ok = save(screen(), out + QStringLiteral("/queue-paused-strip.png"));
    home->findChild<QPushButton *>(QStringLiteral("enviar_mesa_button"))->click();
    EscolherMesaDialog *choice = nullptr;
    if (!waitFor([&] {
            choice = home->findChild<EscolherMesaDialog *>();
            return choice != nullptr && choice->isVisible();
        })) {
        std::fprintf(stderr, "the table choice did not open\n");
        return 1;
    }
    QTest::qWait(300);
    ok = save(screen(), out + QStringLiteral("/queue-paused-choice.png")) && ok;
    choice->findChild<QPushButton *>(QStringLiteral("mesa2Button"))->click();

    // The result says the file is in the queue, waiting; once the queue is resumed, that the table has it.
    QLabel *estado = nullptr;
    const auto estadoMostra = [&](const QString &texto) {
        return waitFor(
            [&] {
                auto *dialogo = home->findChild<EnvioResultadoDialog *>();
                estado = dialogo ? dialogo->findChild<QLabel *>(QStringLiteral("resultadoEstadoTrabalho")) : nullptr;
                return estado != nullptr && dialogo->isVisible() && estado->text() == texto;
            },
            20000);
    };
    if (!estadoMostra(QStringLiteral("À espera na fila"))) {
        std::fprintf(stderr, "the result did not show the job waiting\n");
        return 1;
    }
    QTest::qWait(300);
    ok = save(screen(), out + QStringLiteral("/queue-paused-result.png")) && ok;
    cupsd.run(QStringLiteral("cupsenable"), {QStringLiteral("Mesa2-Corte")});
    if (!estadoMostra(QStringLiteral("Recebido pela mesa"))) {
        std::fprintf(stderr, "the result did not show the job received\n");
        return 1;
    }
    QTest::qWait(300);
    ok = save(screen(), out + QStringLiteral("/queue-resumed-result.png")) && ok;
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder> [--send-progress]\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    // The journal of sends too, in a private folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(settings.path()));
    qputenv("XDG_STATE_HOME", QFile::encodeName(settings.path()));
    if (argc > 2 && QByteArray(argv[2]) == "--send-progress") {
        return sendProgressPicture(out);
    }
    if (argc > 2 && QByteArray(argv[2]) == "--queue-paused") {
        return queuePausedPictures(out);
    }
    if (argc > 2 && (QByteArray(argv[2]) == "--sizes" || QByteArray(argv[2]) == "--scaled")) {
        return sizesPictures(out, QByteArray(argv[2]) == "--scaled");
    }

    HttpsJobService service;
    if (!service.start()) {
        std::fprintf(stderr, "job service: %s\n", qPrintable(service.errorString()));
        return 1;
    }
    HttpsJobService::trustCaInProcess();
    // The service refuses the password, as its Access operation does.
    service.setHandler([](const RecordedRequest &) {
        return ScriptedReply::xml(
            QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                       "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><AccessResponse xmlns=\"")
            + BuildSettings::soapNamespace
            + "\"><AccessResult><Error>Utilizador ou palavra-passe inválidos.</Error></AccessResult>"
              "</AccessResponse></soap:Body></soap:Envelope>");
    });
    ConfigStorage().save(AppConfig(AppConfig::Values{
        .servidorSoap = service.url().toString(),
        .utilizador = QStringLiteral("maria.silva@vidrosdocentro.pt"),
        .portaCom = QStringLiteral("COM3"),
        .impressoraMesa2 = QStringLiteral("Mesa2-Corte"),
    }));

    BrakonCorteZernaApp root(nullptr, std::chrono::seconds(5));
    LoginScreen *login = shownLogin(root);
    if (login == nullptr) {
        return 1;
    }
    bool ok = save(screen(), out + QStringLiteral("/login.png"));

    auto *password = login->findChild<QLineEdit *>(QStringLiteral("passwordField"));
    QTest::keyClicks(password, QStringLiteral("segredo"));
    login->findChild<QPushButton *>(QStringLiteral("entrarButton"))->click();
    if (!waitFor([&] { return login->state()->erro().has_value(); })) {
        std::fprintf(stderr, "the login did not fail as expected\n");
        return 1;
    }
    ok = save(screen(), out + QStringLiteral("/login-failed.png")) && ok;

    login->findChild<QPushButton *>(QStringLiteral("configuracaoButton"))->click();
    ConfigDialog *dialog = nullptr;
    if (!waitFor([&] {
            dialog = root.findChild<ConfigDialog *>();
            return dialog != nullptr && dialog->isVisible();
        })) {
        std::fprintf(stderr, "the settings dialog did not open\n");
        return 1;
    }
    // The screen as the X server holds it: the dialog over the window, as the program draws it.
    ok = save(screen(), out + QStringLiteral("/settings.png")) && ok;
    dialog->reject();
    waitFor([&] { return !dialog->isVisible(); });

    login->findChild<QPushButton *>(QStringLiteral("acercaButton"))->click();
    AcercaDialog *acerca = nullptr;
    if (!waitFor([&] {
            acerca = login->findChild<AcercaDialog *>();
            return acerca != nullptr && acerca->isVisible();
        })) {
        std::fprintf(stderr, "the about dialog did not open\n");
        return 1;
    }
    ok = save(screen(), out + QStringLiteral("/about.png")) && ok;
    acerca->accept();
    waitFor([&] { return login->findChild<AcercaDialog *>() == nullptr; });

    // The workspace, logged in to the simulated service with its fixture processes.
    JobServiceSimulator simulator;
    if (!simulator.carregar(QStringLiteral(ZERNA_TEST_DATA "/jobs"))) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(simulator.erro()));
        return 1;
    }
    servirSimulador(service, simulator);
    login->findChild<QPushButton *>(QStringLiteral("entrarButton"))->click();
    HomeScreen *home = workspaceWithList(root);
    if (home == nullptr) {
        return 1;
    }
    HomeScreenState *state = home->state();
    ok = save(screen(), out + QStringLiteral("/workspace.png")) && ok;

    if (!openProcess(home, 1001)) {
        return 1;
    }
    const QStringList tabs{QStringLiteral("drawing"), QStringLiteral("pieces"), QStringLiteral("r01"),
                           QStringLiteral("send-log")};
    for (int i = 0; i < tabs.size(); ++i) {
        home->detalhe()->tabs()->setCurrentIndex(i);
        ok = save(screen(), out + QStringLiteral("/detail-%1.png").arg(tabs.at(i))) && ok;
    }
    home->detalhe()->tabs()->setCurrentIndex(0);

    // A send to table 2 whose printer does not exist, and whose registration the service refuses.
    simulator.falharPrimeiras(QStringLiteral("REGISTER_LOG"), 1, JobServiceSimulator::Falha::ErroServico);
    home->findChild<QPushButton *>(QStringLiteral("enviar_mesa_button"))->click();
    EscolherMesaDialog *choice = nullptr;
    if (!waitFor([&] {
            choice = home->findChild<EscolherMesaDialog *>();
            return choice != nullptr && choice->isVisible();
        })) {
        std::fprintf(stderr, "the table choice did not open\n");
        return 1;
    }
    ok = save(screen(), out + QStringLiteral("/send-choice.png")) && ok;
    choice->findChild<QPushButton *>(QStringLiteral("mesa2Button"))->click();
    EnvioResultadoDialog *result = nullptr;
    if (!waitFor(
            [&] {
                result = home->findChild<EnvioResultadoDialog *>();
                return result != nullptr && result->isVisible();
            },
            40000)) {
        std::fprintf(stderr, "the send did not end in a result\n");
        return 1;
    }
    ok = save(screen(), out + QStringLiteral("/send-failure.png")) && ok;
    // The same result with "Detalhes" open: what went to the service, and why it was not registered.
    if (auto *detalhes = result->findChild<QToolButton *>(QStringLiteral("detalhesBotao"))) {
        detalhes->click();
        waitFor([&] { return result->findChild<QFrame *>(QStringLiteral("detalhesPainel"))->isVisible(); });
        ok = save(screen(), out + QStringLiteral("/send-failure-details.png")) && ok;
    } else {
        std::fprintf(stderr, "the failed send has no details\n");
        ok = false;
    }
    result->accept();
    waitFor([&] { return home->findChild<EnvioResultadoDialog *>() == nullptr; });

    // The refused registration waits in this workstation's journal: the chip and its view.
    auto *chip = home->findChild<QPushButton *>(QStringLiteral("enviosPorRegistarChip"));
    if (chip == nullptr || !waitFor([&] { return chip->isVisible(); })) {
        std::fprintf(stderr, "the chip of sends to register did not show\n");
        return 1;
    }
    ok = save(screen(), out + QStringLiteral("/journal-chip.png")) && ok;
    chip->click();
    EnviosPostoDialog *envios = nullptr;
    if (!waitFor([&] {
            envios = home->findChild<EnviosPostoDialog *>();
            return envios != nullptr && envios->isVisible();
        })) {
        std::fprintf(stderr, "the journal view did not open\n");
        return 1;
    }
    ok = save(screen(), out + QStringLiteral("/journal-view.png")) && ok;
    envios->accept();
    waitFor([&] { return home->findChild<EnviosPostoDialog *>() == nullptr; });

    // The success dialog as a send to table 2 ends (no real printer here to succeed).
    const AppLocalizations &textos = state->textos();
    auto success = EnvioResultadoDialog::mostrar(
        home,
        EnvioResultadoDialogo{true, textos.sendCompleted(), textos.printerSendSuccess(QStringLiteral("Mesa2-Corte")),
                              std::nullopt, std::nullopt, textos.sendOfProcess(1001, 2)});
    if (!waitFor([&] {
            result = home->findChild<EnvioResultadoDialog *>();
            return result != nullptr && result->isVisible();
        })) {
        return 1;
    }
    ok = save(screen(), out + QStringLiteral("/send-success.png")) && ok;
    result->accept();
    waitFor([&] { return home->findChild<EnvioResultadoDialog *>() == nullptr; });

    home->findChild<QPushButton *>(QStringLiteral("historicoButton"))->click();
    HistoricoDialog *history = nullptr;
    if (!waitFor(
            [&] {
                history = home->findChild<HistoricoDialog *>();
                return history != nullptr && history->isVisible();
            },
            20000)) {
        std::fprintf(stderr, "the history did not open\n");
        return 1;
    }
    ok = save(screen(), out + QStringLiteral("/history.png")) && ok;
    // The other table's history, a click away.
    history->findChild<QPushButton *>(QStringLiteral("historicoMesa1Button"))->click();
    if (!waitFor([&] { return history->mesa() == 1 && !history->carregando(); }, 20000)) {
        std::fprintf(stderr, "the history of table 1 did not load\n");
        return 1;
    }
    ok = save(screen(), out + QStringLiteral("/history-table1.png")) && ok;
    history->accept();
    waitFor([&] { return home->findChild<HistoricoDialog *>() == nullptr; });

    // Narrow window: list above detail.
    home->snackBar()->clearAll();
    root.resize(900, 720);
    QTest::qWait(300);
    ok = save(root.grab(), out + QStringLiteral("/workspace-narrow.png")) && ok;
    return ok ? 0 : 1;
}
