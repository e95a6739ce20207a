#pragma once

#include "models/app_config.h"

#include <QCoroTask>
#include <QDialog>

#include <optional>

// Which cutting table a process goes to: "Cancelar", table 1 on its port, table 2 on its printer.
// Modal; a click beside it does not close it; Escape cancels.
class EscolherMesaDialog final : public QDialog {
    Q_OBJECT
public:
    EscolherMesaDialog(qint64 processoId, const AppConfig &config, QWidget *parent);

    // Shows the dialog and gives 1, 2, or nothing when cancelled or gone.
    static QCoro::Task<std::optional<int>> escolher(QWidget *parent, qint64 processoId, AppConfig config);
};
