// Table 2's print queue as the workspace sees it: read on a worker, never on the UI thread.
#include "screens/home/home_screen_state.h"

#include "l10n/app_localizations.h"
#include "screens/home/home_screen_state_p.h"
#include "services/tables/background_send_runner.h"

namespace {

QString nomeSituacao(EstadoFila::Situacao situacao)
{
    switch (situacao) {
    case EstadoFila::Situacao::Desconhecida:
        return QStringLiteral("desconhecida");
    case EstadoFila::Situacao::Inexistente:
        return QStringLiteral("inexistente");
    case EstadoFila::Situacao::Pronta:
        return QStringLiteral("pronta");
    case EstadoFila::Situacao::Ocupada:
        return QStringLiteral("ocupada");
    case EstadoFila::Situacao::EmPausa:
        return QStringLiteral("em pausa");
    case EstadoFila::Situacao::Desligada:
        return QStringLiteral("desligada");
    case EstadoFila::Situacao::NaoAceita:
        return QStringLiteral("não aceita trabalhos");
    }
    // Reached only by a value outside the enumerators; the log then shows an empty name.
    return {};
}

} // namespace

QCoro::Task<> HomeScreenState::_lerEstadoFila()
{
    const QString impressora = _config.impressoraMesa2().trimmed();
    // Numbered before the empty check, so removing the printer also outdates a read still under
    // way: if read 4 is waiting, the counter goes to 5 and 4's answer is dropped below instead of
    // bringing back a state.
    const quint64 leitura = ++_leituraFila;
    if (impressora.isEmpty()) {
        if (_estadoFila) {
            _estadoFila.reset();
            emit queueStateChanged();
        }
        co_return;
    }
    const QPointer<HomeScreenState> self(this);
    QCoro::Task<EstadoFila> tarefa =
        lerEstadoFilaEmSegundoPlano(impressora, _options.limiteEstadoFila, _options.impressoras);
    const EstadoFila estado = co_await std::move(tarefa);
    // `self` comes first because `_leituraFila` is a member and may only be read while the
    // workspace exists.
    if (!self || leitura != _leituraFila) {
        co_return;
    }
    // An absent state equals no reading, so the first answer is always announced; a repeated one
    // gives neither log line nor signal.
    if (_estadoFila == estado) {
        co_return;
    }
    qCInfo(lcWorkspace).noquote() << QStringLiteral("Fila %1: %2 [%3] %4")
                                         .arg(impressora, nomeSituacao(estado.situacao),
                                              estado.motivos.join(QLatin1Char(',')), estado.mensagem);
    _estadoFila = estado;
    emit queueStateChanged();
}

std::optional<EstadoTrabalho> HomeScreenState::estadoTrabalho(qint64 processoId) const
{
    const auto it = _trabalhos.constFind(processoId);
    if (it == _trabalhos.cend()) {
        return std::nullopt;
    }
    return *it;
}

// Each pass reads, publishes a change, then tests for the end and the time limit before pausing.
// The parameters are taken by value so that they live in the coroutine across its waits.
QCoro::Task<> HomeScreenState::_acompanharTrabalho(qint64 processoId, QString impressora, int trabalho)
{
    const QPointer<HomeScreenState> self(this);
    // Tested only after a read, so there is at least one read, and the last may end past the
    // limit: with the defaults, a test just short of 3 minutes still allows a 1 s pause and a read
    // of up to 3 s.
    const auto fim = std::chrono::steady_clock::now() + _options.limiteAcompanhamento;
    const std::chrono::milliseconds intervalo = _options.intervaloTrabalho;
    const std::chrono::milliseconds limiteLeitura = _options.limiteEstadoFila;
    const std::shared_ptr<const PrinterAdapter> spooler = _options.impressoras;
    std::optional<EstadoTrabalho> anterior;
    while (true) {
        QCoro::Task<EstadoTrabalho> leitura =
            lerEstadoTrabalhoEmSegundoPlano(impressora, trabalho, limiteLeitura, spooler);
        const EstadoTrabalho estado = co_await std::move(leitura);
        if (!self) {
            co_return;
        }
        // `anterior` starts empty, so the first state is always stored; readings A, A, B announce
        // twice.
        if (estado != anterior) {
            anterior = estado;
            qCInfo(lcWorkspace).noquote() << QStringLiteral("Processo %1: trabalho %2 na fila %3: %4 %5")
                                                 .arg(QString::number(processoId), QString::number(trabalho),
                                                      impressora, _textos->jobState(estado), estado.motivo);
            _trabalhos.insert(processoId, estado);
            emit jobStateChanged(processoId);
        }
        if (estado.terminado()) {
            // The queue may have changed with its job (resumed, or stopped by the device's failure).
            _lerEstadoFila(); // not awaited
            if (estado.falhou()) {
                _mostrarSnackBar(_textos->jobFailedSendAgain(processoId, _textos->jobState(estado)));
            }
            co_return;
        }
        // Comes after the end test, so a job found finished by the last read is still reported as
        // such. Otherwise the last state stays in `_trabalhos` and no notice is shown.
        if (std::chrono::steady_clock::now() >= fim) {
            qCInfo(lcWorkspace).noquote() << QStringLiteral("Processo %1: trabalho %2 deixou de ser seguido")
                                                 .arg(QString::number(processoId), QString::number(trabalho));
            co_return;
        }
        QCoro::Task<> pausa = workspace_detail::waitAtLeast(intervalo);
        co_await std::move(pausa);
        // The next read would use only locals, so without this test it would still start for a
        // workspace that is gone.
        if (!self) {
            co_return;
        }
    }
}
