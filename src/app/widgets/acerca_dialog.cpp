/*
 * Builds the "about" dialog as a form of caption and value pairs above a button row, then opens it
 * without blocking. The values come from build constants, the Qt library at run time, the caller's
 * service address and the paths in `appFolders()`. They are read once in the constructor and do
 * not change afterwards. A second panel, hidden at first, appears only when the desktop cannot
 * open the log's folder. Because the values wrap, the height is worked out from the width, at the
 * end of the constructor and again when that panel appears.
 */
#include "widgets/acerca_dialog.h"

#include "build_date.h"
#include "build_settings.h"
#include "l10n/app_localizations.h"
#include "services/workstation/app_folders.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/theme.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The plain text format keeps Qt from guessing rich text, so a path or address holding `<` or `&`
// shows exactly as it is. The object name lets one value be found among the dialog's children.
QLabel *valor(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    // IT copies these into a message or a file manager.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Wrapping makes the label's height depend on its width, which is why the dialog asks for
    // `heightForWidth` before it sets its size.
    label->setWordWrap(true);
    return label;
}

// Sets no look of its own; the label only carries the `role` property for styling.
QLabel *rotulo(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("fieldLabel"));
    return label;
}

} // namespace

AcercaDialog::AcercaDialog(const QString &servidorSoap, QWidget *parent)
    : QDialog(parent)
{
    // The new dialog has no catalogue of its own, so `parent` must sit below a root where one was
    // installed; otherwise the look-up stops the program.
    const AppLocalizations &l10n = AppLocalizationsScope::of(parent ? parent : this);
    setObjectName(QStringLiteral("acercaDialog"));
    setWindowTitle(l10n.aboutTitle());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(16);
    layout->addWidget(Theme::dialogTitle(l10n.aboutTitle(), QStringLiteral("acercaTitulo"), this));

    const AppFolders pastas = appFolders();
    auto *form = new QFormLayout;
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(8);
    form->addRow(rotulo(l10n.aboutVersion(), this),
                 valor(QStringLiteral("versaoLabel"), QString::fromUtf8(BuildSettings::version), this));
    form->addRow(rotulo(l10n.aboutBuildDate(), this),
                 valor(QStringLiteral("dataCompilacaoLabel"), QString::fromUtf8(BuildDate::date), this));
    // `qVersion()` gives the version of the Qt library loaded at run time, which can differ from
    // the one the program was compiled against.
    form->addRow(rotulo(l10n.aboutQtVersion(), this),
                 valor(QStringLiteral("versaoQtLabel"), QString::fromLatin1(qVersion()), this));
    form->addRow(rotulo(l10n.aboutServiceAddress(), this), valor(QStringLiteral("servidorLabel"), servidorSoap, this));
    form->addRow(rotulo(l10n.aboutSettingsFile(), this),
                 valor(QStringLiteral("definicoesLabel"), pastas.definicoes, this));
    form->addRow(rotulo(l10n.aboutJournalFile(), this), valor(QStringLiteral("enviosLabel"), pastas.envios, this));
    form->addRow(rotulo(l10n.aboutLogFile(), this), valor(QStringLiteral("registoLabel"), pastas.registo, this));
    layout->addLayout(form);

    auto *row = new QHBoxLayout;
    auto *abrirPasta = new QPushButton(l10n.aboutOpenFolder(), this);
    abrirPasta->setObjectName(QStringLiteral("abrirPastaButton"));
    abrirPasta->setProperty("variant", QStringLiteral("outlined"));
    // Push buttons in a dialog are auto-default unless told otherwise. Turning it off here and on
    // the copy button leaves Enter to the close button.
    abrirPasta->setAutoDefault(false);
    // Drops the file name: a log at `/a/b/x.log` gives `/a/b`. The click handler below captures
    // this by value because it runs long after the constructor has returned.
    const QString pastaRegisto = QFileInfo(pastas.registo).absolutePath();
    row->addWidget(abrirPasta);
    row->addStretch(1);
    auto *fechar = new QPushButton(l10n.close(), this);
    fechar->setObjectName(QStringLiteral("fecharButton"));
    fechar->setProperty("variant", QStringLiteral("filled"));
    fechar->setDefault(true);
    connect(fechar, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(fechar);
    layout->addLayout(row);

    // Where nothing can open a folder (no file manager), the path to copy instead.
    auto *semGestor = new QWidget(this);
    semGestor->setObjectName(QStringLiteral("pastaSemGestor"));
    auto *semGestorLayout = new QVBoxLayout(semGestor);
    semGestorLayout->setContentsMargins(0, 0, 0, 0);
    semGestorLayout->addWidget(new QLabel(l10n.aboutOpenFolderFailed(), semGestor));
    auto *caminhoRow = new QHBoxLayout;
    auto *caminho = new QLineEdit(pastaRegisto, semGestor);
    caminho->setObjectName(QStringLiteral("pastaCaminho"));
    caminho->setReadOnly(true);
    caminhoRow->addWidget(caminho, 1);
    auto *copiar = new QPushButton(l10n.copy(), semGestor);
    copiar->setObjectName(QStringLiteral("copiarCaminhoButton"));
    copiar->setProperty("variant", QStringLiteral("outlined"));
    copiar->setAutoDefault(false);
    caminhoRow->addWidget(copiar);
    semGestorLayout->addLayout(caminhoRow);
    // A hidden widget takes no room in the layout, so the first size computed below leaves this
    // panel out.
    semGestor->hide();
    layout->addWidget(semGestor);
    connect(copiar, &QPushButton::clicked, this, [caminho] {
        QGuiApplication::clipboard()->setText(caminho->text());
        // Leaves the whole path selected, which also shows what was copied.
        caminho->selectAll();
    });
    connect(abrirPasta, &QPushButton::clicked, this, [this, pastaRegisto, semGestor, caminho] {
        // The folder is tried on every click. The panel is laid out only the first time it is
        // needed, so later failures do not resize the dialog again.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(pastaRegisto)) && !semGestor->isVisible()) {
            semGestor->show();
            caminho->selectAll();
            caminho->setFocus();
            // Keeps the width the user may have chosen and recomputes only the height.
            // `heightForWidth` gives -1 when the layout has no such dependency, and the size hint
            // then stands in.
            resize(width(), heightForWidth(width()) > 0 ? heightForWidth(width()) : sizeHint().height());
        }
    });
    // The wrapped paths need the height that fits this width, no more.
    constexpr int largura = 560;
    // Of these 560 pixels, the side margins of 24 each leave 512 for the form.
    setMinimumWidth(largura);
    const int altura = heightForWidth(largura);
    resize(largura, altura > 0 ? altura : sizeHint().height());
}

// With `WA_DeleteOnClose` the returned pointer dangles once the dialog is closed, so a caller that
// keeps it needs a `QPointer` or the `destroyed` signal.
AcercaDialog *AcercaDialog::mostrar(QWidget *parent, const QString &servidorSoap)
{
    auto *dialog = new AcercaDialog(servidorSoap, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}
