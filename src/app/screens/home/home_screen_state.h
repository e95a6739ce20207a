#pragma once

#include "models/app_config.h"
#include "models/estado_fila.h"
#include "models/estado_trabalho.h"
#include "models/evento_historico.h"
#include "screens/home/envio_anterior.h"
#include "screens/home/envio_mesa.h"
#include "screens/home/envio_resultado.h"
#include "screens/home/pedidos_filtro.h"
#include "screens/home/processo_aberto.h"
#include "services/tables/send_progress_meter.h"
#include "services/workstation/config_storage.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>

class AppLocalizations;
class PrinterAdapter;
class SendJournal;
class SendOutbox;
struct EnvioPorAvisar;

// The logic of the workspace, free of widgets: the process list of both tables, its filters and
// the per-process caches, the table history under a blocking overlay, the settings dialog's
// result, and the two lifetimes it holds: the open process (ProcessoAberto, replaced on each
// selection) and the running sends (EnvioMesa, at most one per table; the send flags below are
// the open process's).
//
// The view reads the fields below and calls the operations. Every change is announced on the
// signal of its concern only, so the view redraws only that part; the process table is reset
// only on `listChanged`, never for a selection. Notices leave as a queue (`noticeQueued`;
// `noticesCleared` drops those not yet shown). Every operation is a coroutine on the UI thread
// that checks after each wait that the state still exists; the returned tasks may be dropped.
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
    // Tells the operator of sends that may have left part of a file at a table; true once
    // acknowledged.
    using AvisarEnvios = std::function<QCoro::Task<bool>(QList<EnvioPorAvisar> envios)>;
    // A wait between two attempts of a load.
    using Esperar = ProcessoAberto::Esperar;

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
        // Table 2's spooler, asked for its queue's state; the platform's when not given.
        std::shared_ptr<const PrinterAdapter> impressoras{};
        // Longest a read of the queue's state may take; past it the state is unknown.
        std::chrono::milliseconds limiteEstadoFila = std::chrono::seconds(3);
        // How long table 2's job is followed after the spooler accepted it, and how often it is read.
        std::chrono::milliseconds limiteAcompanhamento = std::chrono::minutes(3);
        std::chrono::milliseconds intervaloTrabalho = std::chrono::seconds(1);
    };

    explicit HomeScreenState(AppConfig config, QObject *parent = nullptr);
    HomeScreenState(AppConfig config, Options options, QObject *parent = nullptr);
    ~HomeScreenState() override;

    // UI waits, set by the view (tests script them). Without a table chooser a send is cancelled;
    // without a result dialog the result is only logged; without a settings dialog nothing opens.
    void setEscolherMesa(EscolherMesa escolherMesa);
    void setMostrarResultado(MostrarResultado mostrarResultado);
    void setAbrirDialogo(AbrirDialogo abrirDialogo);
    // Without it the sends are not told of, and stay to be told at the next login.
    void setAvisarEnvios(AvisarEnvios avisarEnvios);

    const AppLocalizations &textos() const { return *_textos; }

    // --- State, read by the view ----------------------------------------------------------------
    const QString &filtroEstado() const { return _filtroEstado; }
    const QSet<QString> &materiaisSelecionados() const { return _materiaisSelecionados; }
    bool apenasProntos() const { return _apenasProntos; }
    // While present the whole workspace is covered by the blocking overlay with this text.
    const std::optional<QString> &mensagemBloqueio() const { return _mensagemBloqueio; }
    const AppConfig &config() const { return _config; }
    const QList<ProcessoCorte> &processos() const { return _processos; } // both tables, newest first
    const QList<EventoHistorico> &historico() const { return _historico; }
    qint64 historicoMesa() const { return _historicoMesa; } // the table historico() is of
    // The selected process, or null; replaced on each selection (selectionChanged).
    const std::shared_ptr<ProcessoAberto> &processoAberto() const { return _aberto; }
    // The open process's own send runs (dispatch or registration).
    bool enviando() const { return envioDoSelecionado() != nullptr; }
    bool confirmandoEnvio() const { return _confirmandoEnvio; }
    // Identity and table (1 or 2) of the open process's running send.
    std::optional<QString> envioEmCursoChave() const;
    std::optional<int> mesaEmEnvio() const;
    // Where the open process's table-1 send stands while its bytes go out; absent otherwise, and
    // cleared as soon as the send ends, whatever its outcome.
    std::optional<SendProgressReading> progressoEnvio() const;
    EnvioMesa *envioDaMesa(int mesa) const;   // the send running to table 1 or 2, if any
    EnvioMesa *envioDoSelecionado() const;    // the open process's, if one runs
    void pararEnvio();                        // "Parar envio": stops the open process's table-1 send
    QList<EnvioMesa *> enviosEmCurso() const; // the sends running to either table, table 1 first
    // "Sair": refused with a notice while a send runs.
    bool sairPermitido();
    // The program ends: stops the table-1 send (see EnvioMesa::pararNoFim) and waits, at most
    // `limite`, until every running send has its outcome in the journal.
    QCoro::Task<> pararParaSair(bool pedidoDoOperador, std::chrono::milliseconds limite);
    // The latest successful send of a process known here (its send log, this workstation's
    // journal).
    std::optional<EnvioAnterior> envioAnterior(qint64 processoId) const;
    bool carregandoPendentes() const { return _carregandoPendentes; }
    bool detalheMaximizado() const { return _detalheMaximizado; }
    // The last list load failed; the rows shown, if any, are those of the load before.
    bool listaFalhou() const { return _listaFalhou; }

    // Last detail / send log seen for a process, kept as long as the workspace.
    std::optional<ProcessoDetalhe> detalheEmCache(qint64 processoId) const;
    std::optional<QList<ProcessoLog>> logsEmCache(qint64 processoId) const;

    // --- Table 2's queue -------------------------------------------------------------------------
    // The queue's state at the last read; absent before the first one and when no printer is set.
    const std::optional<EstadoFila> &estadoFilaMesa2() const { return _estadoFila; }
    // Reads it again on a worker: at the workspace's opening, before each table choice, on the
    // list's reload and after the settings change. A newer read makes an older one's answer moot.
    QCoro::Task<> _lerEstadoFila();
    // Table 2's job of a process after its send: the last state read, absent before the first.
    std::optional<EstadoTrabalho> estadoTrabalho(qint64 processoId) const;
    // Follows the job until it ends or the bound passes; a job that ends badly leaves a notice
    // asking for the send again. What was registered (the spooler's acceptance) stays.
    QCoro::Task<> _acompanharTrabalho(qint64 processoId, QString impressora, int trabalho);

    // --- Local journal of sends -----------------------------------------------------------------
    SendJournal *journal() const;
    // Sends of this workstation still to be registered on the service.
    int enviosPorRegistar() const { return _enviosPorRegistar; }
    // "Registar agora": a round of the outbox that does not wait the minute between attempts, and
    // what it did: sends registered, sends still waiting and the latest reason one waits for.
    struct RondaRegisto {
        int registados = 0;
        int aEspera = 0;
        QString motivo;
    };
    QCoro::Task<RondaRegisto> registarAgora();

    // Rows of processos() that pass the three filters, in list order. Kept up to date: computed
    // when the list or a filter changes, not per call.
    const QList<ProcessoCorte> &pedidosFiltrados() const { return _pedidosFiltrados; }
    // Rows "Apenas prontos com R01/SVG" hides only because their files were never read (they pass
    // the other two filters); 0 when that filter is off.
    int ocultosPorVerificar() const { return _ocultosPorVerificar; }
    // "Todos" followed by every distinct non-empty trimmed material, sorted on lower-case forms.
    const QStringList &materiaisDisponiveis() const { return _materiaisDisponiveis; }
    // The send button may be pressed: a valid R01 is loaded and no send is asked for or running.
    bool podeEnviar() const;

    // --- Filters and panel (immediate) ----------------------------------------------------------
    void setFiltroEstado(const QString &estado); // an empty choice is ignored
    void setApenasProntos(bool apenasProntos);
    void setDetalheMaximizado(bool maximizado);
    void _alternarMaterial(const QString &material);
    void _limparMateriais();

    // --- Loading --------------------------------------------------------------------------------
    QCoro::Task<> _carregarPendentes(); // both tables' list; refused while one runs; no selection after
    // Opens the row as the new open process and loads its detail, then R01, drawings and send log.
    QCoro::Task<> _carregarDetalhe(ProcessoCorte processo);
    // A table's history (the settings' table by default), under the blocking overlay.
    QCoro::Task<> _carregarHistorico(std::optional<qint64> mesa = std::nullopt);
    QCoro::Task<> _abrirConfiguracao(); // the settings dialog, and its result applied

    void _mostrarSnackBar(const QString &texto);
    void _removerAvisos();
    QCoro::Task<> _enviarMesa(); // the send button's action

