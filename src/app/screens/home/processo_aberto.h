#pragma once

#include "models/app_config.h"
#include "models/processo_corte.h"
#include "models/processo_detalhe.h"
#include "models/processo_log.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppLocalizations;

// The process open in the workspace: its row, its detail, R01 file, drawings and send log, each
// loaded with retries, and how each load stands. One object per selection: selecting makes a new
// one and closes the one before, so nothing is reset by hand. Once closed (or gone) a process
// drops every reply still to come, so a reply for a process that is no longer open changes
// nothing, here or in the workspace.
//
// It never reads the workspace: the workspace lends it what it needs when it opens it, and what
// the process learns for the workspace (its row's flags, the caches, notices) goes back one way,
// through the same Link.
class ProcessoAberto final : public QObject {
    Q_OBJECT
public:
    // A wait between two attempts of a load.
    using Esperar = std::function<QCoro::Task<>(std::chrono::milliseconds duracao)>;

    struct Link {
        AppConfig config;
        std::chrono::milliseconds clientTimeout{};
        Esperar wait;
        std::shared_ptr<const AppLocalizations> texts;
        // What the workspace kept of this process from an earlier selection.
        std::optional<ProcessoDetalhe> cachedDetail;
        QDateTime cachedDetailReceivedAt;
        std::optional<QList<ProcessoLog>> cachedLog;

        // Back to the workspace; called only while the process is open.
        std::function<void(const ProcessoCorte::Changes &changes)> rowChanged;
        // `received`: fresh from the service (its time is kept), not completed by R01 or drawings.
        std::function<void(const ProcessoDetalhe &detalhe, bool received)> detailCached;
        std::function<void(const QList<ProcessoLog> &logs)> logCached;
        std::function<void(const QString &texto)> notice;
        std::function<void()> serviceReplied;
    };

    ProcessoAberto(ProcessoCorte processo, Link link, QObject *parent = nullptr);
    ~ProcessoAberto() override;

    const ProcessoCorte &processo() const { return _processo; }
    qint64 processoId() const { return _processo.processoId(); }
    // Still the workspace's open process.
    bool aberto() const { return _aberto; }

    const std::optional<ProcessoDetalhe> &detalhe() const { return _detalhe; }
    // A detail load runs and there is nothing to show yet (no cached detail).
    bool carregandoDetalhe() const { return _carregandoDetalhe; }
    // The detail could not be loaded and none was kept.
    bool detalheFalhou() const { return _detalheFalhou; }
    // When the detail shown was received, once its reload has failed (it may be old); absent
    // otherwise.
    const std::optional<QDateTime> &detalheGuardadoEm() const { return _detalheGuardadoEm; }
    bool carregandoR01() const { return _carregandoR01; }
    const std::optional<QString> &erroR01() const { return _erroR01; }
    // The sheet drawings are still to come, or could not be loaded.
    bool carregandoDesenhos() const { return _carregandoDesenhos; }
    bool desenhosFalharam() const { return _desenhosFalharam; }
    const QList<ProcessoLog> &logs() const { return _logs; }
    bool carregandoLog() const { return _carregandoLog; }
    const std::optional<QString> &erroLog() const { return _erroLog; }

    // The detail, then R01, drawings and send log, one after the other, while the process is open.
    QCoro::Task<> _carregarDetalhe();
    QCoro::Task<> _carregarR01Opcional();
    QCoro::Task<> _carregarSvgChapasOpcional(ProcessoDetalhe detalhe);
    QCoro::Task<> _carregarLogOpcional();

    // A send is asked for: the send log's last failure no longer stands.
    void esquecerErroLog();
    // No longer the open process: what is still to come is dropped.
    void fechar();

signals:
    // detalhe(), carregandoDetalhe(), detalheFalhou() or detalheGuardadoEm() changed (also when R01
    // or drawings arrive inside the detail; see r01Changed/drawingsChanged for which part).
    void detailChanged();
    // The R01 of the detail, carregandoR01() or erroR01() changed.
    void r01Changed();
    // The drawings (chapaSvgs) of the detail, carregandoDesenhos() or desenhosFalharam() changed.
    void drawingsChanged();
    // logs(), carregandoLog() or erroLog() changed.
    void logChanged();

private:
    // The table number sent with the queries of this process.
    qint64 _mesa() const { return _processo.mesaId() == 0 ? 1 : _processo.mesaId(); }
    // A reply about this process: a kept detail's stale notice goes.
    void _servicoRespondeu();

    ProcessoCorte _processo;
    Link _link;
    bool _aberto = true;
    std::optional<ProcessoDetalhe> _detalhe;
    bool _carregandoDetalhe = false;
    bool _detalheFalhou = false;
    std::optional<QDateTime> _detalheGuardadoEm;
    bool _carregandoR01 = false;
    std::optional<QString> _erroR01;
    bool _carregandoDesenhos = false;
    bool _desenhosFalharam = false;
    QList<ProcessoLog> _logs;
    bool _carregandoLog = false;
    std::optional<QString> _erroLog;
};
