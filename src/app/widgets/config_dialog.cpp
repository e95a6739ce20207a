/*
 * Edits the workstation's settings in a modal dialog and hands back a new record when the operator
 * saves. The constructor unpacks the record into `_campos`, and the editable controls write their
 * changes there, so saving reads that state and not the widgets. The path of the shop's
 * certificate authority is not part of the record: it has its own opening and current values and
 * goes through ConfigStorage. The port and printer lists write into their text fields, whose
 * change signals carry the choice on to `_campos`. Callers go through abrir(), which opens the
 * dialog, waits for it to close and gives the result.
 */
#include "widgets/config_dialog.h"

#include "widgets/acerca_dialog.h"

#include "l10n/app_localizations.h"
#include "services/tables/glass_printer_service.h"
#include "services/tables/glass_serial_service.h"
#include "services/workstation/config_storage.h"
#include "services/workstation/extra_ca_certificates.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/common/dialog_await.h"
#include "widgets/select_box.h"
#include "widgets/theme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <exception>

namespace {

Q_LOGGING_CATEGORY(lcConfigDialog, "zerna.config")

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    // The "role" and "variant" properties set by these helpers are for the style sheet to select
    // on; they have no effect of their own.
    auto *label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("fieldLabel"));
    return label;
}

// A label over its control.
QWidget *labelled(const QString &label, QWidget *control, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(fieldLabel(label, box));
    // The layout belongs to `box`, so the control moves from the parent it was created with to
    // `box`, and is shown, hidden and deleted with it.
    layout->addWidget(control);
    control->setParent(box);
    return box;
}

QPushButton *button(const QString &name, const QString &text, const char *variant, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setProperty("variant", QString::fromLatin1(variant));
    // Buttons in a QDialog are auto-default unless told otherwise, and one with the focus would
    // then take the Enter key from "Guardar".
    b->setAutoDefault(false);
    return b;
}

// A small message dialog: a title, a selectable text and "Fechar".
QDialog *messageDialog(QWidget *parent, const QString &name, const QString &title, const QString &text)
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(parent);
    // The dialog deletes itself when closed, so a caller just opens it and must not keep the
    // pointer.
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(16);
    auto *heading = new QLabel(title, dialog);
    QFont f = heading->font();
    f.setPixelSize(18);
    f.setWeight(QFont::Bold);
    heading->setFont(f);
    layout->addWidget(heading);
    auto *body = new QLabel(text, dialog);
    body->setObjectName(QStringLiteral("messageText"));
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The text is shown as it is: a "<" in it must not be taken for markup.
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setMinimumWidth(320);
    layout->addWidget(body);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *fechar = button(QStringLiteral("fecharButton"), l10n.close(), "text", dialog);
    QObject::connect(fechar, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(fechar);
    layout->addLayout(row);
    return dialog;
}

} // namespace

// The opening record goes in with the edited state, so the new record is built from both.
AppConfig ConfigDialog::_construir(const AppConfig &abertura, const Campos &campos)
{
    return campos.construir(abertura);
}

