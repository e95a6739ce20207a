#pragma once

#include "models/app_config.h"

#include <QString>

// The settings dialog's state, free of widgets: the field texts and the drop-down values, filled
// from the opening settings. A stored value outside a list's options stays here until the
// operator picks one.
struct ConfigCampos {
    QString servidor;
    QString impressoraMesa2;
    QString empresa;
    QString utilizador;
    QString portaCom;
    QString intervalo;
    QString mesa;
    QString sessao;
    qint64 baudRate = 0;
    qint64 dataBits = 0;
    QString paridade;
    qint64 stopBits = 0;
    QString controleFluxo;

    static ConfigCampos from(const AppConfig &config);

    // The new settings from the opening ones and this state, field by field: the address
    // normalised, the port and printer trimmed (an emptied port keeps the opening one), numbers
    // that do not read keep the opening value.
    AppConfig construir(const AppConfig &abertura) const;
};
