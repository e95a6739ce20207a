// The demo's helper, run inside the demo's private folders:
//   zerna-demo-drive settings <service url> <serial port> <printer>
//       writes the settings a first start would otherwise ask for;
//   zerna-demo-drive headless <out folder> <password> <mesa1 folder> <mesa2 folder> <user>
//       builds the app through the same entry the host program calls, logs in, sends one
//       process to each table, checks what each table received and that both sends were
//       registered, and saves a picture of the screen after each step;
//   zerna-demo-drive shot <file.png>
//       saves a picture of the whole X screen.
#include "main.h"

#include "models/app_config.h"
#include "services/workstation/config_storage.h"
#include "widgets/home/home_screen.h"
#include "widgets/login_screen.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Tests the condition before the clock, so one that already holds succeeds at once and the last
// pause is followed by one more test. With a limit of 50 ms the tests fall at about 0, 20, 40 and
// 60 ms, and the one at 60 decides.
bool esperar(const std::function<bool()> &condicao, int limiteMs)
{
    QElapsedTimer relogio;
    relogio.start();
    while (!condicao()) {
        if (relogio.elapsed() > limiteMs) {
            return false;
        }
        // qWait keeps the event loop running. A plain sleep would hold back the replies, timers
        // and repaints that the conditions wait for.
        QTest::qWait(20);
    }
    return true;
}

// The fixed result 1 lets a caller return it directly as the exit code. Steps that carry on after
// a failure drop it and count the failure themselves.
int falhar(const QString &porque)
{
    std::fprintf(stderr, "zerna-demo-drive: %s\n", qPrintable(porque));
    return 1;
}

// Numbers the pictures of one run. It is passed on by reference because a copy would count on its
// own and reuse numbers, overwriting earlier pictures.
class Fotografo {
public:
    explicit Fotografo(QString pasta)
        : _pasta(std::move(pasta))
    {
        QDir().mkpath(_pasta);
    }
    bool operator()(const QString &nome)
    {
        QTest::qWait(300); // the last frame reaches the X server
        // The number is padded to two digits so that names sort in the order of the steps: the
        // second picture, "lista", becomes "02-lista.png". The count goes up even when saving
        // fails.
        const QString caminho =
            QDir(_pasta).filePath(QStringLiteral("%1-%2.png").arg(++_n, 2, 10, QLatin1Char('0')).arg(nome));
        // Window 0 stands for the whole screen, so whatever else is on the display is in the
        // picture too.
        if (!QGuiApplication::primaryScreen()->grabWindow(0).save(caminho)) {
            return false;
        }
        std::printf("ecrã: %s\n", qPrintable(caminho));
        // Flushed at once, so these lines keep their place among the unbuffered error messages
        // when the output goes to a file or pipe.
        std::fflush(stdout);
        return true;
    }

private:
    QString _pasta;
    int _n = 0;
};

