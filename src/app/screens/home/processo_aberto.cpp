/*
 * Loads what an open process shows: its detail, then the R01 file, the sheets' drawings and the
 * send log, one after the other and each with retries. _carregarDetalhe drives this chain, and the
 * log load is also started alone after a send. A load puts its result into the members, passes it
 * on through the callbacks in _link and then signals the change. After its wait it asks OpenGuard
 * whether the process is still open and otherwise leaves everything untouched. A failed detail
 * ends the chain, while a failure further on marks only its own part.
 */
#include "screens/home/processo_aberto.h"

#include "l10n/app_localizations.h"
#include "screens/home/home_screen_state_p.h"
#include "screens/home/pedidos_filtro.h"
#include "services/jobservice/soap_mob_client.h"

#include <QPointer>

using workspace_detail::_comRetrySoap;
using workspace_detail::StepOutcome;

namespace {

QString comId(const char *descricao, qint64 processoId)
{
    // The description brings its own trailing space: "LOG processo " with id 42 gives "LOG
    // processo 42".
    return QString::fromUtf8(descricao) + QString::number(processoId);
}

// Whether the process a load started for is still the open one: still there, and not closed.
// Held by the loads instead of the process itself, so a load never keeps a process alive.
class OpenGuard final {
public:
    explicit OpenGuard(ProcessoAberto *processo)
        : _processo(processo)
    {
    }

    // The pointer turns null when the process is destroyed, so existence is tested before the open
    // flag is read.
    bool valid() const { return _processo && _processo->aberto(); }
    ProcessoAberto *processo() const { return _processo.data(); }

private:
    QPointer<ProcessoAberto> _processo;
};

} // namespace

// The cached values are read from the member _link, as the parameter has been moved from by then;
// _link must therefore stay declared ahead of the members filled from it. With a cached detail the
// process starts out showing it, not as loading.
ProcessoAberto::ProcessoAberto(ProcessoCorte processo, Link link, QObject *parent)
    : QObject(parent)
    , _processo(std::move(processo))
    , _link(std::move(link))
    , _detalhe(_link.cachedDetail)
    , _carregandoDetalhe(!_link.cachedDetail.has_value())
    , _logs(_link.cachedLog.value_or(QList<ProcessoLog>{}))
{
}

ProcessoAberto::~ProcessoAberto() = default;

// Only lowers the flag. A request under way is not cut off; its load notices after the wait, and
// no further attempt is made.
void ProcessoAberto::fechar() { _aberto = false; }

void ProcessoAberto::esquecerErroLog()
{
    _erroLog.reset();
    emit logChanged();
}

