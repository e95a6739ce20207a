#include "screens/home/envio_mesa.h"

#include "l10n/app_localizations.h"
#include "models/glass_send_log_entry.h"
#include "screens/home/home_screen_state_p.h"
#include "services/await_at_most.h"
#include "services/background_send_runner.h"
#include "services/glass_send_log_formatter.h"
#include "services/send_journal.h"
#include "services/send_outbox.h"
#include "services/soap_mob_client.h"

#include <QCryptographicHash>

#include <cmath>

namespace {

QString tempoRegistoExcedido() { return QStringLiteral("Tempo limite excedido ao registar o envio."); }
QString journalTerminou() { return QStringLiteral("O registo local de envios terminou."); }

// The task's error as the operator reads it, or nothing; never raises.
QCoro::Task<std::optional<QString>> erroDe(QCoro::Task<> tarefa)
{
    std::optional<QString> erro;
    try {
        co_await std::move(tarefa);
    } catch (...) {
        erro = HomeEstado::textoDoErro(std::current_exception());
    }
    co_return erro;
}

// What either table's send gives registration and the result dialog.
ResultadoEnvioMesa resultadoDoEnvio(bool sucesso, const QString &detalheTecnico, const GlassSendLogEntry &entrada,
                                    const QString &mensagemSucesso, const QString &mensagemFalha, qint64 bytesEnviados,
                                    qint64 bytesTotal)
{
    return ResultadoEnvioMesa{.sucesso = sucesso,
                              .resultado = entrada.resultado(),
                              .porta = entrada.porta(),
                              .observacao = entrada.observacao(),
                              .mensagemSucesso = mensagemSucesso,
                              .mensagemFalha = mensagemFalha,
                              .detalheTecnico = detalheTecnico,
                              .bytesEnviados = bytesEnviados,
                              .bytesTotal = bytesTotal};
}

} // namespace

EnvioMesa::EnvioMesa(Parametros parametros, QObject *parent)
    : QObject(parent)
    , p_(std::move(parametros))
    , chave_(chaveDe(p_.processo.processoId(), p_.mesa, p_.detalhe))
{
}

EnvioMesa::~EnvioMesa() = default;

QString EnvioMesa::chaveDe(qint64 processoId, int mesa, const ProcessoDetalhe &detalhe)
{
    return QString::number(processoId) + QLatin1Char('|') + QString::number(mesa)
           + QLatin1Char('|')
           // The identity names a missing R01 as the catalogue does; it is fixed, whatever the language.
           + detalhe.r01Nome().value_or(QStringLiteral("R01 não disponível")) + QLatin1Char('|')
           + QString::number(detalhe.r01Conteudo().value_or(QString()).size());
}

std::chrono::milliseconds EnvioMesa::limiteEnvioSerial(const AppConfig &config, const QString &r01Conteudo,
                                                       std::chrono::milliseconds margem)
{
    if (config.baudRate() <= 0)
        return margem;
    // Each character goes out as one byte, framed by a start bit, the data bits, the parity bit
    // when there is one, and the stop bits.
    const qint64 paridade = config.paridade() == QLatin1String("None") ? 0 : 1;
    const qint64 bitsPorByte =
        1 + std::max<qint64>(config.dataBits(), 0) + paridade + std::max<qint64>(config.stopBits(), 0);
    const double segundos = double(r01Conteudo.size()) * double(bitsPorByte) / double(config.baudRate());
    return margem + std::chrono::milliseconds(qint64(std::ceil(segundos * 1000.0)));
}

bool EnvioMesa::podeParar() const { return p_.mesa == 1 && aEscrever_ && !parado_; }

void EnvioMesa::parar()
{
    if (!podeParar())
        return;
    parado_ = true;
    qCDebug(lcWorkspace).noquote()
        << QStringLiteral("Envio COM do processo %1: parado pelo operador.").arg(p_.processo.processoId());
    paragem_.request_stop();
    emit faseAlterada();
}

void EnvioMesa::_mudarFase(Fase fase)
{
    fase_ = fase;
    emit faseAlterada();
}

QCoro::Task<> EnvioMesa::run()
{
    // The row is on disk before the first byte goes out.
    const std::optional<qint64> idJournal = _anotarInicioEnvio();
    const QPointer<SendOutbox> outbox = p_.outbox;
    QCoro::Task<ResultadoEnvioMesa> envio = p_.mesa == 1 ? _enviarMesaCom() : _enviarMesaImpressora();
    ResultadoEnvioMesa resultado = co_await std::move(envio);
    if (idJournal && outbox && outbox->journal()) {
        outbox->journal()->concluir(*idJournal, resultado.bytesEnviados, resultado.resultado, resultado.observacao);
        // A journal that failed meanwhile keeps nothing: the send is then registered as before.
        resultado.noJournal = outbox->journal()->disponivel();
    }
    resultado_ = resultado;
    _mudarFase(Fase::ARegistar);
    // Registered whatever became of the workspace: the send happened.
    QCoro::Task<std::optional<QString>> registo =
        resultado.noJournal
            ? _registarPeloJournal(outbox, *idJournal, p_.limiteRegisto)
            : registar(p_.config, p_.clientTimeout, p_.limiteRegisto, p_.mesa, p_.processo.processoId(), resultado);
    erroRegisto_ = co_await std::move(registo);
    _mudarFase(Fase::Terminado);
}