// `_campos` is read from the member `_config`, because the parameter has been moved from by then.
// This needs `_config` to be declared before `_campos`.
ConfigDialog::ConfigDialog(AppConfig config, QWidget *parent)
    : QDialog(parent)
    , _config(std::move(config))
    , _campos(Campos::from(_config))
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    setObjectName(QStringLiteral("configDialog"));
    setWindowTitle(l10n.configTitle());
    setModal(true);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(14);

    outer->addWidget(Theme::dialogTitle(l10n.configTitle(), QStringLiteral("configTitle"), this));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("configScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content keeps its own fixed width and the height adjustSize() gives it below, instead of
    // being squeezed into the viewport.
    scroll->setWidgetResizable(false);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("configContent"));
    content->setFixedWidth(contentWidth);
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(16);

    // 1. Service address (host only; "Guardar" turns it into the full address).
    _servidor = _textField(QStringLiteral("servidorField"), _campos.servidor, true);
    // textEdited is enough here, as nothing in the dialog sets this field from code; the printer
    // and port fields are set that way and need textChanged.
    connect(_servidor, &QLineEdit::textEdited, this, [this](const QString &t) { _campos.servidor = t; });
    rows->addWidget(labelled(l10n.serverLabel(), _servidor, content));

    // The shop's own certificate authority, for a service whose certificate the system does not
    // know (read with the settings, not from the record).
    _caLojaAbertura = ConfigStorage().caDaLoja();
    _caLoja = _caLojaAbertura;
    // Read-only: the path changes through the two buttons beside it, so a new one goes through the
    // check in _usarCaLoja().
    _caLojaField = _textField(QStringLiteral("caLojaField"), _caLoja, false);
    _caLojaField->setPlaceholderText(l10n.shopCaNone());
    auto *caRow = new QHBoxLayout;
    caRow->setSpacing(12);
    caRow->addWidget(labelled(l10n.shopCaLabel(), _caLojaField, content), 1);
    auto *escolherCa = button(QStringLiteral("escolherCaButton"), l10n.chooseFile(), "outlined", content);
    connect(escolherCa, &QPushButton::clicked, this, &ConfigDialog::_escolherCaLoja);
    caRow->addWidget(escolherCa, 0, Qt::AlignBottom);
    auto *removerCa = button(QStringLiteral("removerCaButton"), l10n.removeFile(), "text", content);
    connect(removerCa, &QPushButton::clicked, this, &ConfigDialog::_removerCaLoja);
    caRow->addWidget(removerCa, 0, Qt::AlignBottom);
    auto *caBox = new QVBoxLayout;
    caBox->setSpacing(4);
    caBox->addLayout(caRow);
    _caLojaInfo = new QLabel(content);
    _caLojaInfo->setObjectName(QStringLiteral("caLojaInfo"));
    _caLojaInfo->setWordWrap(true);
    _caLojaInfo->setTextFormat(Qt::PlainText);
    caBox->addWidget(_caLojaInfo);
    rows->addLayout(caBox);
    // Shows the state of the file already configured. It writes to both the field and the info
    // label, so it must come after they are created.
    _mostrarCaLoja({});

    // 2. Printer of table 2, with the list of installed printers.
    _impressora = _textField(QStringLiteral("impressoraField"), _campos.impressoraMesa2, true);
    _impressora->setPlaceholderText(l10n.printerHint());
    // textChanged, not textEdited: a printer picked from the list arrives by setText(), which does
    // not emit textEdited, and the choice would not reach `_campos`.
    connect(_impressora, &QLineEdit::textChanged, this, [this](const QString &t) { _campos.impressoraMesa2 = t; });
    auto *printerRow = new QHBoxLayout;
    printerRow->setSpacing(12);
    printerRow->addWidget(labelled(l10n.printerLabel(), _impressora, content), 1);
    auto *listarImpressoras =
        button(QStringLiteral("listarImpressorasButton"), l10n.listPrinters(), "outlined", content);
    connect(listarImpressoras, &QPushButton::clicked, this, &ConfigDialog::_listarImpressoras);
    printerRow->addWidget(listarImpressoras, 0, Qt::AlignBottom);
    rows->addLayout(printerRow);

    // 3. Company and user, read-only side by side.
    auto *identity = new QHBoxLayout;
    identity->setSpacing(12);
    // Before the first login they hold the build's defaults, which mean nothing to the operator:
    // shown empty (the record keeps them). In a session they are the values in use, even when
    // the service gave the same values as the defaults.
    const bool emSessao = !_config.sessao().isEmpty();
    // Before a session, a company equal to the built-in one shows as empty, and a different one
    // shows as it is. These two fields are read-only and connected to nothing, so the blank cannot
    // reach `_campos`.
    const auto shown = [emSessao](const QString &value, const QString &builtIn) {
        return emSessao || value != builtIn ? value : QString();
    };
    identity->addWidget(
        labelled(l10n.companyLabel(),
                 _textField(QStringLiteral("empresaField"), shown(_campos.empresa, AppConfig::defaultEmpresa()), false),
                 content),
        1);
    identity->addWidget(labelled(l10n.userLabel(),
                                 _textField(QStringLiteral("configUtilizadorField"),
                                            shown(_campos.utilizador, AppConfig::defaultUtilizador()), false),
                                 content),
                        1);
    rows->addLayout(identity);

    // 4. Serial line of table 1.
    _porta = _textField(QStringLiteral("portaField"), _campos.portaCom, true);
    // Typed or picked from "Listar portas".
    connect(_porta, &QLineEdit::textChanged, this, [this](const QString &t) { _campos.portaCom = t; });
    auto *portRow = new QHBoxLayout;
    portRow->setSpacing(12);
    portRow->addWidget(labelled(l10n.portLabel(), _porta, content), 1);
    auto *listarPortas = button(QStringLiteral("listarPortasButton"), l10n.listPorts(), "outlined", content);
    connect(listarPortas, &QPushButton::clicked, this, &ConfigDialog::_listarPortasCom);
    portRow->addWidget(listarPortas, 0, Qt::AlignBottom);
    rows->addLayout(portRow);

    // The values are stored as qint64, the type the current value is cast to below, so that
    // findData() compares like with like.
    auto numbers = [](std::initializer_list<int> values) {
        QList<QPair<QString, QVariant>> options;
        for (int v : values) {
            options.append({QString::number(v), QVariant(qint64(v))});
        }
        return options;
    };
    auto *line = new QGridLayout;
    line->setHorizontalSpacing(12);
    auto *baud = _selectField(QStringLiteral("baudRateCombo"), numbers({9600, 19200, 38400, 57600, 115200}),
                              qint64(_campos.baudRate));
    // activated comes from the operator's choice and not from setCurrentIndex(), so filling a box
    // does not touch `_campos`. The same holds for the other boxes.
    connect(baud, &QComboBox::activated, this,
            [this, baud](int i) { _campos.baudRate = baud->itemData(i).toLongLong(); });
    auto *bits = _selectField(QStringLiteral("dataBitsCombo"), numbers({7, 8}), qint64(_campos.dataBits));
    connect(bits, &QComboBox::activated, this,
            [this, bits](int i) { _campos.dataBits = bits->itemData(i).toLongLong(); });
    // The label is translated but the value kept is the fixed English word; changing these words
    // would stop a stored setting from being found in the box.
    auto *parity = _selectField(QStringLiteral("paridadeCombo"),
                                {{l10n.parityNone(), QStringLiteral("None")},
                                 {l10n.parityEven(), QStringLiteral("Even")},
                                 {l10n.parityOdd(), QStringLiteral("Odd")}},
                                _campos.paridade);
    connect(parity, &QComboBox::activated, this,
            [this, parity](int i) { _campos.paridade = parity->itemData(i).toString(); });
    auto *stop = _selectField(QStringLiteral("stopBitsCombo"), numbers({1, 2}), qint64(_campos.stopBits));
    connect(stop, &QComboBox::activated, this,
            [this, stop](int i) { _campos.stopBits = stop->itemData(i).toLongLong(); });
    line->addWidget(labelled(l10n.baudRateLabel(), baud, content), 0, 0);
    line->addWidget(labelled(l10n.dataBitsLabel(), bits, content), 0, 1);
    line->addWidget(labelled(l10n.parityLabel(), parity, content), 0, 2);
    line->addWidget(labelled(l10n.stopBitsLabel(), stop, content), 0, 3);
    rows->addLayout(line);

    // 5. Refresh interval and flow control.
    _intervalo = _textField(QStringLiteral("intervaloField"), _campos.intervalo, true);
    // The hint only suggests a keyboard to input methods and rejects nothing: `_campos` receives
    // the text exactly as typed.
    _intervalo->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(_intervalo, &QLineEdit::textEdited, this, [this](const QString &t) { _campos.intervalo = t; });
    const QStringList flows{QStringLiteral("Nenhum"), QStringLiteral("RTS/CTS"), QStringLiteral("XON/XOFF")};
    QList<QPair<QString, QVariant>> flowOptions;
    for (const QString &f : flows) {
        // Here the text shown is also the value stored, unlike parity, so translating these labels
        // would change what is saved.
        flowOptions.append({f, f});
    }
    auto *flow = _selectField(QStringLiteral("controleFluxoCombo"), flowOptions, _campos.controleFluxo);
    connect(flow, &QComboBox::activated, this,
            [this, flow](int i) { _campos.controleFluxo = flow->itemData(i).toString(); });
    auto *lastRow = new QHBoxLayout;
    lastRow->setSpacing(12);
    lastRow->addWidget(labelled(l10n.refreshIntervalLabel(), _intervalo, content), 1);
    lastRow->addWidget(labelled(l10n.flowControlLabel(), flow, content), 1);
    rows->addLayout(lastRow);

    // Must come after the last row is added: the scroll area does not resize its content, and the
    // heights computed below come from it.
    content->adjustSize();
    scroll->setWidget(content);
    // Leaves room for the vertical bar beside the content; with horizontal scrolling off, anything
    // under the bar could not be reached.
    scroll->setMinimumWidth(contentWidth + scroll->verticalScrollBar()->sizeHint().width());
    outer->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Right edge in line with the fields, not with the scroll bar's gutter.
    buttons->setContentsMargins(0, 0, scroll->verticalScrollBar()->sizeHint().width(), 0);
    auto *acerca = button(QStringLiteral("acercaButton"), l10n.aboutTitle(), "text", this);
    // Taken from the record as it was on opening, so the about dialog gets the address in use and
    // not one still being typed.
    const QString servidorSoap = _config.servidorSoap();
    connect(acerca, &QPushButton::clicked, this, [this, servidorSoap] { AcercaDialog::mostrar(this, servidorSoap); });
    buttons->addWidget(acerca);
    buttons->addStretch(1);
    auto *cancelar = button(QStringLiteral("cancelarButton"), l10n.cancel(), "text", this);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    auto *guardar = button(QStringLiteral("guardarButton"), l10n.save(), "filled", this);
    // Enter in any field saves; Escape cancels (the dialog's own rule).
    guardar->setDefault(true);
    connect(guardar, &QPushButton::clicked, this, &ConfigDialog::_salvar);
    buttons->addWidget(cancelar);
    buttons->addWidget(guardar);
    outer->addLayout(buttons);

    // As tall as the content when the window allows; the content scrolls otherwise.
    scroll->setMinimumHeight(qMin(content->sizeHint().height(), 160));
    // The 150 px stand for what surrounds the scroll area: title, buttons, margins and spacing.
    const int wanted = content->sizeHint().height() + 150;
    int available = wanted;
    if (parent != nullptr && parent->window() != nullptr) {
        // Keeps the dialog 40 px shorter than the parent's window, but not under 260. With content
        // 600 px high, 750 is wanted; a window of 700 allows 660, and the content scrolls. Without
        // a parent the wanted height is used.
        available = qMax(260, parent->window()->height() - 40);
    }
    // The 48 is the left and right margins of the outer layout, 24 each.
    resize(contentWidth + 48 + scroll->verticalScrollBar()->sizeHint().width(), qMin(wanted, available));
    _servidor->setFocus();
}

