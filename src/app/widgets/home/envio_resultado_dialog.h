#pragma once

#include "screens/home/home_screen_state.h"

#include <QCoroTask>
#include <QDialog>

class AppLocalizations;
class QLabel;
class QVBoxLayout;

// How a send went: an icon, the title, the message, the amber warning when the send could not be
// registered, "Detalhes" (closed) for a failure or an unregistered send, and "OK". At most 560 px wide; modal; a click beside it does not close it.
class EnvioResultadoDialog final : public QDialog {
    Q_OBJECT
public:
    EnvioResultadoDialog(const EnvioResultadoDialogo &dialogo, QWidget *parent);

    static constexpr int larguraMaxima = 560;
    static QCoro::Task<> mostrar(QWidget *parent, EnvioResultadoDialogo dialogo);

    // Table 2: the process whose job the dialog shows (0 for none), and the job's state as it changes.
    qint64 processoDoTrabalho() const { return _processoDoTrabalho; }
    void setEstadoTrabalho(const QString &texto);

private:
    qint64 _processoDoTrabalho = 0;
    QLabel *_estadoTrabalho = nullptr;
    void _ajustarAltura();
    void _adicionarDetalhes(QVBoxLayout &layout, const DetalhesEnvio &detalhes, const AppLocalizations &l10n);
};
