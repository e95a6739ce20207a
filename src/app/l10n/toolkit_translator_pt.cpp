/*
 * Supplies European Portuguese wording for Qt's own menus, scroll bars, dialogs and buttons.
 * Lookups go through up to three translators that installOn stacks on the application, and Qt asks
 * the most recently installed one first. The fixed table here is therefore consulted before the
 * qt_pt_PT catalogue, and that before qtbase_pt_BR. A null result from translate is what lets a
 * lookup fall through to the next layer, so the install order and the null returns depend on each
 * other.
 */
#include "l10n/toolkit_translator_pt.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include <cstring>

namespace {

// Context and source together form the lookup key; text is the UTF-8 result. The pointers refer to
// string literals, so entries need no cleanup.
struct Entry {
    const char *context;
    const char *source;
    const char *text;
};

// Text-editing menus of line edits and selectable texts share their source texts.
#define ZERNA_EDIT_MENU(ctx)                                                                                           \
    {ctx, "&Undo", "&Desfazer"}, {ctx, "&Redo", "&Refazer"}, {ctx, "Cu&t", "Cor&tar"}, {ctx, "&Copy", "&Copiar"},      \
        {ctx, "&Paste", "C&olar"}, {ctx, "Delete", "Eliminar"},                                                        \
    {                                                                                                                  \
        ctx, "Select All", "Selecionar tudo"                                                                           \
    }

// Keys must match Qt's source strings byte for byte, including the ampersand and trailing dots:
// "Select All" belongs to QLineEdit here, while QAbstractSpinBox uses "&Select All". If a key were
// repeated, the earlier entry would win.
const Entry kEntries[] = {
    ZERNA_EDIT_MENU("QLineEdit"),
    ZERNA_EDIT_MENU("QWidgetTextControl"),
    {"QWidgetTextControl", "Copy &Link Location", "Copiar &localização da ligação"},
    {"QAbstractSpinBox", "&Select All", "&Selecionar tudo"},
    {"QAbstractSpinBox", "&Step up", "&Aumentar"},
    {"QAbstractSpinBox", "Step &down", "&Diminuir"},
    {"QUnicodeControlCharacterMenu", "Insert Unicode control character", "Inserir carácter de controlo Unicode"},
    {"QScrollBar", "Scroll here", "Deslocar para aqui"},
    {"QScrollBar", "Left edge", "Extremo esquerdo"},
    {"QScrollBar", "Top", "Início"},
    {"QScrollBar", "Right edge", "Extremo direito"},
    {"QScrollBar", "Bottom", "Fim"},
    {"QScrollBar", "Page left", "Página para a esquerda"},
    {"QScrollBar", "Page up", "Página acima"},
    {"QScrollBar", "Page right", "Página para a direita"},
    {"QScrollBar", "Page down", "Página abaixo"},
    {"QScrollBar", "Scroll left", "Deslocar para a esquerda"},
    {"QScrollBar", "Scroll up", "Deslocar para cima"},
    {"QScrollBar", "Scroll right", "Deslocar para a direita"},
    {"QScrollBar", "Scroll down", "Deslocar para baixo"},
    {"QPlatformTheme", "OK", "OK"},
    {"QPlatformTheme", "Save", "Guardar"},
    {"QPlatformTheme", "Save All", "Guardar tudo"},
    {"QPlatformTheme", "Open", "Abrir"},
    {"QPlatformTheme", "&Yes", "&Sim"},
    {"QPlatformTheme", "Yes to &All", "Sim para &todos"},
    {"QPlatformTheme", "&No", "&Não"},
    {"QPlatformTheme", "N&o to All", "Nã&o para todos"},
    {"QPlatformTheme", "Abort", "Abortar"},
    {"QPlatformTheme", "Retry", "Repetir"},
    {"QPlatformTheme", "Ignore", "Ignorar"},
    {"QPlatformTheme", "Close", "Fechar"},
    {"QPlatformTheme", "Cancel", "Cancelar"},
    {"QPlatformTheme", "Discard", "Descartar"},
    {"QPlatformTheme", "Help", "Ajuda"},
    {"QPlatformTheme", "Apply", "Aplicar"},
    {"QPlatformTheme", "Reset", "Repor"},
    {"QPlatformTheme", "Restore Defaults", "Repor predefinições"},
    {"QDialogButtonBox", "OK", "OK"},
    {"QDialogButtonBox", "Close without Saving", "Fechar sem guardar"},
    {"QDialogButtonBox", "Don't Save", "Não guardar"},
    {"QMessageBox", "Show Details...", "Mostrar detalhes..."},
    {"QMessageBox", "Hide Details...", "Ocultar detalhes..."},
};
#undef ZERNA_EDIT_MENU

} // namespace

QString ToolkitTranslatorPt::translate(const char *context, const char *sourceText, const char *disambiguation,
                                       int n) const
{
    // Neither value takes part in the match, so an entry gives the same text for every
    // disambiguation and every count; plural forms cannot be expressed in this table.
    Q_UNUSED(disambiguation)
    Q_UNUSED(n)
    if (context == nullptr || sourceText == nullptr) {
        return {};
    }
    for (const Entry &e : kEntries) {
        // Comparing the context too keeps equal source texts apart: "OK" is listed under both
        // QPlatformTheme and QDialogButtonBox, and each could be reworded alone.
        if (std::strcmp(e.context, context) == 0 && std::strcmp(e.source, sourceText) == 0) {
            return QString::fromUtf8(e.text);
        }
    }
    // A null string, not the source text, marks a miss; returning sourceText would stop Qt from
    // asking the catalogues below.
    return {};
}

// The owner is the parent of the translators and deletes them, so it must live as long as the
// translations are wanted. Each call adds another set.
void ToolkitTranslatorPt::installOn(QObject *owner)
{
    // The Brazilian catalogue covers the toolkit texts where both forms agree; a missing file is
    // not fatal, the European entries below still apply.
    const QString pasta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *base = new QTranslator(owner);
    if (base->load(QStringLiteral("qtbase_pt_BR"), pasta)) {
        QCoreApplication::installTranslator(base);
    } else {
        qWarning("Traduções padrão do Qt em português não encontradas.");
    }
    // Debian's European catalogue is an older, smaller one; installed after the Brazilian one it
    // is asked first and gives the European form of what it holds (socket and network errors
    // among them: "Ligação recusada", not "Conexão recusada").
    auto *europeu = new QTranslator(owner);
    if (europeu->load(QStringLiteral("qt_pt_PT"), pasta)) {
        QCoreApplication::installTranslator(europeu);
    } else {
        delete europeu;
    }
    // Installed last so that its entries override both catalogues.
    QCoreApplication::installTranslator(new ToolkitTranslatorPt(owner));
}
