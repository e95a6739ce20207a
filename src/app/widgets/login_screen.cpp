/*
 * Shows a loading page first and swaps in the login form once the state object reports that its
 * stores are read. Building the form and starting that read are put off until the first frame is
 * out, with timers as a fallback. After that, edits and clicks go to the state, the state signals
 * a change, and one render function copies its values back to the widgets. Fields, errors and
 * focus are therefore decided in that function, not in the separate handlers.
 */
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
    // A hidden label takes no room in the layout, so the form grows when the error appears. The
    // text is fixed here; afterwards only the visibility changes.
    label->hide();
    return label;
}

void setInvalid(QLineEdit *field, bool invalid)
{
    // Style sheet rules that test a property are not applied again when it changes, hence the
    // unpolish and polish. That is costly enough to skip when nothing changed. A field that never
    // had the property reads as false, so a first call with false does nothing.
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
    // The column is added to its layout with an alignment, so it gets its hinted width instead of
    // being stretched. The hint therefore names the full width, while the height still follows the
    // contents.
    QSize sizeHint() const override { return {LoginScreen::maxColumnWidth, QWidget::sizeHint().height()}; }
};

} // namespace

LoginScreen::LoginScreen(LoginScreenState::OnLogin onLogin, QWidget *parent)
    : LoginScreen(std::move(onLogin), LoginScreenState::Options{}, parent)
{
}

