#pragma once

#include "models/app_config.h"
#include "models/evento_historico.h"
#include "models/processo_corte.h"
#include "models/processo_detalhe.h"
#include "models/processo_log.h"
#include "screens/home/envio_mesa.h"
#include "services/tables/send_progress_meter.h"
#include "services/workstation/config_storage.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppLocalizations;
class SendJournal;
class SendOutbox;

// The result dialog after a send: what it shows, nothing about how.
// Behind "Detalhes" in the result of a failed send, or of one that could not be registered: what
// the shop's IT needs, as it went to the service.
struct DetalhesEnvio final {
    int mesa = 1;    // table 1 names a port, table 2 a printer
    QString destino; // the port or printer, as registered
    std::optional<qint64> bytesEnviados{};
    qint64 bytesTotal = 0;
    QString mensagemRegistada; // the send's message, exactly as registered
    std::optional<QString> erroRegisto{};

    bool operator==(const DetalhesEnvio &) const = default;
};

struct EnvioResultadoDialogo final {
    bool sucesso = false;
    QString titulo;
    QString mensagem;
    // The amber warning below the message; present when the send could not be registered.
    std::optional<QString> aviso;
    // Under the warning: the send is kept in this workstation's journal and will be registered.
    std::optional<QString> guardadoNoPosto;
    // Which send this was ("Processo 57 — Mesa 1"): the selection may have moved on.
    std::optional<QString> envio;
    // Closed by default under the message; present for a failure or an unregistered send.
    std::optional<DetalhesEnvio> detalhes{};

    bool operator==(const EnvioResultadoDialogo &) const = default;
};

// The logic of the workspace, free of widgets: the process list of both tables and its filters,
// the selected process with its detail, R01 file, drawings and send log (each loaded with retries
// and kept in per-process caches), the table history under a blocking overlay, the settings
// dialog's result, and the send of an R01 file to a cutting table.
//
// The view reads the fields below and calls the operations. Every change is announced on the
// signal of its concern only, so the view redraws only that part; in particular the process
// table is reset only on `listChanged`, never for a selection. Notices leave as a queue
// (`noticeQueued`, shown one after the other; `noticesCleared` drops those not yet shown).
//
// Every operation is a coroutine on the UI thread. After each wait it checks that the state
// still exists and, for the loads of a process, that the same process is still selected; a
// result for a process no longer selected is neither shown nor cached. The returned tasks may be
// dropped: the operation runs to its end on its own.
//
// Sends are objects of their own (EnvioMesa): the workspace keeps the running ones, at most one
// per table, and the send flags below describe the selected process's send only.
class HomeScreenState final : public QObject {
    Q_OBJECT
public:
    // Texts of the status filter, exactly as the service writes a process's status.
    static QString filtroPendentes();  // "Pendentes": every row, whatever its status
    static QString filtroEmCorte();    // "Em corte"
    static QString filtroConcluidos(); // "Concluídos"
    static QString filtroErro();       // "Erro"

    // The table-choice dialog for a process: 1, 2, or nothing when cancelled. The settings are
    // handed in for the port and printer names the buttons show.
    using EscolherMesa = std::function<QCoro::Task<std::optional<int>>(qint64 processoId, AppConfig config)>;
    // Shows the result dialog of a send and ends when it is closed.
    using MostrarResultado = std::function<QCoro::Task<>(EnvioResultadoDialogo dialogo)>;
    // Shows the settings dialog with a record; gives the edited record, or nothing when it was
    // closed without saving.
    using AbrirDialogo = std::function<QCoro::Task<std::optional<AppConfig>>(AppConfig config)>;
    // A wait between two attempts of a load.
    using Esperar = std::function<QCoro::Task<>(std::chrono::milliseconds duracao)>;

    struct Options {
        // Each service exchange, whole.
        std::chrono::milliseconds clientTimeout = std::chrono::seconds(30);
        // Table 2's whole print job, and the margin added to table 1's line time.
        std::chrono::milliseconds limiteEnvio = std::chrono::seconds(15);
        // Registering the outcome of a send.
        std::chrono::milliseconds limiteRegisto = std::chrono::seconds(15);
        ConfigStorage configStorage{};
        // The text catalogue; the Portuguese one when not given.
        std::shared_ptr<const AppLocalizations> textos{};
        // The wait between attempts; a real timer when not given.
        Esperar esperar{};
        // Start the first list load right after set-up (not inside it).
        bool carregarAoAbrir = true;
        // The local journal's outbox; without it sends are registered once, directly.
        QPointer<SendOutbox> outbox{};
    };

