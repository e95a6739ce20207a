// The workspace's side of the local send journal: what the operator sees of it (the count of
// sends still to register, the journal's faults as a notice) and "Registar agora". Each send's
// row, outcome and registration through the outbox are EnvioMesa's.
#include "screens/home/home_screen_state.h"

#include "l10n/app_localizations.h"
#include "screens/home/home_screen_state_p.h"
#include "services/journal/send_journal.h"
#include "services/journal/send_outbox.h"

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
    QTimer::singleShot(0, this, [this] { _avisarJournal(); });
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

QCoro::Task<> HomeScreenState::registarAgora()
{
    const QPointer<SendOutbox> outbox = _options.outbox.data();
    if (!outbox) {
        co_return;
    }
    QCoro::Task<> ronda = outbox->registarPendentes(true);
    co_await std::move(ronda);
}

void HomeScreenState::_aposRespostaDoServico()
{
    if (_options.outbox) {
        _options.outbox->aposRespostaDoServico();
    }
}