LoginScreen::LoginScreen(LoginScreenState::OnLogin onLogin, LoginScreenState::Options options, QWidget *parent)
    : QWidget(parent)
    , _state(new LoginScreenState(std::move(onLogin), std::move(options), this))
{
    setObjectName(QStringLiteral("loginScreen"));
    setAttribute(Qt::WA_StyledBackground);

    _pages = new QStackedLayout(this);

    // While the stores work, only a centred progress indicator.
    auto *loadingPage = new QWidget(this);
    auto *loadingLayout = new QVBoxLayout(loadingPage);
    auto *spinner = new Spinner(40, loadingPage);
    spinner->setObjectName(QStringLiteral("loadingIndicator"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    // Added first, so this is page 0 and the form becomes page 1. The render function switches
    // pages by these numbers.
    _pages->addWidget(loadingPage);

    // Connected before the form exists; a change that arrives early is ignored by the render
    // function. The snack bar used below is also created with the form, so the saved-settings
    // signal must come after it.
    connect(_state, &LoginScreenState::changed, this, &LoginScreen::_render);
    connect(_state, &LoginScreenState::configuracaoGuardada, this,
            [this] { _snackBar->showMessage(AppLocalizationsScope::of(this).settingsSaved()); });

    // The form is built and the stores are read once the first frame (the loading indicator) is
    // out: both are a large share of the start (the credential store's first use loads the
    // Secret Service client libraries). Not shown, or not drawn soon (minimised), it goes ahead.
    QTimer::singleShot(0, this, [this] {
        // Runs on the first turn of the event loop. If the screen is visible by then, loading is
        // left to the paint event or to the deadline below.
        if (!isVisible()) {
            _carregar();
        }
    });
    // The deadline, for a screen that is visible but gets no paint event. If loading has already
    // started, this call does nothing.
    QTimer::singleShot(carregarAteMs, this, &LoginScreen::_carregar);
}

void LoginScreen::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // Several paints may queue this call before the first one runs; the flag is tested again in
    // _carregar, so only one has an effect.
    if (!_carregamentoIniciado) {
        // After this pass has reached the screen.
        QTimer::singleShot(0, this, &LoginScreen::_carregar);
    }
}

void LoginScreen::keyPressEvent(QKeyEvent *event)
{
    // Escape gives up a login that takes too long; its answer will change nothing.
    if (event->key() == Qt::Key_Escape && _state->entrando()) {
        // Escape is consumed only while a login is running; at other times it goes to the base
        // class like any other key.
        _state->cancelarEntrada();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LoginScreen::_carregar()
{
    // Up to three routes lead here: the first timer, the deadline and the paint event. The flag is
    // set before the work, so a nested call finds it already taken. The form comes before the
    // store read because the state's signals are rendered into its fields.
    if (!_carregamentoIniciado) {
        _carregamentoIniciado = true;
        _construirFormulario();
        _render();
        _state->_carregarConfig();
    }
}

// The form page, built once the first frame is out: until the stores are read only the
// loading page shows.
void LoginScreen::_construirFormulario()
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("loginScroll"));
    // Lets the canvas fill the viewport, which gives the stretches above and below the column room
    // to centre it. In a window too low for the form, the canvas keeps its minimum height and
    // scrolls.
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
    // Automatic spacing is off, so each gap is an explicit spacer and an error label sits directly
    // under its field.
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
    _utilizador = new QLineEdit(column);
    _utilizador->setObjectName(QStringLiteral("utilizadorField"));
    _utilizador->setAccessibleName(l10n.userLabel());
    form->addWidget(_utilizador);
    _utilizadorErro = fieldError(QStringLiteral("utilizadorErro"), l10n.requiredField(), column);
    form->addWidget(_utilizadorErro);
    form->addSpacing(16);

    form->addWidget(loginFieldLabel(l10n.passwordLabel(), column));
    form->addSpacing(6);
    _password = new QLineEdit(column);
    _password->setObjectName(QStringLiteral("passwordField"));
    _password->setAccessibleName(l10n.passwordLabel());
    _password->setEchoMode(QLineEdit::Password);
    form->addWidget(_password);
    _passwordErro = fieldError(QStringLiteral("passwordErro"), l10n.requiredField(), column);
    form->addWidget(_passwordErro);
    form->addSpacing(12);

    _guardarSenha = new QCheckBox(l10n.rememberPassword(), column);
    _guardarSenha->setObjectName(QStringLiteral("guardarSenhaCheck"));
    form->addWidget(_guardarSenha);
    _semCofre = new QLabel(l10n.passwordStoreUnavailableNotice(), column);
    _semCofre->setObjectName(QStringLiteral("semCofreLabel"));
    _semCofre->setProperty("role", QStringLiteral("hint"));
    _semCofre->setWordWrap(true);
    // The notice and tooltip are settled once, here. Rendering checks availability again only to
    // enable or disable the box.
    if (_state->guardarSenhaDisponivel()) {
        _semCofre->hide();
    } else {
        _guardarSenha->setToolTip(l10n.passwordStoreUnavailable());
    }
    form->addWidget(_semCofre);
    form->addSpacing(12);

    _erro = new QLabel(column);
    _erro->setObjectName(QStringLiteral("erroLabel"));
    _erro->setProperty("role", QStringLiteral("error"));
    _erro->setWordWrap(true);
    _erro->hide();
    form->addWidget(_erro);
    // The class of cause, smaller, under the sentence.
    _erroCausa = new QLabel(column);
    _erroCausa->setObjectName(QStringLiteral("erroCausaLabel"));
    _erroCausa->setProperty("role", QStringLiteral("errorCause"));
    _erroCausa->setWordWrap(true);
    _erroCausa->hide();
    // Spacers stay when the labels around them are hidden: with no error showing, 12 + 4 + 12 = 28
    // pixels remain between the notice and the button.
    form->addSpacing(4);
    form->addWidget(_erroCausa);
    form->addSpacing(12);

    _entrarBotao = new QPushButton(Icons::login(Theme::onPrimary), l10n.loginButton(), column);
    _entrarBotao->setObjectName(QStringLiteral("entrarButton"));
    _entrarBotao->setProperty("variant", QStringLiteral("filled"));
    _entrarBotao->setIconSize(QSize(18, 18));
    _entrarBotao->setMinimumHeight(44);
    form->addWidget(_entrarBotao);
    form->addSpacing(10);

    _configuracao = new QPushButton(Icons::settings(Theme::primary), l10n.settingsButton(), column);
    _configuracao->setObjectName(QStringLiteral("configuracaoButton"));
    _configuracao->setProperty("variant", QStringLiteral("outlined"));
    _configuracao->setIconSize(QSize(18, 18));
    _configuracao->setMinimumHeight(44);
    form->addWidget(_configuracao);
    form->addSpacing(6);
    _acerca = new QPushButton(l10n.aboutTitle(), column);
    _acerca->setObjectName(QStringLiteral("acercaButton"));
    _acerca->setProperty("variant", QStringLiteral("text"));
    form->addWidget(_acerca, 0, Qt::AlignHCenter);

    canvasLayout->addStretch(1);
    canvasLayout->addWidget(column, 0, Qt::AlignHCenter);
    canvasLayout->addStretch(1);
    // With the 24-pixel margins on both sides, a viewport narrower than 328 pixels scrolls
    // sideways instead of squeezing the column further.
    column->setMinimumWidth(280);
    scroll->setWidget(canvas);
    _pages->addWidget(scroll);

    _entrarSpinner = new ButtonSpinner(_entrarBotao, Theme::onPrimary);

    _snackBar = new SnackBar(this);

    // textEdited fires for the operator's typing but not for setText, so values written back by
    // the render function do not return to the state as edits.
    connect(_utilizador, &QLineEdit::textEdited, _state, &LoginScreenState::setUtilizador);
    connect(_password, &QLineEdit::textEdited, _state, &LoginScreenState::setPassword);
    connect(_password, &QLineEdit::returnPressed, this, &LoginScreen::_entrar);
    connect(_entrarBotao, &QPushButton::clicked, this, &LoginScreen::_entrar);
    connect(_configuracao, &QPushButton::clicked, this, &LoginScreen::_abrirConfiguracao);
    connect(_acerca, &QPushButton::clicked, this,
            [this] { AcercaDialog::mostrar(this, _state->config().servidorSoap()); });
    // clicked, unlike toggled, is not emitted by setChecked, so the render call inside does not
    // trigger this handler again.
    connect(_guardarSenha, &QCheckBox::clicked, this, [this](bool checked) {
        _state->_alterarGuardarSenha(checked);
        // A change the state refused must not stay ticked on screen.
        _render();
    });
}

void LoginScreen::_entrar() { _state->_entrar(); }

void LoginScreen::_abrirConfiguracao()
{
    // The callback can outlive the screen. The QPointer then reads null and the answer is nullopt,
    // the same type a dialog without a result can give, instead of a dialog opened on a deleted
    // parent.
    QPointer<LoginScreen> self(this);
    _state->_abrirConfiguracao([self](AppConfig config) -> QCoro::Task<std::optional<AppConfig>> {
        if (!self) {
            co_return std::nullopt;
        }
        co_return co_await ConfigDialog::abrir(self, std::move(config));
    });
}

void LoginScreen::_render()
{
    if (_utilizador == nullptr) {
        return; // the loading page alone, until the form is built
    }
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    const bool carregando = _state->carregando();
    const bool entrando = _state->entrando();
    // Must be read before the page is switched on the next line, or the end of loading could not
    // be noticed below.
    const bool wasLoading = _pages->currentIndex() == 0;
    _pages->setCurrentIndex(carregando ? 0 : 1);

    // Only texts the state changed are written back: typing must not move the cursor.
    if (_utilizador->text() != _state->utilizador()) {
        _utilizador->setText(_state->utilizador());
    }
    if (_password->text() != _state->password()) {
        _password->setText(_state->password());
    }
    // The fields are enabled again before the focus calls further down, since a disabled widget
    // cannot take the focus.
    _utilizador->setEnabled(!entrando);
    _password->setEnabled(!entrando);
    // Always taken from the state, which is what unticks the box after a refused change.
    _guardarSenha->setChecked(_state->guardarSenha());
    _guardarSenha->setEnabled(!entrando && _state->guardarSenhaDisponivel());
    _configuracao->setEnabled(!entrando);

    _utilizadorErro->setVisible(_state->utilizadorObrigatorio());
    setInvalid(_utilizador, _state->utilizadorObrigatorio());
    _passwordErro->setVisible(_state->passwordObrigatorio());
    setInvalid(_password, _state->passwordObrigatorio());

    if (const auto erro = _state->erro()) {
        // Any error other than a refused login gets the preferences text.
        _erro->setText(*erro == LoginScreenState::Erro::Autenticacao ? l10n.loginFailed()
                                                                     : l10n.loginPreferencesError());
        _erro->show();
    } else {
        _erro->clear();
        _erro->hide();
    }
    const std::optional<LoginFailure> &causa = _state->causaErro();
    // A cause is shown only beside a refused login; with another error, or none, an old cause is
    // cleared.
    if (causa && _state->erro() == LoginScreenState::Erro::Autenticacao) {
        _erroCausa->setText(LoginScreenState::textoCausa(l10n, *causa));
        _erroCausa->show();
    } else {
        _erroCausa->clear();
        _erroCausa->hide();
    }

    // Once loaded, the cursor waits where the operator types next.
    if (wasLoading && !carregando && !entrando && isVisible()) {
        (_utilizador->text().isEmpty() ? _utilizador : _password)->setFocus();
    }
    // After a refused login the password is the likely fault: ready to be typed over.
    if (_estavaAEntrar && !entrando && _state->erro() == LoginScreenState::Erro::Autenticacao) {
        // Happens once per refusal. The render that sees the login end finds the flag true and
        // moves the focus; the next one finds it false and leaves the cursor where the operator
        // put it.
        _password->setFocus();
        _password->selectAll();
    }
    // Stored after the test above, which needs the value from the previous render.
    _estavaAEntrar = entrando;

    // With the button and the password field both disabled, neither a click nor Enter can ask for
    // a second login while one is running.
    _entrarBotao->setEnabled(!entrando);
    _entrarSpinner->show(entrando, entrando ? l10n.loggingIn() : l10n.loginButton(), Icons::login(Theme::onPrimary));
}
