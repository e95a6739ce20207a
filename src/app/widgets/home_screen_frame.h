#pragma once

#include "models/app_config.h"

#include <QWidget>

#include <functional>

// The logged-in slot's frame: the logo, the operator and company, and "Sair".
class HomeScreenFrame final : public QWidget {
    Q_OBJECT
public:
    HomeScreenFrame(AppConfig config, std::function<void()> onLogout, QWidget *parent = nullptr);

    const AppConfig &config() const { return config_; }

private:
    AppConfig config_;
    std::function<void()> onLogout_;
};
