#include "widgets/login_screen.h"

#include "l10n/app_localizations.h"
#include "widgets/acerca_dialog.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/common/button_spinner.h"
#include "widgets/config_dialog.h"
#include "widgets/icons.h"
#include "widgets/logo.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Longest the stores wait for the first frame.
constexpr int carregarAteMs = 250;

QLabel *loginFieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("fieldLabel"));
    return label;
}

QLabel *fieldError(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setProperty("role", QStringLiteral("fieldError"));
    label->hide();
    return label;
}

void setInvalid(QLineEdit *field, bool invalid)
{
    if (field->property("invalid").toBool() != invalid) {
        field->setProperty("invalid", invalid);
        field->style()->unpolish(field);
        field->style()->polish(field);
    }
}

// The form's column: 460 wide when there is room, narrower (down to its minimum) when not.
class Column final : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {LoginScreen::maxColumnWidth, QWidget::sizeHint().height()}; }
};

} // namespace

LoginScreen::LoginScreen(LoginScreenState::OnLogin onLogin, QWidget *parent)
    : LoginScreen(std::move(onLogin), LoginScreenState::Options{}, parent)
{
}

LoginScreen::LoginScreen(LoginScreenState::OnLogin onLogin, LoginScreenState::Options options, QWidget *parent)
    : QWidget(parent)
    , state_(new LoginScreenState(std::move(onLogin), std::move(options), this))
{
    setObjectName(QStringLiteral("loginScreen"));
    setAttribute(Qt::WA_StyledBackground);

    pages_ = new QStackedLayout(this);

    // While the stores work, only a centred progress indicator.
    auto *loadingPage = new QWidget(this);
    auto *loadingLayout = new QVBoxLayout(loadingPage);
    auto *spinner = new Spinner(40, loadingPage);
    spinner->setObjectName(QStringLiteral("loadingIndicator"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    pages_->addWidget(loadingPage);

    connect(state_, &LoginScreenState::changed, this, &LoginScreen::_render);
    connect(state_, &LoginScreenState::configuracaoGuardada, this,
            [this] { snackBar_->showMessage(AppLocalizationsScope::of(this).settingsSaved()); });

    // The form is built and the stores are read once the first frame (the loading indicator) is
    // out: both are a large share of the start (the credential store's first use loads the
    // Secret Service client libraries). Not shown, or not drawn soon (minimised), it goes ahead.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible()) {
            _carregar();
        }
    });
    QTimer::singleShot(carregarAteMs, this, &LoginScreen::_carregar);
}

void LoginScreen::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!carregamentoIniciado_) {
        // After this pass has reached the screen.
        QTimer::singleShot(0, this, &LoginScreen::_carregar);
    }
}

