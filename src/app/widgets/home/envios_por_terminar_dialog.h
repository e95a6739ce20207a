#pragma once

#include "services/journal/send_journal.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>

// After login: the sends of an earlier run that did not complete (the program ended during them,
// or they were stopped because it ended), each with its process, table, start and the bytes known
// to have reached the table, and what the operator must do. Modal; closed only by "Entendido".
class EnviosPorTerminarDialog final : public QDialog {
    Q_OBJECT
public:
    EnviosPorTerminarDialog(const QList<EnvioPorAvisar> &envios, QWidget *parent);

    // Shows the dialog; true when the operator acknowledged it.
    static QCoro::Task<bool> mostrar(QWidget *parent, QList<EnvioPorAvisar> envios);

protected:
    void reject() override {}
};