    explicit HomeScreenState(AppConfig config, QObject *parent = nullptr);
    HomeScreenState(AppConfig config, Options options, QObject *parent = nullptr);
    ~HomeScreenState() override;

    // UI waits, set by the view (tests script them). Without a table chooser a send is cancelled;
    // without a result dialog the result is only logged; without a settings dialog nothing opens.
    void setEscolherMesa(EscolherMesa escolherMesa);
    void setMostrarResultado(MostrarResultado mostrarResultado);
    void setAbrirDialogo(AbrirDialogo abrirDialogo);

    const AppLocalizations &textos() const { return *_textos; }

    // --- State, read by the view ----------------------------------------------------------------
    const QString &filtroEstado() const { return _filtroEstado; }
    const QSet<QString> &materiaisSelecionados() const { return _materiaisSelecionados; }
    bool apenasProntos() const { return _apenasProntos; }
    // While present the whole workspace is covered by the blocking overlay with this text.
    const std::optional<QString> &mensagemBloqueio() const { return _mensagemBloqueio; }
    const AppConfig &config() const { return _config; }
    // Both tables, newest first.
    const QList<ProcessoCorte> &processos() const { return _processos; }
    const QList<EventoHistorico> &historico() const { return _historico; }
    const QList<ProcessoLog> &logs() const { return _logs; }
    bool carregandoLog() const { return _carregandoLog; }
    bool carregandoR01() const { return _carregandoR01; }
    // The selected process's own send runs (dispatch or registration).
    bool enviando() const { return envioDoSelecionado() != nullptr; }
    bool confirmandoEnvio() const { return _confirmandoEnvio; }
    // Identity of the selected process's running send.
    std::optional<QString> envioEmCursoChave() const;
    // The table of the selected process's running send (1 or 2).
    std::optional<int> mesaEmEnvio() const;
    // Where the selected process's table-1 send stands while its bytes go out; absent otherwise,
    // and cleared as soon as the send ends, whatever its outcome.
    std::optional<SendProgressReading> progressoEnvio() const;
    // The send running to a table (1 or 2), if any.
    EnvioMesa *envioDaMesa(int mesa) const;
    // The send of the selected process, if one runs.
    EnvioMesa *envioDoSelecionado() const;
    // "Parar envio": stops the selected process's table-1 send.
    void pararEnvio();
    const std::optional<QString> &erroLog() const { return _erroLog; }
    const std::optional<QString> &erroR01() const { return _erroR01; }
    const std::optional<ProcessoCorte> &selecionado() const { return _selecionado; }
    const std::optional<ProcessoDetalhe> &detalhe() const { return _detalhe; }
    // A detail load runs and there is nothing to show yet (no cached detail).
    bool carregandoDetalhe() const { return _carregandoDetalhe; }
    bool carregandoPendentes() const { return _carregandoPendentes; }
    bool detalheMaximizado() const { return _detalheMaximizado; }
    // The last list load failed; the rows shown, if any, are those of the load before.
    bool listaFalhou() const { return _listaFalhou; }
    // The selected process's detail could not be loaded and none was kept.
    bool detalheFalhou() const { return _detalheFalhou; }
    // When the detail shown was received, once its reload has failed (it may be old); absent
    // otherwise.
    const std::optional<QDateTime> &detalheGuardadoEm() const { return _detalheDesatualizado; }
    // The sheet drawings of the selected process are still to come, or could not be loaded.
    bool carregandoDesenhos() const { return _carregandoDesenhos; }
    bool desenhosFalharam() const { return _desenhosFalharam; }

    // Last detail / send log seen for a process, kept as long as the workspace.
    std::optional<ProcessoDetalhe> detalheEmCache(qint64 processoId) const;
    std::optional<QList<ProcessoLog>> logsEmCache(qint64 processoId) const;