// The visible widget of that name and type under `raiz`, if any.
template <typename W> W *visivel(QWidget *raiz, const QString &nome)
{
    // Several widgets can share a name, for instance a closed dialog not yet deleted beside a new
    // one, so hidden ones are passed over instead of taking the first match.
    const QList<W *> todos = raiz->findChildren<W *>(nome);
    for (W *w : todos) {
        if (w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

// Brings forward the detail tab holding the widget of that name.
void mostrarSeparador(QWidget *raiz, const QString &nome)
{
    auto *tabs = raiz->findChild<QTabWidget *>(QStringLiteral("detalheTabs"));
    auto *alvo = raiz->findChild<QWidget *>(nome);
    // Nothing is reported here; a caller that needs the widget finds out when its own lookup for a
    // visible one fails.
    if (tabs == nullptr || alvo == nullptr) {
        return;
    }
    for (int i = 0; i < tabs->count(); ++i) {
        // The target may be the page itself or lie inside it. Both tests are needed because a
        // widget does not count as its own ancestor.
        if (tabs->widget(i) == alvo || tabs->widget(i)->isAncestorOf(alvo)) {
            tabs->setCurrentIndex(i);
        }
    }
}

// A missing folder gives an empty list. percorrer() calls this before and after a send and takes
// the difference as the file received.
QStringList ficheiros(const QString &pasta)
{
    return QDir(pasta).entryList({QStringLiteral("*.R01")}, QDir::Files, QDir::Name);
}

int escreverDefinicoes(const QStringList &a)
{
    // Five entries are the program, the mode and three values, which is why the values start at
    // index 2. The other modes count in the same way.
    if (a.size() != 5) {
        return falhar(QStringLiteral("uso: settings <url do serviço> <porta série> <impressora>"));
    }
    AppConfig::Values v;
    v.servidorSoap = a.at(2);
    v.portaCom = a.at(3);
    v.impressoraMesa2 = a.at(4);
    // Saving reports failure by throwing; caught here, it becomes a message and exit code 1
    // instead of ending the program abruptly.
    try {
        ConfigStorage().save(AppConfig(v));
    } catch (const std::exception &e) {
        return falhar(QString::fromUtf8(e.what()));
    }
    return 0;
}

// One process of that table with a valid R01, selected and loaded; nothing when none is.
std::optional<ProcessoCorte> escolherProcesso(HomeScreenState *state, int mesa)
{
    // Kept as a list of its own because the wait below runs the event loop, where the state's list
    // may be refreshed. Only rows that pass the current filter are candidates, so the caller sets
    // the filter first.
    const QList<ProcessoCorte> candidatos = state->pedidosFiltrados();
    for (const ProcessoCorte &p : candidatos) {
        if (p.mesaId() != mesa) {
            continue;
        }
        (void)state->_carregarDetalhe(p);
        // The wait also ends when the R01 failed or is absent. Without these two outcomes each
        // unusable process would cost the full 30 seconds before the next one is tried.
        const bool carregado = esperar(
            [&] {
                const ProcessoAberto *a = state->processoAberto().get();
                return !a->carregandoDetalhe() && !a->carregandoR01() && a->detalhe().has_value()
                       && (state->podeEnviar() || a->erroR01().has_value() || !a->detalhe()->r01Conteudo());
            },
            30000);
        // The process returned stays open in the state, and the callers go on to read its content,
        // send it and look up its log there.
        if (carregado && state->podeEnviar()) {
            return p;
        }
    }
    return std::nullopt;
}

// A send can succeed and still carry a warning, meaning it was not registered; percorrer() counts
// that as a failure as well.
struct Resultado {
    bool sucesso = false;
    bool aviso = false;
};

// Presses the send button, picks the table in the dialog and closes the result dialog, as an
// operator would; the outcome the result dialog showed, or nothing when a step did not come.
std::optional<Resultado> enviarPelaInterface(QWidget *root, QWidget *home, int mesa, Fotografo &foto,
                                             const QString &etiqueta)
{
    // The send button sits under the drawing.
    mostrarSeparador(home, QStringLiteral("painelDesenho"));
    // Gives the tab change time to be laid out, since the lookup that follows accepts only a
    // visible button.
    QTest::qWait(50);
    auto *enviar = visivel<QPushButton>(root, QStringLiteral("enviar_mesa_button"));
    if (enviar == nullptr || !esperar([&] { return enviar->isEnabled(); }, 10000)) {
        falhar(QStringLiteral("o botão enviar_mesa_button não está disponível"));
        return std::nullopt;
    }
    enviar->click();
    QWidget *escolha = nullptr;
    // The lookup is repeated inside the condition and its result kept in escolha, because the
    // dialog does not exist yet when the click returns.
    if (!esperar([&] { return (escolha = visivel<QWidget>(root, QStringLiteral("escolherMesaDialog"))) != nullptr; },
                 10000)) {
        falhar(QStringLiteral("a escolha da mesa não abriu"));
        return std::nullopt;
    }
    foto(etiqueta + QStringLiteral("-escolha"));
    escolha->findChild<QPushButton *>(QStringLiteral("mesa%1Button").arg(mesa))->click();
    QWidget *resultado = nullptr;
    // Allowed far longer than the other steps because the transfer itself runs during this wait,
    // and a paced serial line can make it slow.
    if (!esperar(
            [&] { return (resultado = visivel<QWidget>(root, QStringLiteral("envioResultadoDialog"))) != nullptr; },
            60000)) {
        falhar(QStringLiteral("o envio para a mesa %1 não terminou").arg(mesa));
        return std::nullopt;
    }
    foto(etiqueta + QStringLiteral("-resultado"));
    Resultado r;
    // The outcome is read from which named widgets the dialog contains, not from its wording, so a
    // changed text does not affect it.
    r.sucesso = resultado->findChild<QWidget *>(QStringLiteral("iconeSucesso")) != nullptr;
    r.aviso = resultado->findChild<QWidget *>(QStringLiteral("resultadoAviso")) != nullptr;
    auto *titulo = resultado->findChild<QLabel *>(QStringLiteral("resultadoTitulo"));
    auto *mensagem = resultado->findChild<QLabel *>(QStringLiteral("resultadoMensagem"));
    std::printf("mesa %d: %s — %s%s\n", mesa, titulo ? qPrintable(titulo->text()) : "",
                mensagem ? qPrintable(mensagem->text()) : "", r.aviso ? " (com aviso: não registado)" : "");
    // Pressed only after everything has been read from the dialog, which may be gone afterwards.
    // Closing it also keeps the next send from taking this result for its own.
    resultado->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
    return r;
}

// Waits until the selected process's send log shows an entry of that result for that table.
bool registoMostra(HomeScreenState *state, qint64 processoId, int mesa, const QString &resultado)
{
    // If another process has been opened meanwhile, its log says nothing about this send, so the
    // answer is no without waiting.
    if (!state->processoAberto() || state->processoAberto()->processoId() != processoId) {
        return false;
    }
    (void)state->processoAberto()->_carregarLogOpcional();
    // The reload was started without waiting for it; each poll takes the current log until the
    // entry turns up or 20 seconds pass.
    return esperar(
        [&] {
            const QList<ProcessoLog> logs = state->processoAberto()->logs();
            return std::any_of(logs.begin(), logs.end(), [&](const ProcessoLog &l) {
                return l.resultado() == resultado && l.observacaoBruta().contains(QStringLiteral("Mesa=%1").arg(mesa));
            });
        },
        20000);
}

// Failures up to the loaded process list end the run at once, since nothing later could work. From
// the filters on they are counted in falhas and the run goes on, so one run reports as many
// problems as it can; any count above zero gives exit code 1.
int percorrer(const QStringList &a)
{
    if (a.size() != 7) {
        return falhar(QStringLiteral(
            "uso: headless <pasta dos ecrãs> <palavra-passe> <pasta mesa 1> <pasta mesa 2> <utilizador>"));
    }
    Fotografo foto(a.at(2));
    const QString password = a.at(3);
    const QStringList pastasMesa{a.at(4), a.at(5)};

    // Lives on the stack and owns the application's view, so the whole interface is torn down when
    // this function returns, whichever return is taken.
    QWidget janela;
    janela.setWindowTitle(QStringLiteral("Zerna"));
    janela.resize(1280, 720);
    janela.move(0, 0);
    auto *layout = new QVBoxLayout(&janela);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *vista = zerna_create_root_view(&janela);
    auto *root = qobject_cast<BrakonCorteZernaApp *>(vista);
    if (root == nullptr) {
        return falhar(QStringLiteral("a aplicação não fez a sua vista"));
    }
    layout->addWidget(vista);
    janela.show();

    auto *login = qobject_cast<LoginScreen *>(root->home());
    // Typing starts only after the login screen has finished loading, so what it loads cannot
    // replace text entered here.
    if (login == nullptr || !esperar([&] { return !login->state()->carregando(); }, 15000)) {
        return falhar(QStringLiteral("o ecrã de entrada não terminou de carregar"));
    }
    auto *campo = login->findChild<QLineEdit *>(QStringLiteral("passwordField"));
    auto *entrar = login->findChild<QPushButton *>(QStringLiteral("entrarButton"));
    if (campo == nullptr || entrar == nullptr) {
        return falhar(QStringLiteral("o ecrã de entrada não tem passwordField/entrarButton"));
    }
    // The user name is typed when the screen has none to show.
    auto *utilizador = login->findChild<QLineEdit *>(QStringLiteral("utilizadorField"));
    // Typed only into an empty field, because key clicks would add to a name already shown there.
    if (utilizador != nullptr && utilizador->text().isEmpty()) {
        QTest::keyClicks(utilizador, a.at(6));
    }
    QTest::keyClicks(campo, password);
    foto(QStringLiteral("entrada"));
    entrar->click();

    HomeScreen *home = nullptr;
    // home() is read again at each poll because the login screen gives way to the workspace. The
    // login pointers above must not be used from here on.
    if (!esperar([&] { return (home = qobject_cast<HomeScreen *>(root->home())) != nullptr; }, 30000)) {
        return falhar(QStringLiteral("a entrada não chegou à área de trabalho"));
    }
    HomeScreenState *state = home->state();
    if (!esperar([&] { return !state->carregandoPendentes() && !state->processos().isEmpty(); }, 30000)) {
        return falhar(QStringLiteral("a lista de processos não chegou"));
    }
    foto(QStringLiteral("lista"));

    int falhas = 0;
    // Every status filter of the top bar finds rows: the demo data uses the service's own words.
    for (const QString &estado : {QStringLiteral("Em corte"), QStringLiteral("Concluídos"), QStringLiteral("Erro")}) {
        state->setFiltroEstado(estado);
        // Lets the table redraw for the new filter before a picture is taken.
        QTest::qWait(50);
        const qsizetype linhas = state->pedidosFiltrados().size();
        std::printf("filtro \"%s\": %lld processos\n", qPrintable(estado), static_cast<long long>(linhas));
        if (estado == QLatin1String("Em corte")) {
            foto(QStringLiteral("filtro-em-corte"));
        }
        if (linhas == 0) {
            ++falhas;
            falhar(QStringLiteral("o filtro \"%1\" não mostra nenhum processo").arg(estado));
        }
    }
    // Needed before the sends: escolherProcesso() picks from the filtered rows, and the loop above
    // left the filter on "Erro".
    state->setFiltroEstado(QStringLiteral("Pendentes"));
    // On a line paced at its baud rate the send shows its progress while it runs.
    const bool linhaCompassada = qEnvironmentVariableIntValue("ZERNA_DEMO_PACED") == 1;
    for (const int mesa : {1, 2}) {
        const std::optional<ProcessoCorte> processo = escolherProcesso(state, mesa);
        if (!processo) {
            ++falhas;
            falhar(QStringLiteral("nenhum processo da mesa %1 com um R01 válido").arg(mesa));
            continue;
        }
        // Taken before the send as the reference for what the table must receive, encoded as UTF-8
        // so that it can be compared byte by byte.
        const QByteArray r01 = state->processoAberto()->detalhe()->r01Conteudo().value_or(QString()).toUtf8();
        mostrarSeparador(home, QStringLiteral("r01Tab"));
        foto(QStringLiteral("mesa%1-processo-%2-r01").arg(mesa).arg(processo->processoId()));

        const QString pasta = pastasMesa.at(mesa - 1);
        // Listed before the send, so files already in the folder are not mistaken for the one
        // about to arrive.
        const QStringList antes = ficheiros(pasta);
        int progressos = 0;
        // Counts only signals that come with a progress value; one emitted when the progress is
        // cleared adds nothing.
        const QMetaObject::Connection contar = QObject::connect(state, &HomeScreenState::sendProgressChanged, state,
                                                                [&] { progressos += state->progressoEnvio() ? 1 : 0; });
        const std::optional<Resultado> r =
            enviarPelaInterface(root, home, mesa, foto, QStringLiteral("mesa%1").arg(mesa));
        // The lambda refers to progressos, which ends with this turn of the loop, so a connection
        // left in place would write to a variable that no longer exists.
        QObject::disconnect(contar);
        if (mesa == 1) {
            std::printf("mesa 1: %d relatórios de progresso durante o envio\n", progressos);
            // The minimum applies only to a paced line; on an unpaced one the send may be over
            // before three reports are made.
            if (linhaCompassada && progressos < 3) {
                ++falhas;
                falhar(QStringLiteral("o envio para a mesa 1 mostrou %1 relatórios de progresso (esperados 3 ou mais)")
                           .arg(progressos));
            }
        }
        if (!r) {
            ++falhas;
            continue;
        }
        const bool sucesso = r->sucesso, aviso = r->aviso;
        if (!sucesso || aviso) {
            ++falhas;
            continue;
        }
        QString novo;
        // The result is not used because novo tells the same: it stays empty when no new file
        // appeared in time.
        esperar(
            [&] {
                const QStringList agora = ficheiros(pasta);
                for (const QString &f : agora) {
                    if (!antes.contains(f)) {
                        novo = f;
                    }
                }
                return !novo.isEmpty();
            },
            20000);
        QFile recebido(QDir(pasta).filePath(novo));
        // The empty name is tested first, since the path built from it would be the folder itself.
        if (novo.isEmpty() || !recebido.open(QIODevice::ReadOnly)) {
            ++falhas;
            falhar(QStringLiteral("a mesa %1 não recebeu nada em %2").arg(mesa).arg(pasta));
            continue;
        }
        const QByteArray bytes = recebido.readAll();
        if (bytes != r01) {
            ++falhas;
            falhar(QStringLiteral("a mesa %1 recebeu %2 bytes diferentes dos %3 do R01")
                       .arg(mesa)
                       .arg(bytes.size())
                       .arg(r01.size()));
            continue;
        }
        std::printf("mesa %d: %s igual ao R01, byte a byte (%lld bytes)\n", mesa, qPrintable(recebido.fileName()),
                    static_cast<long long>(bytes.size()));
        // The registered entry, as the send log shows it.
        const bool registado = registoMostra(state, processo->processoId(), mesa, QStringLiteral("SUCESSO"));
        mostrarSeparador(home, QStringLiteral("historicoTab"));
        foto(QStringLiteral("mesa%1-registo").arg(mesa));
        if (!registado) {
            ++falhas;
            falhar(QStringLiteral("o registo de envios do processo %1 não mostra o envio").arg(processo->processoId()));
        }
    }
    // For the end-to-end test: table 1's port disappears; the send must fail, say so and be
    // registered as an error.
    if (falhas == 0 && qEnvironmentVariableIntValue("ZERNA_DEMO_BREAK_PORT") == 1) {
        const std::optional<ProcessoCorte> processo = escolherProcesso(state, 1);
        const QString porta = qEnvironmentVariable("ZERNA_SERIAL_PORT");
        // The order matters: without a process to send, the port is left in place. An unset
        // variable gives an empty path, which cannot be removed and so counts as a failure.
        if (!processo || !QFile::remove(porta)) {
            ++falhas;
            falhar(QStringLiteral("não foi possível retirar a porta %1").arg(porta));
        } else {
            const std::optional<Resultado> r =
                enviarPelaInterface(root, home, 1, foto, QStringLiteral("mesa1-sem-porta"));
            // Here a success is the failure: with its port gone, the send must end in an error
            // dialog, and the log must then hold an ERRO entry for table 1.
            if (!r || r->sucesso) {
                ++falhas;
                falhar(QStringLiteral("o envio sem porta não mostrou a falha"));
            } else if (!registoMostra(state, processo->processoId(), 1, QStringLiteral("ERRO"))) {
                ++falhas;
                falhar(QStringLiteral("o registo de envios não mostra o ERRO do envio sem porta"));
            } else {
                std::printf("mesa 1 sem porta: falha mostrada e registada como ERRO\n");
            }
            mostrarSeparador(home, QStringLiteral("historicoTab"));
            foto(QStringLiteral("mesa1-sem-porta-registo"));
        }
    }
    std::fflush(stdout);
    return falhas == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Writing the settings needs no display.
    const bool definicoes = argc > 1 && qstrcmp(argv[1], "settings") == 0;
    // The mode is read from argv because the kind of application object must be chosen before Qt's
    // own argument list exists. A QApplication would stop the program where no display can be
    // reached.
    std::unique_ptr<QCoreApplication> app =
        definicoes ? std::make_unique<QCoreApplication>(argc, argv) : std::make_unique<QApplication>(argc, argv);
    // Qt derives per-application settings and data paths from these two names, so they are set
    // before any mode runs; changing them would point such paths elsewhere.
    QCoreApplication::setOrganizationName(QStringLiteral("Brakon"));
    QCoreApplication::setApplicationName(QStringLiteral("Zerna"));
    const QStringList a = QCoreApplication::arguments();
    if (definicoes) {
        return escreverDefinicoes(a);
    }
    // value(1) gives an empty string when no mode was passed, so the call falls through to the
    // usage message instead of reading past the list.
    if (a.value(1) == QLatin1String("headless")) {
        return percorrer(a);
    }
    // A picture of the whole X screen, whoever drew it (the real host program).
    if (a.value(1) == QLatin1String("shot") && a.size() == 3) {
        if (!QGuiApplication::primaryScreen()->grabWindow(0).save(a.at(2))) {
            return falhar(QStringLiteral("não foi possível escrever %1").arg(a.at(2)));
        }
        std::printf("ecrã: %s\n", qPrintable(a.at(2)));
        return 0;
    }
    // A shot call with the wrong number of arguments ends here too.
    return falhar(QStringLiteral("uso: zerna-demo-drive settings|headless ..."));
}