QLineEdit *ConfigDialog::_textField(const QString &name, const QString &text, bool editable)
{
    auto *field = new QLineEdit(text, this);
    field->setObjectName(name);
    field->setReadOnly(!editable);
    // A text longer than the field shows its beginning; otherwise the cursor at the end would
    // scroll it out of sight.
    field->setCursorPosition(0);
    return field;
}

// Each option is a label and the value behind it. `current` must have the same type as the values
// to be found among them.
QComboBox *ConfigDialog::_selectField(const QString &name, const QList<QPair<QString, QVariant>> &options,
                                      const QVariant &current)
{
    auto *combo = new SelectBox(this);
    combo->setObjectName(name);
    for (const auto &[label, value] : options) {
        combo->addItem(label, value);
    }
    // A value outside the options shows no choice; it stays in the state until one is picked.
    combo->setCurrentIndex(combo->findData(current));
    // The list shows every choice, none behind a scroll arrow (the style's padding would
    // otherwise cut the last one in half).
    combo->setMaxVisibleItems(int(options.size()));
    QAbstractItemView *view = combo->view();
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With five rows of 30 px and a frame of 1 px, the list is at least 150 + 2 + 8 = 160 px high.
    // Row 0 stands for all of them, which works because every option is one line of the same font.
    view->setMinimumHeight(view->sizeHintForRow(0) * int(options.size()) + 2 * view->frameWidth() + 8);
    return combo;
}

