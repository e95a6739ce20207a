/*
 * Picks an event's display text: the trimmed error first, else the observation parsed through a
 * temporary ProcessoLog.
 */
#include "models/evento_historico.h"

#include "models/processo_log.h"

QString EventoHistorico::mensagemExibicao() const
{
    const QString erro = _v.mensagemErro.trimmed();
    if (!erro.isEmpty()) {
        return erro;
    }
    return ProcessoLog::comObservacao(0, QString(), _v.observacao, std::nullopt).mensagemExibicao();
}