signals:
    // The list or a filter changed: pedidosFiltrados(), materiaisDisponiveis(), the filters and
    // carregandoPendentes() may differ; the table model is reset.
    void listChanged();
    // processoAberto() was replaced (another row, or none); the new one announces its own changes.
    void selectionChanged();
    void maximizedChanged(); // detalheMaximizado()
    // enviando(), confirmandoEnvio(), envioEmCursoChave() or mesaEmEnvio() changed, or the open
    // process's detail (and so podeEnviar()); also when a send to either table starts or ends.
    void sendFlagsChanged();
    // A send was made and starts now; it is announced again by sendFlagsChanged when it ends.
    void envioCriado(EnvioMesa *envio);
    void sendProgressChanged(); // progressoEnvio()
    void overlayChanged();      // mensagemBloqueio()
    // historico() changed; also after every successful history load, even with the same events.
    void historyChanged();
    // One row of processos() changed in place (its temR01/temSvg flags) and pedidosFiltrados() kept
    // the same rows: redraw that row only. When the rows shown change, listChanged() comes instead.
    void rowChanged(qint64 processoId);
    void configChanged();                    // config()
    void journalChanged();                   // enviosPorRegistar()
    void queueStateChanged();                // estadoFilaMesa2()
    void jobStateChanged(qint64 processoId); // estadoTrabalho(processoId)
    void noticeQueued(const QString &texto); // one notice, shown after those already queued
    void noticesCleared();                   // drop every notice shown or waiting