QCoro::Task<> ProcessoAberto::_carregarDetalhe()
{
    const OpenGuard guard(this);
    // Read before the first wait, so that the retries and debug lines can use the numbers without
    // the process.
    const qint64 id = processoId();
    const qint64 mesa = _mesa();
    QCoro::Task<StepOutcome<ProcessoDetalhe>> tentativas_detalhe = _comRetrySoap<ProcessoDetalhe>(
        _link.wait, comId("DETAIL processo ", id),
        [guard, mesa, id] {
            // Not null here: the first attempt starts while this process is running the load, and
            // later ones start only after the guard has been tested.
            const ProcessoAberto *p = guard.processo();
            return SoapMobClient(p->_link.config, p->_link.clientTimeout).buscarDetail(mesa, id);
        },
        [guard] { return guard.valid(); });
    const StepOutcome<ProcessoDetalhe> detalhe = co_await std::move(tentativas_detalhe);
    if (!guard.valid()) {
        co_return; // another process (or none) is open now
    }
    const bool guardado = _link.cachedDetail.has_value();
    if (!detalhe) {
        _carregandoDetalhe = false;
        // Said where the detail shows, not only in a passing notice: nothing to show, or the kept
        // detail with the time it was received.
        if (guardado) {
            _detalheGuardadoEm = _link.cachedDetailReceivedAt;
        } else {
            _detalheFalhou = true;
        }
        emit detailChanged();
        if (!guardado) {
            _link.notice(_link.texts->detailLoadFailed());
        }
        // The chain ends with the failed detail: R01, drawings and log are not asked for.
        co_return;
    }

    _link.serviceReplied();
    // The cached R01 and drawings stay in view while the steps below read them again.
    const ProcessoDetalhe mesclado = PedidosFiltro::mesclarDetalheComCache(*detalhe.value, _link.cachedDetail);
    // True marks a detail just received from the service; the loads below pass false when they
    // only add to it.
    _link.detailCached(mesclado, true);
    _detalhe = mesclado;
    _carregandoDetalhe = false;
    // The sheets' drawings and the send log follow the R01: until they are read, their tabs say so
    // rather than "none".
    _carregandoDesenhos = true;
    _carregandoLog = true;
    // Signalled only after all the fields are set, so that a listener to one signal does not read
    // half of the old state.
    emit detailChanged();
    emit logChanged();
    emit r01Changed();
    emit drawingsChanged();
    _link.rowChanged({.temSvg = !mesclado.previewSvg().trimmed().isEmpty()});

    // Run in sequence, each step building on the _detalhe left by the one before. The guard is
    // tested after each, because a step also returns normally when the process was closed during
    // it.
    co_await _carregarR01Opcional();
    if (!guard.valid()) {
        co_return;
    }
    co_await _carregarSvgChapasOpcional(mesclado);
    if (!guard.valid()) {
        co_return;
    }
    co_await _carregarLogOpcional();
}

QCoro::Task<> ProcessoAberto::_carregarR01Opcional()
{
    const OpenGuard guard(this);
    const qint64 id = processoId();
    const qint64 mesa = _mesa();
    _carregandoR01 = true;
    _erroR01.reset();
    emit r01Changed();

    QCoro::Task<StepOutcome<std::optional<R01Resultado>>> tentativas_r01 = _comRetrySoap<std::optional<R01Resultado>>(
        _link.wait, comId("R01 processo ", id),
        [guard, mesa, id] {
            const ProcessoAberto *p = guard.processo();
            return SoapMobClient(p->_link.config, p->_link.clientTimeout).buscarR01(mesa, id);
        },
        [guard] { return guard.valid(); });
    const StepOutcome<std::optional<R01Resultado>> r01 = co_await std::move(tentativas_r01);
    // Written before the guard is tested, so it may use only locals: the process can be gone by
    // now.
    if (!r01) {
        qCDebug(lcWorkspace).noquote() << QStringLiteral("R01 indisponível para o processo ") + QString::number(id)
                                              + QStringLiteral(": ") + r01.errorText;
    }
    if (!guard.valid()) {
        co_return;
    }
    // Two levels of optional: the outer one says whether the service answered, the inner one
    // whether the process has a file.
    if (r01 && r01.value->has_value()) {
        const R01Resultado &ficheiro = **r01.value;
        if (_detalhe) {
            _detalhe = _detalhe->copyWith({.r01Conteudo = ficheiro.ficheiroConteudo(),
                                           .r01Nome = ficheiro.ficheiroNome(),
                                           .r01ChapaNo = ficheiro.chapaNo()});
            _link.detailCached(*_detalhe, false);
            emit detailChanged();
        }
    }
    // An answer without a file sets temR01 to false and still counts as verified. After a failure
    // the row is left alone, and an R01 already in the detail stays beside the error.
    if (r01) {
        // Read, with or without a file: the row's chip now states a fact.
        _link.rowChanged({.temR01 = r01.value->has_value(), .arquivosVerificados = true});
    } else {
        _erroR01 = _link.texts->tabLoadFailed();
    }
    if (r01) {
        _servicoRespondeu();
    }
    _carregandoR01 = false;
    emit r01Changed();
}

