#pragma once

#include <QTranslator>

// European Portuguese for the toolkit's command-line texts ("Usage:", "Options:", the help and
// version options, parse errors), so that --help and a mistyped option speak the language of the
// simulator's own option texts. Nothing else is translated.
class CommandLineTranslatorPt final : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};
