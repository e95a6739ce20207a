/*
 * Looks up Portuguese replacements for the command-line parser's own messages in a fixed table, by
 * exact match on context and source text. Whatever it does not know comes back as a null string,
 * which makes Qt fall back to the untranslated text.
 */
#include "command_line_translator_pt.h"

#include <cstring>

namespace {

struct Entry {
    const char *source;
    const char *text;
};

// The source texts of QCommandLineParser (Qt 6.4).
const Entry kEntries[] = {
    {"Usage: %1", "Utilização: %1"},
    {"[options]", "[opções]"},
    {"Options:", "Opções:"},
    {"Arguments:", "Argumentos:"},
    {"Displays help on commandline options.", "Mostra a ajuda das opções da linha de comandos."},
    {"Displays help including Qt specific options.", "Mostra a ajuda, incluindo as opções próprias do Qt."},
    {"Displays version information.", "Mostra a versão."},
    {"Unknown option '%1'.", "Opção desconhecida: '%1'."},
    {"Unknown options: %1.", "Opções desconhecidas: %1."},
    {"Missing value after '%1'.", "Falta o valor a seguir a '%1'."},
    {"Unexpected value after '%1'.", "Valor inesperado a seguir a '%1'."},
};

} // namespace

QString CommandLineTranslatorPt::translate(const char *context, const char *sourceText, const char *disambiguation,
                                           int n) const
{
    Q_UNUSED(disambiguation)
    Q_UNUSED(n)
    if (context == nullptr || sourceText == nullptr || std::strcmp(context, "QCommandLineParser") != 0) {
        // The same words used in another context must stay untouched, so the context is compared
        // before the table is searched.
        return {};
    }
    for (const Entry &e : kEntries) {
        if (std::strcmp(sourceText, e.source) == 0) {
            // The %1 marks must survive translation, because the parser fills them in after the
            // lookup.
            return QString::fromUtf8(e.text);
        }
    }
    return {};
}