    // --- Local journal of sends -----------------------------------------------------------------
    SendJournal *journal() const;
    // Sends of this workstation still to be registered on the service.
    int enviosPorRegistar() const { return _enviosPorRegistar; }
    // "Registar agora": a round of the outbox that does not wait the minute between attempts.
    QCoro::Task<> registarAgora();

    // --- Derived values -------------------------------------------------------------------------
    // Rows of processos() that pass the three filters, in list order. Kept up to date: computed
    // when the list or a filter changes, not per call.
    const QList<ProcessoCorte> &pedidosFiltrados() const { return _pedidosFiltrados; }
    // "Todos" followed by every distinct non-empty trimmed material, sorted on lower-case forms.
    const QStringList &materiaisDisponiveis() const { return _materiaisDisponiveis; }
    // The send button may be pressed: a valid R01 is loaded and no send is asked for or running.
    bool podeEnviar() const;

    // --- Filters and panel (immediate) ----------------------------------------------------------
    // An empty choice is ignored.
    void setFiltroEstado(const QString &estado);
    void setApenasProntos(bool apenasProntos);
    void setDetalheMaximizado(bool maximizado);
    void _alternarMaterial(const QString &material);
    void _limparMateriais();

    // --- Loading --------------------------------------------------------------------------------
    // Reloads the list of both tables; refused while one runs. Clears the selection.
    QCoro::Task<> _carregarPendentes();
    // Both tables' WAITING lists merged (a process in both keeps table 2's row) and sorted
    // newest first. Raises when either request fails.
    QCoro::Task<QList<ProcessoCorte>> _buscarProcessosWaiting(AppConfig config) const;
    // Selects the row and loads its detail, then R01, drawings and send log, one after the other.
    QCoro::Task<> _carregarDetalhe(ProcessoCorte processo);
    QCoro::Task<> _carregarR01Opcional(qint64 processoId);
    QCoro::Task<> _carregarSvgChapasOpcional(qint64 processoId, ProcessoDetalhe detalhe);
    QCoro::Task<> _carregarLogOpcional(qint64 processoId);
    // The table history under the blocking overlay.
    QCoro::Task<> _carregarHistorico();
    // Opens the settings dialog and applies its result.
    QCoro::Task<> _abrirConfiguracao();

    // Forgets the selection and everything about it; filters, list and caches stay.
    void _limparContextoProcesso();
    // The table number sent with the queries of a process.
    qint64 _mesaConsultaDoSelecionado(qint64 processoId) const;
    // The fresh detail with the cached R01 and drawings carried over.
    ProcessoDetalhe _mesclarDetalheComCache(const ProcessoDetalhe &detalhe) const;

    // --- Notices --------------------------------------------------------------------------------
    void _mostrarSnackBar(const QString &texto);
    void _removerAvisos();

    // --- Send workflow --------------------------------------------------------------------------
    // The send button's action.
    QCoro::Task<> _enviarMesa();
    // The identity of a send: process|table|R01 name|R01 characters.
    static QString _chaveEnvio(qint64 processoId, int mesa, const ProcessoDetalhe &detalhe)
    {
        return EnvioMesa::chaveDe(processoId, mesa, detalhe);
    }
    void _cancelarConfirmacaoEnvio(const QString &mensagem);
    QCoro::Task<std::optional<int>> _escolherMesaEnvio(qint64 processoId);
    // The dialog's data for the outcome of a send.
    EnvioResultadoDialogo _resultadoDialogo(const std::optional<QString> &erroRegisto,
                                            const ResultadoEnvioMesa &resultado, qint64 processoId, int mesa) const;
    QCoro::Task<> _mostrarResultadoEnvioDialog(std::optional<QString> erroRegisto, ResultadoEnvioMesa resultado,
                                               qint64 processoId, int mesa);

