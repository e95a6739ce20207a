#include "screens/home/home_screen_state.h"

#include <QTimer>

QString HomeScreenState::filtroPendentes() { return QStringLiteral("Pendentes"); }
QString HomeScreenState::filtroEmCorte() { return QStringLiteral("Em corte"); }
QString HomeScreenState::filtroConcluidos() { return QStringLiteral("Concluídos"); }
QString HomeScreenState::filtroErro() { return QStringLiteral("Erro"); }

HomeScreenState::HomeScreenState(AppConfig config, QObject *parent)
    : HomeScreenState(std::move(config), Options{}, parent)
{
}

HomeScreenState::HomeScreenState(AppConfig config, Options options, QObject *parent)
    : QObject(parent)
    , _options(std::move(options))
    , _textos(_options.textos)
    , _filtroEstado(filtroPendentes())
    , _config(std::move(config))
{
    _materiaisDisponiveis = QStringList{QStringLiteral("Todos")};
}

HomeScreenState::~HomeScreenState() = default;

void HomeScreenState::setEscolherMesa(EscolherMesa escolherMesa) { _escolherMesa = std::move(escolherMesa); }
void HomeScreenState::setMostrarResultado(MostrarResultado mostrarResultado)
{
    _mostrarResultado = std::move(mostrarResultado);
}
void HomeScreenState::setAbrirDialogo(AbrirDialogo abrirDialogo) { _abrirDialogo = std::move(abrirDialogo); }

std::optional<ProcessoDetalhe> HomeScreenState::detalheEmCache(qint64 processoId) const
{
    const auto it = _cacheDetalhes.constFind(processoId);
    return it == _cacheDetalhes.cend() ? std::nullopt : std::optional<ProcessoDetalhe>(*it);
}

std::optional<QList<ProcessoLog>> HomeScreenState::logsEmCache(qint64 processoId) const
{
    const auto it = _cacheLogs.constFind(processoId);
    return it == _cacheLogs.cend() ? std::nullopt : std::optional<QList<ProcessoLog>>(*it);
}

bool HomeScreenState::podeEnviar() const
{
    return _detalhe && _detalhe->r01Valido() && !_enviando && !_confirmandoEnvio;
}

void HomeScreenState::setFiltroEstado(const QString &estado) { Q_UNUSED(estado); }
void HomeScreenState::setApenasProntos(bool apenasProntos) { Q_UNUSED(apenasProntos); }
void HomeScreenState::setDetalheMaximizado(bool maximizado) { Q_UNUSED(maximizado); }
void HomeScreenState::_alternarMaterial(const QString &material) { Q_UNUSED(material); }
void HomeScreenState::_limparMateriais() {}

QCoro::Task<> HomeScreenState::_carregarPendentes() { co_return; }
QCoro::Task<QList<ProcessoCorte>> HomeScreenState::_buscarProcessosWaiting(AppConfig) const { co_return {}; }
QCoro::Task<> HomeScreenState::_carregarDetalhe(ProcessoCorte) { co_return; }
QCoro::Task<> HomeScreenState::_carregarR01Opcional(qint64) { co_return; }
QCoro::Task<> HomeScreenState::_carregarSvgChapasOpcional(qint64, ProcessoDetalhe) { co_return; }
QCoro::Task<> HomeScreenState::_carregarLogOpcional(qint64) { co_return; }
QCoro::Task<> HomeScreenState::_carregarHistorico() { co_return; }
QCoro::Task<> HomeScreenState::_abrirConfiguracao() { co_return; }
void HomeScreenState::_limparContextoProcesso() {}
qint64 HomeScreenState::_mesaConsultaDoSelecionado(qint64) const { return 1; }
ProcessoDetalhe HomeScreenState::_mesclarDetalheComCache(const ProcessoDetalhe &detalhe) const { return detalhe; }
void HomeScreenState::_mostrarSnackBar(const QString &texto) { emit noticeQueued(texto); }
void HomeScreenState::_removerAvisos() { emit noticesCleared(); }

QCoro::Task<> HomeScreenState::_enviarMesa() { co_return; }
QString HomeScreenState::_chaveEnvio(qint64, int, const ProcessoDetalhe &) { return {}; }
void HomeScreenState::_cancelarConfirmacaoEnvio(const QString &) {}
QCoro::Task<std::optional<int>> HomeScreenState::_escolherMesaEnvio(qint64) { co_return std::nullopt; }
QCoro::Task<ResultadoEnvioMesa> HomeScreenState::_enviarMesaCom(ProcessoDetalhe, ProcessoCorte) { co_return {}; }
QCoro::Task<ResultadoEnvioMesa> HomeScreenState::_enviarMesaImpressora(ProcessoDetalhe, ProcessoCorte)
{
    co_return {};
}
QCoro::Task<std::optional<QString>> HomeScreenState::_registrarResultadoEnvio(int, ProcessoCorte, ResultadoEnvioMesa)
{
    co_return std::nullopt;
}
EnvioResultadoDialogo HomeScreenState::_resultadoDialogo(const std::optional<QString> &, const ResultadoEnvioMesa &) const
{
    return {};
}
QCoro::Task<> HomeScreenState::_mostrarResultadoEnvioDialog(std::optional<QString>, ResultadoEnvioMesa) { co_return; }
std::chrono::milliseconds HomeScreenState::_limiteEnvioSerial(const AppConfig &, const QString &,
                                                              std::chrono::milliseconds margem)
{
    return margem;
}
