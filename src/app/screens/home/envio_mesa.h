#pragma once

// One send of an R01 file to a cutting table, from the operator's table choice to its result.
//
// Shape: the workspace (HomeScreenState) runs the guards and the table choice, then makes one
// EnvioMesa and keeps it while it runs, at most one per table (two sends to one serial line would
// mix their bytes). The view finds the sends through the workspace (envioDaMesa,
// envioDoSelecionado) and reads progress and phase from them. A send owns what is its alone: the
// process, detail and settings as they were at the choice, its table, its progress meter, its
// journal row, the dispatch on a background worker, the registration and the result. Its life is
// the send's, not the selection's: choosing another process or closing the workspace does not end
// it; whoever awaits run() holds it until the registration is over.

#include "models/app_config.h"
#include "models/processo_corte.h"
#include "models/processo_detalhe.h"
#include "services/jobservice/registration_outcome.h"
#include "services/tables/glass_send_result.h"
#include "services/tables/send_progress_meter.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

class AppLocalizations;
class SendOutbox;

// What one send produced, as registration and the result dialog need it.
struct ResultadoEnvioMesa final {
    bool sucesso = false;
    QString resultado; // "SUCESSO" or "ERRO"
    QString porta;     // port or printer to register
    QString observacao;
    QString mensagemSucesso;
    QString mensagemFalha;
    QString detalheTecnico; // the dispatch's own message, for the debug console only
    std::optional<qint64> bytesEnviados{};
    qint64 bytesTotal = 0;
    // Why it failed, for the headline of the result; read only when it failed.
    CausaFalha causa = CausaFalha::Linha;
    // The send has its row in the local journal, which registers it if this attempt fails (or
    // keeps its outcome until it can write it).
    bool noJournal = false;
    // Table 2: the spooler's id of the accepted job, followed after the send; 0 when none.
    int trabalho = 0;

    bool operator==(const ResultadoEnvioMesa &) const = default;
};

class EnvioMesa final : public QObject {
    Q_OBJECT
public:
    struct Parametros {
        ProcessoCorte processo;
        ProcessoDetalhe detalhe;
        int mesa = 1;
        AppConfig config;
        std::shared_ptr<const AppLocalizations> textos;
        std::chrono::milliseconds clientTimeout = std::chrono::seconds(30);
        // Table 2's whole print job, and the margin added to table 1's line time.
        std::chrono::milliseconds limiteEnvio = std::chrono::seconds(15);
        std::chrono::milliseconds limiteRegisto = std::chrono::seconds(15);
        // The local journal's outbox; without it the send is registered once, directly.
        QPointer<SendOutbox> outbox;
    };

    enum class Fase { AEnviar, ARegistar, Terminado };

    explicit EnvioMesa(Parametros parametros, QObject *parent = nullptr);
    ~EnvioMesa() override;

    const ProcessoCorte &processo() const { return _p.processo; }
    qint64 processoId() const { return _p.processo.processoId(); }
    int mesa() const { return _p.mesa; }
    // process|table|R01 name|R01 characters
    const QString &chave() const { return _chave; }
    Fase fase() const { return _fase; }
    bool emCurso() const { return _fase != Fase::Terminado; }
    // Table 1 while its bytes go out; absent otherwise.
    const std::optional<SendProgressReading> &progresso() const { return _progresso; }

    // Table 1 can be stopped while its bytes go out (table 2 hands one job to the spooler).
    bool podeParar() const;
    // The worker stops between two writes, drops what the port still queues and the send ends
    // as a failure "Envio interrompido pelo operador." with the bytes that went out.
    void parar();
    bool parado() const { return _parado; }
    // The program ends: a table-1 send stops as with parar(), with the operator's message when
    // the operator chose to leave and the session's otherwise, and its journal row is marked for
    // the notice at the next start. A table-2 job cannot be taken back; it runs on.
    void pararNoFim(bool pedidoDoOperador);
    bool paradoNoFim() const { return _paradoNoFim; }

    // Dispatch, journal and registration; once. The workspace may be gone by the end.
    QCoro::Task<> run();
    const std::optional<ResultadoEnvioMesa> &resultado() const { return _resultado; }
    // How the registration ended; absent until it has.
    const std::optional<RegistrationOutcome> &registo() const { return _registo; }
    // Absent when registered; what the operator reads otherwise.
    const std::optional<QString> &erroRegisto() const { return _erroRegisto; }

    static QString chaveDe(qint64 processoId, int mesa, const ProcessoDetalhe &detalhe);
    // How long table 1 may take for an R01 text: the margin plus the line time of its bytes.
    static std::chrono::milliseconds limiteEnvioSerial(const AppConfig &config, const QString &r01Conteudo,
                                                       std::chrono::milliseconds margem);

signals:
    void progressoAlterado();
    void faseAlterada();

private:
    QCoro::Task<ResultadoEnvioMesa> _enviarMesaCom();
    QCoro::Task<ResultadoEnvioMesa> _enviarMesaImpressora();
    std::optional<qint64> _anotarInicioEnvio(const QString &porta);
    // Without a journal: once, on the service, bounded by `limite`. Never raises.
    static QCoro::Task<RegistrationOutcome> _registarDireto(AppConfig config, std::chrono::milliseconds timeout,
                                                            std::chrono::milliseconds limite, int mesa,
                                                            qint64 processoId, ResultadoEnvioMesa resultado);
    static QCoro::Task<RegistrationOutcome> _registarPeloJournal(QPointer<SendOutbox> outbox, qint64 id,
                                                                 std::chrono::milliseconds limite);
    std::optional<QString> _textoDoRegisto(const RegistrationOutcome &registo) const;
    // Where the send goes, as its row and its registration name it.
    QString _destino() const;
    void _mudarFase(Fase fase);

    Parametros _p;
    QString _chave;
    Fase _fase = Fase::AEnviar;
    bool _aEscrever = false;
    bool _parado = false;
    bool _paradoNoFim = false;
    bool _saidaDoOperador = false;
    std::stop_source _paragem;
    std::optional<SendProgressReading> _progresso;
    std::shared_ptr<SendProgressMeter> _medidor;
    std::optional<ResultadoEnvioMesa> _resultado;
    std::optional<RegistrationOutcome> _registo;
    std::optional<QString> _erroRegisto;
};
