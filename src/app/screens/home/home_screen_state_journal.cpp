// The workspace's side of the local send journal: each send's row before its dispatch, its
// outcome after, its registration through the outbox, and what the operator sees of it (the
// count of sends still to register, the journal's faults as a notice).
#include "screens/home/home_screen_state.h"

#include "l10n/app_localizations.h"
#include "screens/home/home_screen_state_p.h"
#include "services/send_journal.h"
#include "services/send_outbox.h"

#include <QCryptographicHash>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QTimer>

#include <QCoroSignal>

namespace {

QCoro::Task<> conduzirRegisto(QPointer<SendOutbox> outbox, qint64 id, QFutureInterface<std::optional<QString>> fim)
{
    std::optional<QString> erro = QStringLiteral("O registo local de envios terminou.");
    if (outbox) {
        QCoro::Task<std::optional<QString>> registo = outbox->registarEnvio(id);
        erro = co_await std::move(registo);
    }
    fim.reportResult(erro);
    fim.reportFinished();
}

} // namespace

void HomeScreenState::_ligarJournal()
{
    SendOutbox *outbox = _options.outbox;
    if (!outbox)
        return;
    // The workspace is opened by a login: its session is the one pending sends go out with.
    outbox->setSessao(_config);
    if (SendJournal *journal = outbox->journal()) {
        connect(journal, &SendJournal::alterado, this, [this] {
            const int n =
                _options.outbox && _options.outbox->journal() ? _options.outbox->journal()->contarPendentes() : 0;
            if (n != enviosPorRegistar_) {
                enviosPorRegistar_ = n;
                emit journalChanged();
            }
        });
        connect(journal, &SendJournal::indisponivel, this, [this] { _avisarJournal(); });
        enviosPorRegistar_ = journal->contarPendentes();
    }
    // After set-up: the view connects to the notices first.
    QTimer::singleShot(0, this, [this] { _avisarJournal(); });
}

void HomeScreenState::_avisarJournal()
{
    SendOutbox *outbox = _options.outbox;
    if (!outbox || !outbox->journal())
        return;
    if (const std::optional<QString> motivo = outbox->journal()->tomarAviso())
        _mostrarSnackBar(_textos->journalUnavailable(*motivo));
}

SendJournal *HomeScreenState::journal() const { return _options.outbox ? _options.outbox->journal() : nullptr; }

QCoro::Task<> HomeScreenState::registarAgora()
{
    const QPointer<SendOutbox> outbox = _options.outbox.data();
    if (!outbox)
        co_return;
    QCoro::Task<> ronda = outbox->registarPendentes(true);
    co_await std::move(ronda);
}

void HomeScreenState::_aposRespostaDoServico()
{
    if (_options.outbox)
        _options.outbox->aposRespostaDoServico();
}

std::optional<qint64> HomeScreenState::_anotarInicioEnvio(int mesa, const ProcessoCorte &selecionado,
                                                          const ProcessoDetalhe &detalhe)
{
    SendOutbox *outbox = _options.outbox;
    SendJournal *journal = outbox ? outbox->journal() : nullptr;
    if (!journal || !journal->disponivel())
        return std::nullopt;
    const QString r01 = detalhe.r01Conteudo().value_or(QString());
    QString porta = mesa == 1 ? _config.portaCom().trimmed() : _config.impressoraMesa2().trimmed();
    if (mesa == 2 && porta.isEmpty())
        porta = _textos->notConfigured();
    const std::optional<qint64> id = journal->iniciar(EnvioIniciado{
        .processoId = selecionado.processoId(),
        .mesa = mesa,
        .porta = porta,
        .r01Nome = detalhe.r01Nome().value_or(QStringLiteral("R01 não disponível")),
        .bytesTotal = r01.size(),
        // One byte per character, as both tables put them on the wire.
        .sha256 = QCryptographicHash::hash(r01.toLatin1(), QCryptographicHash::Sha256),
        .utilizador = _config.utilizador(),
        .empresa = _config.empresa(),
        .servidor = _config.servidorSoap(),
    });
    if (id)
        outbox->prepararContagem(*id); // beside the dispatch, not awaited
    return id;
}

QCoro::Task<std::optional<QString>> HomeScreenState::_registarPeloJournal(QPointer<SendOutbox> outbox, qint64 id,
                                                                          ResultadoEnvioMesa resultado,
                                                                          std::chrono::milliseconds limite)
{
    Q_UNUSED(resultado)
    if (!outbox || !outbox->journal())
        co_return QStringLiteral("O registo local de envios terminou.");
    QFutureInterface<std::optional<QString>> fim;
    fim.reportStarted();
    QFuture<std::optional<QString>> futuro = fim.future();
    conduzirRegisto(outbox, id, fim); // goes on past the wait below
    if (!futuro.isFinished()) {
        QFutureWatcher<std::optional<QString>> vigia;
        vigia.setFuture(futuro);
        co_await qCoro(static_cast<QFutureWatcherBase *>(&vigia), &QFutureWatcherBase::finished, limite);
    }
    if (!futuro.isFinished() || futuro.resultCount() < 1)
        co_return QStringLiteral("Tempo limite excedido ao registar o envio.");
    co_return futuro.result();
}