// Leaves the new record in `_resultado` for abrir() to collect; writing the record itself is not
// done here. The certificate path is written here because the record does not carry it.
void ConfigDialog::_salvar()
{
    _resultado = _construir(_config, _campos);
    // An unchanged path skips both the write and the loading of the certificates.
    if (_caLoja != _caLojaAbertura) {
        try {
            ConfigStorage().saveCaDaLoja(_caLoja);
        } catch (const ConfigStorageException &e) {
            // The failure is logged and goes no further, so the rest of the settings can still be
            // accepted.
            qCWarning(lcConfigDialog).noquote() << "CA da loja não guardada:" << e.message();
        }
        // Trusted from now on; a CA removed here is trusted until the program ends.
        trustShopCaFromSettings();
    }
    accept();
}

// Brings the path field and the line under it up to date with `_caLoja`. A given problem is shown
// as it is; with none, the current file is examined, and with no file the line is hidden.
void ConfigDialog::_mostrarCaLoja(const QString &problem)
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    _caLojaField->setText(_caLoja);
    _caLojaField->setCursorPosition(0);
    QString text = problem;
    bool error = !problem.isEmpty();
    if (!error && !_caLoja.isEmpty()) {
        // The file chosen earlier may have changed or gone since.
        const CaFileSummary summary = describeCaFile(_caLoja);
        if (summary.certificates == 0) {
            // A file that was read but holds no certificate gets a different message from one that
            // could not be read at all.
            text = summary.read ? l10n.shopCaNoCertificate() : l10n.shopCaUnreadable();
            error = true;
        } else {
            const QString expiry = QLocale(QLocale::Portuguese, QLocale::Portugal)
                                       .toString(summary.expiry.toLocalTime().date(), QLocale::ShortFormat);
            // An expired certificate changes the wording but not `error`, so it keeps the look of
            // a hint. The comparison is between moments in time; the conversion to local time
            // above is for the date shown.
            text = summary.expiry < QDateTime::currentDateTimeUtc() ? l10n.shopCaExpired(summary.subject, expiry)
                                                                    : l10n.shopCaIssuedTo(summary.subject, expiry);
        }
    }
    _caLojaInfo->setProperty("role", error ? QStringLiteral("fieldError") : QStringLiteral("hint"));
    // Qt does not apply the style sheet again when a property changes; removing and restoring the
    // style makes the new role take effect.
    _caLojaInfo->style()->unpolish(_caLojaInfo);
    _caLojaInfo->style()->polish(_caLojaInfo);
    _caLojaInfo->setText(text);
    _caLojaInfo->setVisible(!text.isEmpty());
}

