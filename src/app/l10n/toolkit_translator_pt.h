#pragma once

#include <QTranslator>

// European Portuguese for the toolkit's own controls the operator can reach (text-field context
// menus, scroll-bar menus, standard buttons). Debian ships the toolkit's Portuguese texts only in
// the Brazilian form; this translator is installed after that one, so it is asked first and
// gives the European form where the two differ, and nothing for everything else.
class ToolkitTranslatorPt final : public QTranslator {
    Q_OBJECT
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }

    // Installs the toolkit's standard Portuguese texts and this translator on the application.
    // Both are children of `owner`, so they go away with it.
    static void installOn(QObject *owner);
};
