#pragma once

#include <QCoroTask>
#include <QDialog>

// Leaving the program while a send runs: the question names the send; "Continuar o envio" is the
// default (Escape and the window's own close keep the send too), "Parar o envio e sair" ends it.
class SairDuranteEnvioDialog final : public QDialog {
    Q_OBJECT
public:
    SairDuranteEnvioDialog(const QString &texto, QWidget *parent);

    // True when the operator chose to stop the send and leave.
    static QCoro::Task<bool> perguntar(QWidget *parent, QString texto);
};
