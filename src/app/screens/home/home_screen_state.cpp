/*
 * Keeps the workspace's list of processes, its filters and the open process, and tells the view
 * about changes through signals. A filter change recomputes the visible list from the full one and
 * then announces it, while a change to a single row announces either that row or the whole list,
 * depending on what became visible. Opening or clearing a process goes through _abrirProcesso(),
 * which closes the former one and moves the signal connection to the new one. State is updated
 * before the signal that reports it, since listeners read it back.
 */
#include "screens/home/home_screen_state.h"

#include "l10n/app_localizations_pt.h"
#include "screens/home/home_screen_state_p.h"
#include "screens/home/pedidos_filtro.h"
#include "services/jobservice/off_thread.h"
#include "services/jobservice/soap_exceptions.h"
#include "services/tables/glass_serial_service.h"
#include "services/tables/printer_adapter.h"

#include <QTimer>

#include <algorithm>

#include <QCoroTimer>

// envio_mesa.cpp writes its debug lines under this category too; the start and end of a send go to
// lcSend instead.
Q_LOGGING_CATEGORY(lcWorkspace, "zerna.workspace")

namespace workspace_detail {

// The timer is a local of the coroutine, so it stays alive in its frame while the wait is
// suspended and goes away with it.
QCoro::Task<> waitAtLeast(std::chrono::milliseconds duracao)
{
    // A coarse timer (QCoro::sleepFor's) may fire up to 5 % early.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duracao);
    co_await timer; // QCoro's own timer awaiter (awaiting the private timeout signal trips UBSan)
}

// Needs a non-null exception pointer, as rethrowing a null one is undefined. Handlers are tried
// from top to bottom, so the types with their own message() must stay above std::exception, which
// would otherwise catch any of them derived from it.
QString errorTextOf(const std::exception_ptr &erro)
{
    try {
        std::rethrow_exception(erro);
    } catch (const SoapMobException &e) {
        return e.message();
    } catch (const GlassSerialException &e) {
        return e.message();
    } catch (const PrinterException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Erro desconhecido.");
    }
}

} // namespace workspace_detail

// The same value as PedidosFiltro::estadoTodos(), and the one the constructor starts with.
QString HomeScreenState::filtroPendentes() { return PedidosFiltro::estadoTodos(); }
QString HomeScreenState::filtroEmCorte() { return QStringLiteral("Em corte"); }
QString HomeScreenState::filtroConcluidos() { return QStringLiteral("Concluídos"); }
QString HomeScreenState::filtroErro() { return QStringLiteral("Erro"); }

HomeScreenState::HomeScreenState(AppConfig config, QObject *parent)
    : HomeScreenState(std::move(config), Options{}, parent)
{
}

// _textos is chosen from _options, the parameter having been moved from, so _options must be
// declared before it. Without texts in the options the Portuguese ones are used.
HomeScreenState::HomeScreenState(AppConfig config, Options options, QObject *parent)
    : QObject(parent)
    , _options(std::move(options))
    , _textos(_options.textos ? _options.textos : std::make_shared<const AppLocalizationsPt>())
    , _filtroEstado(filtroPendentes())
    , _config(std::move(config))
{
    // Options without a wait function get the real timer, so later code can call esperar without
    // testing it.
    if (!_options.esperar) {
        _options.esperar = &workspace_detail::waitAtLeast;
    }
    // Before a list is loaded the choice of materials holds just the "all" entry, which
    // _definirLista() puts first again.
    _materiaisDisponiveis = QStringList{_textos->all()};
    _ligarJournal();
    // The timer is tied to this object: if the state is destroyed before the event loop turns, the
    // load does not start.
    if (_options.carregarAoAbrir) {
        // After set-up, not inside it: the view connects its signals first.
        QTimer::singleShot(0, this, [this] { _carregarPendentes(); });
    }
}

