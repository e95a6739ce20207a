/*
 * Declares a login widget that works through one LoginScreenState, built from the login callback
 * and, in the longer constructor, a set of options. Code outside reaches that state and the notice
 * bar through the two getters. The start-up report, for example, connects to the state's changed
 * signal and then looks for the user field among the screen's children.
 */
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

    // Must not be null once the constructor returns: the start-up watcher dereferences it at once.
    LoginScreenState *state() const { return _state; }
    SnackBar *snackBar() const { return _snackBar; }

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

    // Has no initialiser here, unlike the pointers below, so both constructors must lead to it
    // being set.
    LoginScreenState *_state;
    QStackedLayout *_pages = nullptr;
    QLineEdit *_utilizador = nullptr;
    QLabel *_utilizadorErro = nullptr;
    QLineEdit *_password = nullptr;
    QLabel *_passwordErro = nullptr;
    QCheckBox *_guardarSenha = nullptr;
    QLabel *_semCofre = nullptr;
    QLabel *_erro = nullptr;
    QLabel *_erroCausa = nullptr;
    QPushButton *_entrarBotao = nullptr;
    QPushButton *_configuracao = nullptr;
    QPushButton *_acerca = nullptr;
    ButtonSpinner *_entrarSpinner = nullptr;
    SnackBar *_snackBar = nullptr;
    bool _carregamentoIniciado = false;
    bool _estavaAEntrar = false;
};
