// The workspace's side of the local send journal: what the operator sees of it (the count of
// sends still to register, the journal's faults as a notice) and "Registar agora". Each send's
// row, outcome and registration through the outbox are EnvioMesa's.
#include "screens/home/home_screen_state.h"

#include "l10n/app_localizations.h"
#include "screens/home/home_screen_state_p.h"
#include "services/journal/send_journal.h"
#include "services/journal/send_outbox.h"

#include <QPointer>
#include <QTimer>

void HomeScreenState::_ligarJournal()
{
    SendOutbox *outbox = _options.outbox;
    if (!outbox) {
        return;
    }
    // The workspace is opened by a login: its session is the one pending sends go out with.
    outbox->setSessao(_config);
    if (SendJournal *journal = outbox->journal()) {
        connect(journal, &SendJournal::alterado, this, [this] {
            const int n =
                _options.outbox && _options.outbox->journal() ? _options.outbox->journal()->contarPendentes() : 0;
            if (n != _enviosPorRegistar) {
                _enviosPorRegistar = n;
                emit journalChanged();
            }
        });
        connect(journal, &SendJournal::indisponivel, this, [this] { _avisarJournal(); });
        _enviosPorRegistar = journal->contarPendentes();
    }
    // After set-up: the view connects to the notices first.
    QTimer::singleShot(0, this, [this] {
        _avisarJournal();
        _avisarEnviosPorTerminar();
    });
}

void HomeScreenState::_avisarJournal()
{
    SendOutbox *outbox = _options.outbox;
    if (!outbox || !outbox->journal()) {
        return;
    }
    if (const std::optional<QString> motivo = outbox->journal()->takeNotice()) {
        _mostrarSnackBar(_textos->journalUnavailable(*motivo));
    }
}

SendJournal *HomeScreenState::journal() const { return _options.outbox ? _options.outbox->journal() : nullptr; }

QCoro::Task<HomeScreenState::RondaRegisto> HomeScreenState::registarAgora()
{
    RondaRegisto ronda;
    const QPointer<SendOutbox> outbox = _options.outbox.data();
    const QPointer<SendJournal> journal = outbox ? outbox->journal() : nullptr;
    if (!journal) {
        co_return ronda;
    }
    // The journal keeps attempt times to the millisecond; a second's margin covers a clock step.
    const QDateTime inicio = QDateTime::currentDateTimeUtc().addSecs(-1);
    const int antes = journal->contarPendentes();
    QCoro::Task<> pedido = outbox->registarPendentes(true);
    co_await std::move(pedido);
    if (!journal) {
        co_return ronda;
    }
    const QList<EnvioPendente> pendentes = journal->pendentes();
    ronda.aEspera = int(pendentes.size());
    // Sends finished during the round count as waiting, not as negative registrations.
    ronda.registados = qMax(0, antes - ronda.aEspera);
    if (outbox && outbox->semResposta()) {
        // The transport's own text is not the operator's.
        ronda.motivo = _textos->serviceNoReply();
        co_return ronda;
    }
    // The service's reason for this round's latest refusal, else the latest any waiting send has.
    std::optional<QDateTime> daRonda;
    std::optional<QDateTime> qualquer;
    for (const EnvioPendente &envio : pendentes) {
        if (envio.ultimoErro.isEmpty() || !envio.ultimaTentativa) {
            continue;
        }
        const QDateTime quando = *envio.ultimaTentativa;
        if (quando >= inicio && (!daRonda || quando > *daRonda)) {
            daRonda = quando;
            ronda.motivo = envio.ultimoErro;
        } else if (!daRonda && (!qualquer || quando > *qualquer)) {
            qualquer = quando;
            ronda.motivo = envio.ultimoErro;
        }
    }
    co_return ronda;
}

void HomeScreenState::_aposRespostaDoServico()
{
    if (_options.outbox) {
        _options.outbox->aposRespostaDoServico();
    }
}

QCoro::Task<> HomeScreenState::_avisarEnviosPorTerminar()
{
    const QPointer<SendOutbox> outbox = _options.outbox.data();
    if (!outbox || !outbox->journal() || !_avisarEnvios) {
        co_return;
    }
    const QList<EnvioPorAvisar> envios = outbox->journal()->porAvisar();
    if (envios.isEmpty()) {
        co_return;
    }
    QCoro::Task<bool> aviso = _avisarEnvios(envios);
    const bool confirmado = co_await std::move(aviso);
    // Told until acknowledged: a notice closed by the program's end comes back.
    if (!confirmado || !outbox || !outbox->journal()) {
        co_return;
    }
    for (const EnvioPorAvisar &envio : envios) {
        outbox->journal()->confirmarAviso(envio.id);
    }
}
