#pragma once

#include "models/app_config.h"

#include <QWidget>

class ElidedLabel;

// The strip under the top bar: table 1's line and table 2's printer, on one line.
class ConfigResumo final : public QWidget {
    Q_OBJECT
public:
    explicit ConfigResumo(QWidget *parent = nullptr);

    void render(const AppConfig &config);
    QString texto() const;

private:
    ElidedLabel *texto_;
};
