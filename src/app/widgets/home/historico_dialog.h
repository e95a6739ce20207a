#pragma once

#include "models/evento_historico.h"

#include <QCoroTask>
#include <QDialog>

class TabelaDados;

// The table's history after "Histórico": every event, newest first, until the operator closes it.
class HistoricoDialog final : public QDialog {
    Q_OBJECT
public:
    HistoricoDialog(const QList<EventoHistorico> &eventos, QWidget *parent);

    // The events newest first; equal times keep the service's order.
    static QList<EventoHistorico> ordenar(QList<EventoHistorico> eventos);
    static QCoro::Task<> mostrar(QWidget *parent, QList<EventoHistorico> eventos);

    TabelaDados *tabela() const { return _tabela; }

private:
    TabelaDados *_tabela;
};
