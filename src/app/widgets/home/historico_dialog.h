#pragma once

#include "models/evento_historico.h"

#include <QCoroTask>
#include <QDialog>

#include <functional>
#include <optional>

class QButtonGroup;
class QLabel;
class TabelaDados;

// A table's history after "Histórico": every event, newest first, until the operator closes it.
// It opens on the settings' table; "Mesa 1" and "Mesa 2" switch to the other one's history.
class HistoricoDialog final : public QDialog {
    Q_OBJECT
public:
    // Loads one table's history; nothing when the load failed (the workspace says so).
    using Carregar = std::function<QCoro::Task<std::optional<QList<EventoHistorico>>>(qint64 mesa)>;

    HistoricoDialog(const QList<EventoHistorico> &eventos, qint64 mesa, Carregar carregar, QWidget *parent);

    // The events newest first; equal times keep the service's order.
    static QList<EventoHistorico> ordenar(QList<EventoHistorico> eventos);
    static QCoro::Task<> mostrar(QWidget *parent, QList<EventoHistorico> eventos, qint64 mesa, Carregar carregar);

    TabelaDados *tabela() const { return _tabela; }
    // The table shown.
    qint64 mesa() const { return _mesa; }
    bool carregando() const { return _carregando; }

private:
    void _mostrar(const QList<EventoHistorico> &eventos, qint64 mesa);
    QCoro::Task<> _trocarMesa(qint64 mesa);

    Carregar _carregar;
    qint64 _mesa = 0;
    bool _carregando = false;
    QLabel *_titulo = nullptr;
    QButtonGroup *_mesas = nullptr;
    QLabel *_estado = nullptr;
    QLabel *_vazio = nullptr;
    TabelaDados *_tabela = nullptr;
};