// Takes the file only if it holds at least one certificate. Otherwise `_caLoja` stays as it was,
// so the field keeps showing the previous path, with the reason for the refusal under it.
bool ConfigDialog::_usarCaLoja(const QString &pemFile)
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    const CaFileSummary summary = describeCaFile(pemFile);
    if (summary.certificates == 0) {
        _mostrarCaLoja(summary.read ? l10n.shopCaNoCertificate() : l10n.shopCaUnreadable());
        return false;
    }
    _caLoja = pemFile;
    _mostrarCaLoja({});
    return true;
}

// Clears just the dialog's value; the stored setting changes when _salvar() runs, and cancelling
// keeps it.
void ConfigDialog::_removerCaLoja()
{
    _caLoja.clear();
    _mostrarCaLoja({});
}

void ConfigDialog::_escolherCaLoja()
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    // The file dialog runs its own event loop, during which this dialog may be destroyed. The
    // guard is tested before any member is used again.
    QPointer<ConfigDialog> self(this);
    const QString chosen = QFileDialog::getOpenFileName(this, l10n.shopCaChooseTitle(), _caLoja,
                                                        QStringLiteral("PEM (*.pem *.crt *.cer);;* (*)"));
    // The name is empty when the operator cancels, and the current file then stays.
    if (self && !chosen.isEmpty()) {
        _usarCaLoja(chosen);
    }
}

// Asks for the ports at each click, so a device plugged in while the dialog is open can be listed.
void ConfigDialog::_listarPortasCom()
{
    QList<SerialPortInfo> ports;
    try {
        ports = GlassSerialService::describedPorts();
    } catch (const std::exception &e) {
        // The library's own failure: nothing is shown, the list does not open.
        qCWarning(lcConfigDialog).noquote() << "Falha ao listar portas:" << QString::fromUtf8(e.what());
        return;
    }
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    if (ports.isEmpty()) {
        messageDialog(this, QStringLiteral("portasDialog"), l10n.availablePortsTitle(), l10n.noPortsFound())->open();
        return;
    }
    QList<QPair<QString, QString>> entries;
    for (const SerialPortInfo &port : ports) {
        entries.append({port.name, port.description});
    }
    // The chosen port name goes into `_porta`, and from there to `_campos` by its textChanged
    // connection.
    _escolherDaLista(QStringLiteral("selecionarPortaDialog"), QStringLiteral("portasList"), l10n.selectPortTitle(),
                     entries, _porta);
}

