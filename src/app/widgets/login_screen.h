#pragma once

#include "screens/login_screen_state.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class ButtonSpinner;
class SnackBar;

// The first screen: draws LoginScreenState and calls its operations, nothing more.
class LoginScreen final : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(LoginScreenState::OnLogin onLogin, QWidget *parent = nullptr);
    LoginScreen(LoginScreenState::OnLogin onLogin, LoginScreenState::Options options, QWidget *parent = nullptr);

    LoginScreenState *state() const { return state_; }
    SnackBar *snackBar() const { return snackBar_; }

    // Column width and the logo's height.
    static constexpr int maxColumnWidth = 460;
    static constexpr int logoHeight = 74;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _carregar();
    void _construirFormulario();
    void _render();
    void _entrar();
    void _abrirConfiguracao();

    LoginScreenState *state_;
    QStackedLayout *pages_ = nullptr;
    QLineEdit *utilizador_ = nullptr;
    QLabel *utilizadorErro_ = nullptr;
    QLineEdit *password_ = nullptr;
    QLabel *passwordErro_ = nullptr;
    QCheckBox *guardarSenha_ = nullptr;
    QLabel *semCofre_ = nullptr;
    QLabel *erro_ = nullptr;
    QLabel *erroCausa_ = nullptr;
    QPushButton *entrar_ = nullptr;
    QPushButton *configuracao_ = nullptr;
    QPushButton *acerca_ = nullptr;
    ButtonSpinner *entrarSpinner_ = nullptr;
    SnackBar *snackBar_ = nullptr;
    bool carregamentoIniciado_ = false;
    bool estavaAEntrar_ = false;
};