    // How long table 1 may take for an R01 text: the margin plus the time the line needs for its
    // bytes at the configured framing.
    static std::chrono::milliseconds _limiteEnvioSerial(const AppConfig &config, const QString &r01Conteudo,
                                                        std::chrono::milliseconds margem)
    {
        return EnvioMesa::limiteEnvioSerial(config, r01Conteudo, margem);
    }

signals:
    // The list or a filter changed: pedidosFiltrados(), materiaisDisponiveis(), the filters and
    // carregandoPendentes() may differ; the table model is reset.
    void listChanged();
    // selecionado() changed (another row, or none).
    void selectionChanged();
    // detalhe(), carregandoDetalhe() or detalheMaximizado() changed (also when R01 or drawings
    // arrive inside the detail; see r01Changed/drawingsChanged for which part).
    void detailChanged();
    // The R01 of the detail, carregandoR01() or erroR01() changed.
    void r01Changed();
    // The drawings (chapaSvgs) of the detail changed.
    void drawingsChanged();
    // logs(), carregandoLog() or erroLog() changed.
    void logChanged();
    // enviando(), confirmandoEnvio(), envioEmCursoChave() or mesaEmEnvio() changed (and so
    // podeEnviar()); also when a send to either table starts or ends.
    void sendFlagsChanged();
    // A send was made and starts now; it is announced again by sendFlagsChanged when it ends.
    void envioCriado(EnvioMesa *envio);
    // progressoEnvio() changed.
    void sendProgressChanged();
    // mensagemBloqueio() changed.
    void overlayChanged();
    // historico() changed; also after every successful history load, even with the same events.
    void historyChanged();
    // One row of processos() changed in place (its temR01/temSvg flags) and pedidosFiltrados() kept
    // the same rows: redraw that row only. When the rows shown change, listChanged() comes instead.
    void rowChanged(qint64 processoId);
    // config() changed.
    void configChanged();
    // enviosPorRegistar() changed.
    void journalChanged();
    // One transient notice to show after those already queued.
    void noticeQueued(const QString &texto);
    // Drop every notice shown or waiting.
    void noticesCleared();

private:
    class SelectionGuard;
    friend class SelectionGuard;

    void _definirProcessos(QList<ProcessoCorte> processos);
    void _ligarJournal();
    void _avisarJournal();
    void _aposRespostaDoServico();
    void _recalcularFiltrados();
    void _substituirLinha(qint64 processoId, const ProcessoCorte::Changes &changes);

    // Runs the operation under the blocking overlay with that message; a failure becomes a debug
    // line and the notice "Não foi possível concluir a operação.". True when it succeeded.
    QCoro::Task<bool> _executarComBloqueio(QString mensagem, std::function<QCoro::Task<>()> operacao);
    void _emitirContexto();
    static QCoro::Task<> _buscarHistorico(SelectionGuard guard, AppConfig config, std::chrono::milliseconds timeout);

    Options _options;
    std::shared_ptr<const AppLocalizations> _textos;
    EscolherMesa _escolherMesa;
    MostrarResultado _mostrarResultado;
    AbrirDialogo _abrirDialogo;

    QString _filtroEstado;
    QSet<QString> _materiaisSelecionados;
    bool _apenasProntos = false;
    std::optional<QString> _mensagemBloqueio;
    AppConfig _config;
    QList<ProcessoCorte> _processos;
    QList<EventoHistorico> _historico;
    QList<ProcessoLog> _logs;
    bool _carregandoLog = false;
    bool _carregandoR01 = false;
    bool _confirmandoEnvio = false;
    std::optional<QString> _erroLog;
    std::optional<QString> _erroR01;
    std::optional<ProcessoCorte> _selecionado;
    std::optional<ProcessoDetalhe> _detalhe;
    bool _carregandoDetalhe = false;
    bool _carregandoPendentes = false;
    bool _detalheMaximizado = false;
    QHash<qint64, ProcessoDetalhe> _cacheDetalhes;
    QHash<qint64, QList<ProcessoLog>> _cacheLogs;

    QList<ProcessoCorte> _pedidosFiltrados;
    QStringList _materiaisDisponiveis;
    // The running sends by table (index 1 and 2). Each is also held by the coroutine awaiting
    // it, so a send outlives the workspace.
    std::shared_ptr<EnvioMesa> _envios[3];
    bool _listaFalhou = false;
    bool _detalheFalhou = false;
    std::optional<QDateTime> _detalheDesatualizado;
    QHash<qint64, QDateTime> _detalheRecebidoEm; // by process, beside _cacheDetalhes
    bool _carregandoDesenhos = false;
    bool _desenhosFalharam = false;
    // Counts settings changes, so a list load that started before one does not bring the old
    // settings back.
    quint64 _configGeracao = 0;
    int _enviosPorRegistar = 0;
};