private:
    void _limparContextoProcesso(); // forgets the selection; filters, list and caches stay
    // Makes `processo` the open process (none when null) and closes the one before.
    void _abrirProcesso(std::shared_ptr<ProcessoAberto> processo);
    // The new list in one step; the old one is let go off the UI thread.
    void _definirLista(PedidosFiltro::Lista lista);
    void _ligarJournal();
    void _avisarJournal();
    QCoro::Task<> _avisarEnviosPorTerminar();
    void _aposRespostaDoServico();
    void _recalcularFiltrados();
    void _substituirLinha(qint64 processoId, const ProcessoCorte::Changes &changes);
    // Runs the operation under the blocking overlay with that message; a failure becomes a debug
    // line and the notice "Não foi possível concluir a operação.". True when it succeeded.
    QCoro::Task<bool> _executarComBloqueio(QString mensagem, std::function<QCoro::Task<>()> operacao);
    void _cancelarConfirmacaoEnvio(const QString &mensagem);
    QCoro::Task<> _mostrarResultadoEnvioDialog(std::optional<QString> erroRegisto, ResultadoEnvioMesa resultado,
                                               qint64 processoId, int mesa);

    Options _options;
    std::shared_ptr<const AppLocalizations> _textos;
    EscolherMesa _escolherMesa;
    MostrarResultado _mostrarResultado;
    AbrirDialogo _abrirDialogo;
    AvisarEnvios _avisarEnvios;

    QString _filtroEstado;
    QSet<QString> _materiaisSelecionados;
    bool _apenasProntos = false;
    std::optional<QString> _mensagemBloqueio;
    AppConfig _config;
    QList<ProcessoCorte> _processos;
    QList<EventoHistorico> _historico;
    qint64 _historicoMesa = 0;
    std::shared_ptr<ProcessoAberto> _aberto;
    bool _confirmandoEnvio = false;
    bool _carregandoPendentes = false;
    bool _detalheMaximizado = false;
    QHash<qint64, ProcessoDetalhe> _cacheDetalhes;
    QHash<qint64, QDateTime> _detalheRecebidoEm; // beside _cacheDetalhes
    QHash<qint64, QList<ProcessoLog>> _cacheLogs;
    QList<ProcessoCorte> _pedidosFiltrados;
    int _ocultosPorVerificar = 0;
    QStringList _materiaisDisponiveis;
    // The running sends by table (index 1 and 2); each also held by the coroutine awaiting it.
    std::shared_ptr<EnvioMesa> _envios[3];
    bool _listaFalhou = false;
    // Counts settings changes: a list load begun before one does not bring the old settings back.
    quint64 _configGeracao = 0;
    int _enviosPorRegistar = 0;
    std::optional<EstadoFila> _estadoFila;
    quint64 _leituraFila = 0;
    QHash<qint64, EstadoTrabalho> _trabalhos;
};
