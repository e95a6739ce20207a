// Table 2's print queue as the workspace sees it: read on a worker, never on the UI thread.
#include "screens/home/home_screen_state.h"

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
    return {};
}

} // namespace

QCoro::Task<> HomeScreenState::_lerEstadoFila()
{
    const QString impressora = _config.impressoraMesa2().trimmed();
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
    if (!self || leitura != _leituraFila) {
        co_return;
    }
    if (_estadoFila == estado) {
        co_return;
    }
    qCInfo(lcWorkspace).noquote() << QStringLiteral("Fila %1: %2 [%3] %4")
                                         .arg(impressora, nomeSituacao(estado.situacao),
                                              estado.motivos.join(QLatin1Char(',')), estado.mensagem);
    _estadoFila = estado;
    emit queueStateChanged();
}
