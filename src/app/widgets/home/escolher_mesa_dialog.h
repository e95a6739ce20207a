#pragma once

#include "models/app_config.h"
#include "screens/home/envio_anterior.h"

#include <QCoroTask>
#include <QDialog>

#include <optional>

// What the dialog knows of the tables besides the settings.
struct SituacaoMesas final {
    // The table that listed the process (its row's mesaId); 0 when unknown.
    int mesaDoProcesso = 0;
    // The process whose send runs to table 1 / table 2, if any: that button is disabled.
    std::optional<qint64> aEnviarMesa1;
    std::optional<qint64> aEnviarMesa2;
    // The process was sent before: said above the buttons, which then read "Enviar novamente".
    std::optional<EnvioAnterior> anterior;
    // Table 2's queue would hold or refuse the file: said above the buttons.
    std::optional<QString> avisoFilaMesa2;
};

// Which cutting table a process goes to: "Cancelar", table 1 on its port, table 2 on its printer.
// The button of the table that listed the process is the filled one (table 2 when unknown).
// Modal; a click beside it does not close it; Escape cancels.
class EscolherMesaDialog final : public QDialog {
    Q_OBJECT
public:
    EscolherMesaDialog(qint64 processoId, const AppConfig &config, QWidget *parent, SituacaoMesas situacao = {});

    // Shows the dialog and gives 1, 2, or nothing when cancelled or gone.
    static QCoro::Task<std::optional<int>> escolher(QWidget *parent, qint64 processoId, AppConfig config,
                                                    SituacaoMesas situacao = {});
};