HomeScreenState::~HomeScreenState()
{
    // Whoever else still holds the open process, its loads end here.
    if (_aberto) {
        _aberto->fechar();
    }
}

void HomeScreenState::setEscolherMesa(EscolherMesa escolherMesa) { _escolherMesa = std::move(escolherMesa); }
void HomeScreenState::setMostrarResultado(MostrarResultado mostrarResultado)
{
    _mostrarResultado = std::move(mostrarResultado);
}
void HomeScreenState::setAbrirDialogo(AbrirDialogo abrirDialogo) { _abrirDialogo = std::move(abrirDialogo); }
void HomeScreenState::setAvisarEnvios(AvisarEnvios avisarEnvios) { _avisarEnvios = std::move(avisarEnvios); }

std::optional<ProcessoDetalhe> HomeScreenState::detalheEmCache(qint64 processoId) const
{
    // A miss is an absent value, distinct from a cached detail. A hit is returned as a copy, so
    // the caller does not depend on the cache entry staying there.
    const auto it = _cacheDetalhes.constFind(processoId);
    return it == _cacheDetalhes.cend() ? std::nullopt : std::optional<ProcessoDetalhe>(*it);
}

std::optional<QList<ProcessoLog>> HomeScreenState::logsEmCache(qint64 processoId) const
{
    const auto it = _cacheLogs.constFind(processoId);
    // An empty list here means the log was loaded and had no entries; absent means it is not in
    // the cache.
    return it == _cacheLogs.cend() ? std::nullopt : std::optional<QList<ProcessoLog>>(*it);
}

bool HomeScreenState::podeEnviar() const
{
    // The order matters: the open process and its detail are tested before they are dereferenced.
    // A send under way or a confirmation still open also blocks a new one.
    return _aberto && _aberto->detalhe() && _aberto->detalhe()->r01Valido() && !enviando() && !_confirmandoEnvio;
}

// --- Filters ------------------------------------------------------------------------------------

void HomeScreenState::setFiltroEstado(const QString &estado)
{
    // An empty state is ignored, so this setter cannot leave the list without a state filter.
    if (estado.isEmpty() || estado == _filtroEstado) {
        return;
    }
    _filtroEstado = estado;
    _recalcularFiltrados();
    emit listChanged();
}

void HomeScreenState::setApenasProntos(bool apenasProntos)
{
    if (apenasProntos == _apenasProntos) {
        return;
    }
    _apenasProntos = apenasProntos;
    _recalcularFiltrados();
    emit listChanged();
}

void HomeScreenState::setDetalheMaximizado(bool maximizado)
{
    if (maximizado == _detalheMaximizado) {
        return;
    }
    _detalheMaximizado = maximizado;
    emit maximizedChanged();
}

void HomeScreenState::_alternarMaterial(const QString &material)
{
    // remove() reports whether the material was selected, so one call both deselects it and tells
    // when it has to be added.
    if (!_materiaisSelecionados.remove(material)) {
        _materiaisSelecionados.insert(material);
    }
    _recalcularFiltrados();
    emit listChanged();
}

void HomeScreenState::_limparMateriais()
{
    if (_materiaisSelecionados.isEmpty()) {
        return;
    }
    _materiaisSelecionados.clear();
    _recalcularFiltrados();
    emit listChanged();
}

void HomeScreenState::_recalcularFiltrados()
{
    _pedidosFiltrados = PedidosFiltro::filtrar(_processos, {_filtroEstado, _materiaisSelecionados, _apenasProntos});
    // Counts the rows hidden by the "ready only" filter alone. If three rows pass the state and
    // material filters and one of them has unverified files, the count is 1; an unverified row
    // that fails another filter is left out. With the filter off it stays 0.
    _ocultosPorVerificar = 0;
    if (_apenasProntos) {
        const PedidosFiltro::Filtros outros{_filtroEstado, _materiaisSelecionados, false};
        for (const ProcessoCorte &p : _processos) {
            if (!p.arquivosVerificados() && PedidosFiltro::passa(p, outros)) {
                ++_ocultosPorVerificar;
            }
        }
    }
}