void LoginScreen::keyPressEvent(QKeyEvent *event)
{
    // Escape gives up a login that takes too long; its answer will change nothing.
    if (event->key() == Qt::Key_Escape && state_->entrando()) {
        state_->cancelarEntrada();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LoginScreen::_carregar()
{
    if (!carregamentoIniciado_) {
        carregamentoIniciado_ = true;
        _construirFormulario();
        _render();
        state_->_carregarConfig();
    }
}

// The form page, built once the first frame is out: until the stores are read only the
// loading page shows.
void LoginScreen::_construirFormulario()
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("loginScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Only the fields and buttons take the focus: no empty Tab stop between the last button and
    // the first field.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *canvas = new QWidget(scroll);
    auto *canvasLayout = new QVBoxLayout(canvas);
    canvasLayout->setContentsMargins(24, 24, 24, 24);

    auto *column = new Column(canvas);
    column->setObjectName(QStringLiteral("loginColumn"));
    column->setMaximumWidth(maxColumnWidth);
    column->setProperty("role", QStringLiteral("card"));
    column->setAttribute(Qt::WA_StyledBackground);
    auto *form = new QVBoxLayout(column);
    form->setContentsMargins(28, 28, 28, 28);
    form->setSpacing(0);

    form->addWidget(Logo::label(logoHeight, column), 0, Qt::AlignHCenter);
    form->addSpacing(18);

    auto *title = new QLabel(l10n.loginTitle(), column);
    title->setObjectName(QStringLiteral("loginTitle"));
    title->setProperty("role", QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    titleFont.setPixelSize(24);
    titleFont.setWeight(QFont::ExtraBold);
    title->setFont(titleFont);
    form->addWidget(title);
    form->addSpacing(28);

    form->addWidget(loginFieldLabel(l10n.userLabel(), column));
    form->addSpacing(6);
    utilizador_ = new QLineEdit(column);
    utilizador_->setObjectName(QStringLiteral("utilizadorField"));
    utilizador_->setAccessibleName(l10n.userLabel());
    form->addWidget(utilizador_);
    utilizadorErro_ = fieldError(QStringLiteral("utilizadorErro"), l10n.requiredField(), column);
    form->addWidget(utilizadorErro_);
    form->addSpacing(16);

    form->addWidget(loginFieldLabel(l10n.passwordLabel(), column));
    form->addSpacing(6);
    password_ = new QLineEdit(column);
    password_->setObjectName(QStringLiteral("passwordField"));
    password_->setAccessibleName(l10n.passwordLabel());
    password_->setEchoMode(QLineEdit::Password);
    form->addWidget(password_);
    passwordErro_ = fieldError(QStringLiteral("passwordErro"), l10n.requiredField(), column);
    form->addWidget(passwordErro_);
    form->addSpacing(12);

    guardarSenha_ = new QCheckBox(l10n.rememberPassword(), column);
    guardarSenha_->setObjectName(QStringLiteral("guardarSenhaCheck"));
    form->addWidget(guardarSenha_);
    semCofre_ = new QLabel(l10n.passwordStoreUnavailableNotice(), column);
    semCofre_->setObjectName(QStringLiteral("semCofreLabel"));
    semCofre_->setProperty("role", QStringLiteral("hint"));
    semCofre_->setWordWrap(true);
    if (state_->guardarSenhaDisponivel()) {
        semCofre_->hide();
    } else {
        guardarSenha_->setToolTip(l10n.passwordStoreUnavailable());
    }
    form->addWidget(semCofre_);
    form->addSpacing(12);

    erro_ = new QLabel(column);
    erro_->setObjectName(QStringLiteral("erroLabel"));
    erro_->setProperty("role", QStringLiteral("error"));
    erro_->setWordWrap(true);
    erro_->hide();
    form->addWidget(erro_);
    // The class of cause, smaller, under the sentence.
    erroCausa_ = new QLabel(column);
    erroCausa_->setObjectName(QStringLiteral("erroCausaLabel"));
    erroCausa_->setProperty("role", QStringLiteral("errorCause"));
    erroCausa_->setWordWrap(true);
    erroCausa_->hide();
    form->addSpacing(4);
    form->addWidget(erroCausa_);
    form->addSpacing(12);

    entrar_ = new QPushButton(Icons::login(Theme::onPrimary), l10n.loginButton(), column);
    entrar_->setObjectName(QStringLiteral("entrarButton"));
    entrar_->setProperty("variant", QStringLiteral("filled"));
    entrar_->setIconSize(QSize(18, 18));
    entrar_->setMinimumHeight(44);
    form->addWidget(entrar_);
    form->addSpacing(10);

    configuracao_ = new QPushButton(Icons::settings(Theme::primary), l10n.settingsButton(), column);
    configuracao_->setObjectName(QStringLiteral("configuracaoButton"));
    configuracao_->setProperty("variant", QStringLiteral("outlined"));
    configuracao_->setIconSize(QSize(18, 18));
    configuracao_->setMinimumHeight(44);
    form->addWidget(configuracao_);
    form->addSpacing(6);
    acerca_ = new QPushButton(l10n.aboutTitle(), column);
    acerca_->setObjectName(QStringLiteral("acercaButton"));
    acerca_->setProperty("variant", QStringLiteral("text"));
    form->addWidget(acerca_, 0, Qt::AlignHCenter);

    canvasLayout->addStretch(1);
    canvasLayout->addWidget(column, 0, Qt::AlignHCenter);
    canvasLayout->addStretch(1);
    column->setMinimumWidth(280);
    scroll->setWidget(canvas);
    pages_->addWidget(scroll);

    entrarSpinner_ = new ButtonSpinner(entrar_, Theme::onPrimary);

    snackBar_ = new SnackBar(this);

    connect(utilizador_, &QLineEdit::textEdited, state_, &LoginScreenState::setUtilizador);
    connect(password_, &QLineEdit::textEdited, state_, &LoginScreenState::setPassword);
    connect(password_, &QLineEdit::returnPressed, this, &LoginScreen::_entrar);
    connect(entrar_, &QPushButton::clicked, this, &LoginScreen::_entrar);
    connect(configuracao_, &QPushButton::clicked, this, &LoginScreen::_abrirConfiguracao);
    connect(acerca_, &QPushButton::clicked, this,
            [this] { AcercaDialog::mostrar(this, state_->config().servidorSoap()); });
    connect(guardarSenha_, &QCheckBox::clicked, this, [this](bool checked) {
        state_->_alterarGuardarSenha(checked);
        // A change the state refused must not stay ticked on screen.
        _render();
    });
}

void LoginScreen::_entrar() { state_->_entrar(); }

void LoginScreen::_abrirConfiguracao()
{
    QPointer<LoginScreen> self(this);
    state_->_abrirConfiguracao([self](AppConfig config) -> QCoro::Task<std::optional<AppConfig>> {
        if (!self) {
            co_return std::nullopt;
        }
        co_return co_await ConfigDialog::abrir(self, std::move(config));
    });
}

void LoginScreen::_render()
{
    if (utilizador_ == nullptr) {
        return; // the loading page alone, until the form is built
    }
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    const bool carregando = state_->carregando();
    const bool entrando = state_->entrando();
    const bool wasLoading = pages_->currentIndex() == 0;
    pages_->setCurrentIndex(carregando ? 0 : 1);

    // Only texts the state changed are written back: typing must not move the cursor.
    if (utilizador_->text() != state_->utilizador()) {
        utilizador_->setText(state_->utilizador());
    }
    if (password_->text() != state_->password()) {
        password_->setText(state_->password());
    }
    utilizador_->setEnabled(!entrando);
    password_->setEnabled(!entrando);
    guardarSenha_->setChecked(state_->guardarSenha());
    guardarSenha_->setEnabled(!entrando && state_->guardarSenhaDisponivel());
    configuracao_->setEnabled(!entrando);

    utilizadorErro_->setVisible(state_->utilizadorObrigatorio());
    setInvalid(utilizador_, state_->utilizadorObrigatorio());
    passwordErro_->setVisible(state_->passwordObrigatorio());
    setInvalid(password_, state_->passwordObrigatorio());

    if (const auto erro = state_->erro()) {
        erro_->setText(*erro == LoginScreenState::Erro::Autenticacao ? l10n.loginFailed()
                                                                     : l10n.loginPreferencesError());
        erro_->show();
    } else {
        erro_->clear();
        erro_->hide();
    }
    const std::optional<LoginFailure> &causa = state_->causaErro();
    if (causa && state_->erro() == LoginScreenState::Erro::Autenticacao) {
        erroCausa_->setText(LoginScreenState::textoCausa(l10n, *causa));
        erroCausa_->show();
    } else {
        erroCausa_->clear();
        erroCausa_->hide();
    }

    // Once loaded, the cursor waits where the operator types next.
    if (wasLoading && !carregando && !entrando && isVisible()) {
        (utilizador_->text().isEmpty() ? utilizador_ : password_)->setFocus();
    }
    // After a refused login the password is the likely fault: ready to be typed over.
    if (estavaAEntrar_ && !entrando && state_->erro() == LoginScreenState::Erro::Autenticacao) {
        password_->setFocus();
        password_->selectAll();
    }
    estavaAEntrar_ = entrando;

    entrar_->setEnabled(!entrando);
    entrarSpinner_->show(entrando, entrando ? l10n.loggingIn() : l10n.loginButton(), Icons::login(Theme::onPrimary));
}
