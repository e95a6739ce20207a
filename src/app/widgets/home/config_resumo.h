#pragma once

#include "models/app_config.h"
#include "models/estado_fila.h"

#include <QWidget>

class ElidedLabel;
class QLabel;
class QPushButton;

// The strip under the top bar: table 1's line and table 2's printer, on one line, and this
// workstation's sends (the chip while some wait to be registered, the button always).
class ConfigResumo final : public QWidget {
    Q_OBJECT
public:
    explicit ConfigResumo(QWidget *parent = nullptr);

    void render(const AppConfig &config);
    QString texto() const;
    // The chip "N envios por registar"; hidden when there are none.
    void setEnviosPorRegistar(int n);
    QPushButton *chip() const { return _chip; }
    // Table 2's queue beside its printer; hidden while unread or without a printer.
    void setEstadoFila(const std::optional<EstadoFila> &estado);

signals:
    void chipClicked();
    void enviosPostoPedidos();

private:
    ElidedLabel *_texto;
    QLabel *_fila;
    QPushButton *_chip;
    QPushButton *_enviosPosto;
};