void HomeScreenState::_definirLista(PedidosFiltro::Lista lista)
{
    // The list arrives already filtered, so nothing is recomputed here. The new rows take their
    // place first and the old ones are handed to releaseOffThread(). No signal is sent from this
    // method.
    releaseOffThread(std::exchange(_processos, std::move(lista.processos)));
    releaseOffThread(std::exchange(_pedidosFiltrados, std::move(lista.filtrados)));
    _materiaisSelecionados = std::move(lista.materiaisSelecionados);
    _materiaisDisponiveis = std::move(lista.materiais);
    // The incoming materials must not contain the "all" entry, or it would appear twice.
    _materiaisDisponiveis.prepend(_textos->all());
}

void HomeScreenState::_substituirLinha(qint64 processoId, const ProcessoCorte::Changes &changes)
{
    // Only the first row with this id is changed, and an id not in the list does nothing.
    for (qsizetype i = 0; i < _processos.size(); ++i) {
        if (_processos.at(i).processoId() != processoId) {
            continue;
        }
        const ProcessoCorte nova = _processos.at(i).copyWith(changes);
        // A change that leaves the row equal ends here without a recount or a signal.
        if (nova == _processos.at(i)) {
            return;
        }
        _processos[i] = nova;
        // Taken before _recalcularFiltrados() overwrites the count; the visibility below is
        // likewise read once before and once after.
        const int ocultosAntes = _ocultosPorVerificar;
        const bool estavaMostrado =
            std::any_of(_pedidosFiltrados.cbegin(), _pedidosFiltrados.cend(),
                        [processoId](const ProcessoCorte &p) { return p.processoId() == processoId; });
        _recalcularFiltrados();
        const bool estaMostrado =
            std::any_of(_pedidosFiltrados.cbegin(), _pedidosFiltrados.cend(),
                        [processoId](const ProcessoCorte &p) { return p.processoId() == processoId; });
        // The whole list is announced when the row appeared, disappeared or altered the hidden
        // count. A row that stays visible, or stays hidden, gives just rowChanged.
        if (estavaMostrado != estaMostrado || ocultosAntes != _ocultosPorVerificar) {
            emit listChanged();
        } else {
            emit rowChanged(processoId);
        }
        return;
    }
}

// --- Selection context --------------------------------------------------------------------------

void HomeScreenState::_limparContextoProcesso()
{
    _historico = {};
    // Cleared before _abrirProcesso() emits sendFlagsChanged, because listeners then ask
    // podeEnviar(), which reads it.
    _confirmandoEnvio = false;
    _detalheMaximizado = false;
    emit maximizedChanged();
    _abrirProcesso(nullptr);
    emit historyChanged();
}

void HomeScreenState::_abrirProcesso(std::shared_ptr<ProcessoAberto> processo)
{
    // Others may share ownership of the old process, so letting go of it is not enough: without
    // the disconnect its detailChanged would still come through as a change of the new selection.
    if (_aberto) {
        _aberto->fechar();
        disconnect(_aberto.get(), nullptr, this, nullptr);
    }
    _aberto = std::move(processo);
    if (_aberto) {
        // podeEnviar() follows the detail's R01.
        connect(_aberto.get(), &ProcessoAberto::detailChanged, this, &HomeScreenState::sendFlagsChanged);
    }
    // Sent for a null process too, so the view also learns that nothing is open any more; by now
    // _aberto holds the new value.
    emit selectionChanged();
    emit sendFlagsChanged();
    emit sendProgressChanged(); // the strip follows the open process's send
}

// --- Notices ------------------------------------------------------------------------------------

void HomeScreenState::_mostrarSnackBar(const QString &texto) { emit noticeQueued(texto); }
void HomeScreenState::_removerAvisos() { emit noticesCleared(); }