QCoro::Task<ResultadoEnvioMesa> EnvioMesa::_enviarMesaCom()
{
    const AppConfig &config = p_.config;
    const QString porta = config.portaCom().trimmed();
    const QString r01 = p_.detalhe.r01Conteudo().value_or(QString());
    const QString r01Nome = p_.detalhe.r01Nome().value_or(p_.textos->r01NotAvailable());
    const QString mensagemSucesso = p_.textos->serialSendSuccess(porta);
    const QString mensagemFalha = p_.textos->serialSendFailed();
    const std::chrono::milliseconds limite = limiteEnvioSerial(config, r01, p_.limiteEnvio);
    qCDebug(lcWorkspace).noquote() << QStringLiteral("Envio COM do processo %1: limite de %2 ms.")
                                          .arg(p_.processo.processoId())
                                          .arg(limite.count());
    auto medidor = std::make_shared<SendProgressMeter>();
    medidor_ = medidor;
    progresso_ = medidor->add(0, r01.size(), std::chrono::steady_clock::now());
    aEscrever_ = true;
    emit progressoAlterado();
    emit faseAlterada();
    const QPointer<EnvioMesa> self(this);
    auto ouvir = [self, medidor](SerialSendProgress passo) {
        if (!self || self->medidor_ != medidor)
            return;
        self->progresso_ = medidor->add(passo.onLine(), passo.total, std::chrono::steady_clock::now());
        emit self->progressoAlterado();
    };
    QCoro::Task<GlassSerialSendResult> tarefa =
        enviarSerialEmSegundoPlano(config, r01, limite, std::move(ouvir), paragem_.get_token());
    GlassSerialSendResult envio = co_await std::move(tarefa);
    if (parado_ && !envio.success)
        envio.message = p_.textos->sendStoppedByOperator();
    medidor_.reset();
    progresso_.reset();
    aEscrever_ = false;
    emit progressoAlterado();
    const GlassSendLogEntry entrada =
        buildGlassSendLogEntries(r01Nome, porta, p_.processo.processoId(), envio).constFirst();
    co_return resultadoDoEnvio(envio.success, envio.message, entrada, mensagemSucesso, mensagemFalha, envio.sentBytes,
                               r01.size());
}

QCoro::Task<ResultadoEnvioMesa> EnvioMesa::_enviarMesaImpressora()
{
    QString impressora = p_.config.impressoraMesa2().trimmed();
    if (impressora.isEmpty())
        impressora = p_.textos->notConfigured();
    const QString r01 = p_.detalhe.r01Conteudo().value_or(QString());
    const QString r01Nome = p_.detalhe.r01Nome().value_or(p_.textos->r01NotAvailable());
    const QString mensagemSucesso = p_.textos->printerSendSuccess(impressora);
    const QString mensagemFalha = p_.textos->printerSendFailed();
    QCoro::Task<GlassPrinterSendResult> tarefa = enviarImpressoraEmSegundoPlano(p_.config, r01, p_.limiteEnvio);
    const GlassPrinterSendResult envio = co_await std::move(tarefa);
    const GlassSendLogEntry entrada =
        buildGlassPrinterSendLogEntries(r01Nome, impressora, p_.processo.processoId(), envio).constFirst();
    co_return resultadoDoEnvio(envio.success, envio.message, entrada, mensagemSucesso, mensagemFalha, envio.sentBytes,
                               r01.size());
}

QCoro::Task<std::optional<QString>> EnvioMesa::registar(AppConfig config, std::chrono::milliseconds timeout,
                                                        std::chrono::milliseconds limite, int mesa, qint64 processoId,
                                                        ResultadoEnvioMesa resultado)
{
    QCoro::Task<> pedido =
        SoapMobClient(config, timeout)
            .registrarLog(mesa, resultado.observacao, resultado.porta, processoId, resultado.resultado);
    QCoro::Task<std::optional<std::optional<QString>>> limitado = awaitAtMost(erroDe(std::move(pedido)), limite);
    const std::optional<std::optional<QString>> erro = co_await std::move(limitado);
    co_return erro.value_or(tempoRegistoExcedido());
}

std::optional<qint64> EnvioMesa::_anotarInicioEnvio()
{
    SendOutbox *outbox = p_.outbox;
    SendJournal *journal = outbox ? outbox->journal() : nullptr;
    if (!journal || !journal->disponivel())
        return std::nullopt;
    const QString r01 = p_.detalhe.r01Conteudo().value_or(QString());
    QString porta = p_.mesa == 1 ? p_.config.portaCom().trimmed() : p_.config.impressoraMesa2().trimmed();
    if (p_.mesa == 2 && porta.isEmpty())
        porta = p_.textos->notConfigured();
    const std::optional<qint64> id = journal->iniciar(EnvioIniciado{
        .processoId = p_.processo.processoId(),
        .mesa = p_.mesa,
        .porta = porta,
        .r01Nome = p_.detalhe.r01Nome().value_or(p_.textos->r01NotAvailable()),
        .bytesTotal = r01.size(),
        // One byte per character, as both tables put them on the wire.
        .sha256 = QCryptographicHash::hash(r01.toLatin1(), QCryptographicHash::Sha256),
        .utilizador = p_.config.utilizador(),
        .empresa = p_.config.empresa(),
        .servidor = p_.config.servidorSoap(),
    });
    if (id)
        outbox->prepararContagem(*id); // beside the dispatch, not awaited
    return id;
}

QCoro::Task<std::optional<QString>> EnvioMesa::_registarPeloJournal(QPointer<SendOutbox> outbox, qint64 id,
                                                                    std::chrono::milliseconds limite)
{
    if (!outbox || !outbox->journal())
        co_return journalTerminou();
    // The registration goes on past this wait; the outbox keeps its outcome.
    QCoro::Task<std::optional<std::optional<QString>>> limitado = awaitAtMost(outbox->registarEnvio(id), limite);
    const std::optional<std::optional<QString>> erro = co_await std::move(limitado);
    co_return erro.value_or(tempoRegistoExcedido());
}