void ConfigDialog::_listarImpressoras()
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    QStringList printers;
    try {
        printers = GlassPrinterService::availablePrinters();
    } catch (const std::exception &e) {
        qCWarning(lcConfigDialog).noquote() << "Falha ao listar impressoras: " + QString::fromUtf8(e.what());
        // The pointer form of dynamic_cast gives null for any other exception, which then gets the
        // general message instead of a second throw.
        const auto *printer = dynamic_cast<const PrinterException *>(&e);
        messageDialog(this, QStringLiteral("impressorasDialog"), l10n.windowsPrintersTitle(),
                      printer && printer->isServiceUnavailable() ? l10n.printServiceUnavailable()
                                                                 : l10n.printersListFailed())
            ->open();
        return;
    }
    if (printers.isEmpty()) {
        messageDialog(this, QStringLiteral("impressorasDialog"), l10n.windowsPrintersTitle(), l10n.noPrintersFound())
            ->open();
        return;
    }
    QList<QPair<QString, QString>> entries;
    for (const QString &printer : printers) {
        // Printers have no description, so their entries take one line in the list.
        entries.append({printer, QString()});
    }
    _escolherDaLista(QStringLiteral("selecionarImpressoraDialog"), QStringLiteral("impressorasList"),
                     l10n.selectPrinterTitle(), entries, _impressora);
}

// Opens a list of value and description pairs and returns at once; the choice reaches `target`
// later, through its setText(). The caller's `entries` are copied into the items, so they need not
// outlive the call.
void ConfigDialog::_escolherDaLista(const QString &name, const QString &listName, const QString &title,
                                    const QList<QPair<QString, QString>> &entries, QLineEdit *target)
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    auto *dialog = new QDialog(this);
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);
    auto *heading = new QLabel(title, dialog);
    QFont f = heading->font();
    f.setPixelSize(18);
    f.setWeight(QFont::Bold);
    heading->setFont(f);
    layout->addWidget(heading);
    auto *list = new QListWidget(dialog);
    list->setObjectName(listName);
    list->setWordWrap(true);
    list->setTextElideMode(Qt::ElideMiddle);
    int rowsHeight = 4;
    for (const auto &[value, description] : entries) {
        // The name to pick, and under it what the system says of it.
        auto *item = new QListWidgetItem(description.isEmpty() ? value : value + QLatin1Char('\n') + description, list);
        // The value is kept apart from the text shown, which may have the description on a second
        // line that must not end up in the field.
        item->setData(Qt::UserRole, value);
        item->setToolTip(description);
        // Estimates the list's height: three plain entries give 4 + 3 * 44 = 136. Seven with
        // descriptions give 424, so the minimum stays at 360.
        rowsHeight += description.isEmpty() ? 44 : 60;
    }
    list->setMinimumHeight(qMin(360, rowsHeight));
    layout->addWidget(list);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancelar = button(QStringLiteral("cancelarButton"), l10n.cancel(), "text", dialog);
    connect(cancelar, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(cancelar);
    layout->addLayout(row);
    dialog->setFixedWidth(520);

    // Picking an entry closes the list with it; the field shows it, nothing is saved yet.
    QPointer<QLineEdit> field = target;
    // With `dialog` as context the connection ends with it, so the captured pointer is not used
    // after the dialog is gone.
    connect(list, &QListWidget::itemClicked, dialog, [dialog, field](QListWidgetItem *item) {
        if (field) {
            field->setText(item->data(Qt::UserRole).toString());
        }
        dialog->accept();
    });
    dialog->open();
}

// `config` is taken by value because a coroutine may outlive the caller's expression; it is moved
// into the dialog before the first suspension.
QCoro::Task<std::optional<AppConfig>> ConfigDialog::abrir(QWidget *parent, AppConfig config)
{
    QPointer<ConfigDialog> dialog = new ConfigDialog(std::move(config), parent);
    if (!co_await openAndAwaitClose(dialog.data())) {
        // No result means the dialog was not accepted, and the caller keeps the record it had.
        co_return std::nullopt;
    }
    // Copied out before the dialog is handed over for deletion, as the result lives inside it.
    std::optional<AppConfig> result = dialog->resultado();
    dialog->deleteLater();
    co_return result;
}
