// The application hosted as the host program hosts it (its root view in a top-level window, the
// session signals wired to the library's session-end entry), logged in and sending process 1005
// to table 1 when it prints "a enviar". The test then signals or kills it.
//   session_end_probe <service url> <session> <serial port>
#include "main.h"

#include "session_signals.h"
#include "widgets/home/home_screen.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: session_end_probe <service url> <session> <serial port>\n");
        return 2;
    }
    SessionSignals sessionSignals;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    QWidget *view = zerna_create_root_view(&window);
    layout->addWidget(view);
    QObject::connect(&sessionSignals, &SessionSignals::received, &app, [&sessionSignals, view](int signalNumber) {
        sessionSignals.release();
        zerna_end_session(view, signalNumber);
    });
    window.resize(1280, 720);
    window.show();

    auto *root = qobject_cast<BrakonCorteZernaApp *>(view);
    root->onLogin(AppConfig(AppConfig::Values{.servidorSoap = args.at(1),
                                              .sessao = args.at(2),
                                              .empresa = QStringLiteral("BRK01"),
                                              .utilizador = QStringLiteral("operador@brakon.pt"),
                                              .portaCom = args.at(3),
                                              .baudRate = 115200}));
    auto *home = qobject_cast<HomeScreen *>(root->home());
    HomeScreenState *state = home->state();
    if (!QTest::qWaitFor([state] { return !state->processos().isEmpty(); }, 20000)) {
        return 3;
    }
    std::optional<ProcessoCorte> linha;
    for (const ProcessoCorte &p : state->processos()) {
        if (p.processoId() == 1005) {
            linha = p;
        }
    }
    if (!linha) {
        return 4;
    }
    state->_carregarDetalhe(*linha);
    if (!QTest::qWaitFor([state] { return state->podeEnviar() && !state->processoAberto()->carregandoLog(); }, 20000)) {
        return 5;
    }
    state->setEscolherMesa([](qint64, AppConfig) -> QCoro::Task<std::optional<int>> { co_return 1; });
    state->_enviarMesa();
    if (!QTest::qWaitFor([state] { return state->progressoEnvio() && state->progressoEnvio()->onLine > 0; }, 20000)) {
        return 6;
    }
    std::printf("a enviar\n");
    std::fflush(stdout);
    const int code = app.exec();
    std::printf("fim\n");
    return code;
}