QCoro::Task<> ProcessoAberto::_carregarSvgChapasOpcional(ProcessoDetalhe detalhe)
{
    const OpenGuard guard(this);
    const qint64 id = processoId();
    const qint64 mesa = _mesa();
    _carregandoDesenhos = true;
    _desenhosFalharam = false;
    emit drawingsChanged();
    // The sheet numbers are all that is used of the detail passed in, so it does not matter that
    // it lacks the R01 read since.
    QList<qint64> chapaNos;
    for (const ProcessoChapa &chapa : detalhe.chapas()) {
        chapaNos.append(chapa.chapaNo());
    }

    QCoro::Task<StepOutcome<QList<ProcessoChapaSvg>>> tentativas_svgs = _comRetrySoap<QList<ProcessoChapaSvg>>(
        _link.wait, comId("SVG.CHAPA processo ", id),
        [guard, mesa, id, chapaNos] {
            const ProcessoAberto *p = guard.processo();
            return SoapMobClient(p->_link.config, p->_link.clientTimeout).buscarSvgChapas(chapaNos, mesa, id);
        },
        [guard] { return guard.valid(); });
    const StepOutcome<QList<ProcessoChapaSvg>> svgs = co_await std::move(tentativas_svgs);
    if (!svgs) {
        qCDebug(lcWorkspace).noquote() << QStringLiteral("SVG.CHAPA indisponível para o processo ")
                                              + QString::number(id) + QStringLiteral(": ") + svgs.errorText;
    }
    if (!guard.valid()) {
        co_return;
    }
    _carregandoDesenhos = false;
    _desenhosFalharam = !svgs;
    // An empty answer is no failure but replaces nothing: with three cached drawings, those three
    // stay.
    if (svgs && !svgs.value->isEmpty() && _detalhe) {
        // Built on the member and not on the parameter, which would undo the R01 just stored.
        _detalhe = _detalhe->copyWith({.chapaSvgs = *svgs.value});
        _link.detailCached(*_detalhe, false);
        emit detailChanged();
    }
    emit drawingsChanged();
}

QCoro::Task<> ProcessoAberto::_carregarLogOpcional()
{
    const OpenGuard guard(this);
    const qint64 id = processoId();
    const qint64 mesa = _mesa();
    // Sets its own flags because it also runs outside the chain, when a send has ended.
    _carregandoLog = true;
    _erroLog.reset();
    emit logChanged();

    QCoro::Task<StepOutcome<QList<ProcessoLog>>> tentativas_logs = _comRetrySoap<QList<ProcessoLog>>(
        _link.wait, comId("LOG processo ", id),
        [guard, mesa, id] {
            const ProcessoAberto *p = guard.processo();
            return SoapMobClient(p->_link.config, p->_link.clientTimeout).buscarLog(mesa, id);
        },
        [guard] { return guard.valid(); });
    const StepOutcome<QList<ProcessoLog>> logs = co_await std::move(tentativas_logs);
    if (!logs) {
        qCDebug(lcWorkspace).noquote() << QStringLiteral("LOG indisponível para o processo ") + QString::number(id)
                                              + QStringLiteral(": ") + logs.errorText;
    }
    if (!guard.valid()) {
        co_return;
    }
    // A good answer replaces the whole log; after a failure the entries already shown remain next
    // to the error.
    if (logs) {
        _link.logCached(*logs.value);
        _logs = *logs.value;
        _servicoRespondeu();
    } else {
        _erroLog = _link.texts->tabLoadFailed();
    }
    _carregandoLog = false;
    emit logChanged();
}

// The service answered for this process again: the kept detail no longer waits on a service that
// did not answer.
void ProcessoAberto::_servicoRespondeu()
{
    // The mark can still be set when the log is reloaded after a send, since a failed detail load
    // leaves it behind. Without a mark there is nothing to signal.
    if (_detalheGuardadoEm) {
        _detalheGuardadoEm.reset();
        emit detailChanged();
    }
}
