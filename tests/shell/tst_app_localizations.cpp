/*
 * Checks the Portuguese message catalogue, the delegate that picks it by locale, the lookup of a
 * catalogue through the widget tree, and the Portuguese texts given to Qt's own widgets. The
 * message tests are data driven: a row carries a function that builds its text from the catalogue,
 * and one test body runs it and compares the whole string. The toolkit tests install translators
 * on a local owner object, so their effect ends with that object. One test starts this same
 * executable again as a child process, because the behaviour it checks ends the program.
 */
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_pt.h"
#include "l10n/toolkit_translator_pt.h"
#include "widgets/app_localizations_scope.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include <functional>
#include <memory>

using Message = std::function<QString(const AppLocalizations &)>;
// The columns of a test table and QFETCH go through Qt's meta type system, so the function type is
// made known to it before the Message column uses it.
Q_DECLARE_METATYPE(Message)

class TstAppLocalizations final : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this table with the test of the same name without "_data" and runs that test
    // once per row; the two names must change together.
    void parameterisedMessages_data()
    {
        QTest::addColumn<Message>("message");
        QTest::addColumn<QString>("expected");
        // The lambdas of the rows turn into Message at this parameter. Streamed directly, each
        // would have its own closure type, which does not match the column.
        auto row = [](const char *name, Message m, const QString &expected) { QTest::newRow(name) << m << expected; };
        row(
            "table1Com", [](const AppLocalizations &l) { return l.table1Com(QStringLiteral("COM3")); },
            QStringLiteral("Mesa 1 \u2014 porta COM3"));
        row(
            "table2Printer", [](const AppLocalizations &l) { return l.table2Printer(QStringLiteral("Corte 2")); },
            QStringLiteral("Mesa 2 \u2014 impressora Corte 2"));
        // The number goes in as plain digits: a grouped form such as "1 234 567" fails the row.
        row(
            "chooseDestinationTable large", [](const AppLocalizations &l) { return l.chooseDestinationTable(1234567); },
            QStringLiteral("Escolha a mesa de destino para o processo 1234567."));
        row(
            "tableConfiguration defaults",
            [](const AppLocalizations &l) {
                return l.tableConfiguration(QStringLiteral("COM1"), QStringLiteral("9600 8N1"),
                                            l.printerNotConfigured());
            },
            QStringLiteral("Mesa 1: COM1 | 9600 8N1    Mesa 2: Impressora não configurada"));
        // An empty port is not replaced by other text, so the space after the colon and the one
        // before the bar stand side by side.
        row(
            "tableConfiguration empty port",
            [](const AppLocalizations &l) {
                return l.tableConfiguration(QString(), QStringLiteral("19200 7E2"), QStringLiteral("Mesa2"));
            },
            QStringLiteral("Mesa 1:  | 19200 7E2    Mesa 2: Mesa2"));
        row(
            "bytesValue no grouping", [](const AppLocalizations &l) { return l.bytesValue(1234567); },
            QStringLiteral("1234567 bytes"));
        row(
            "bytesValue zero", [](const AppLocalizations &l) { return l.bytesValue(0); }, QStringLiteral("0 bytes"));
        row(
            "selectedMaterials", [](const AppLocalizations &l) { return l.selectedMaterials(3); },
            QStringLiteral("3 materiais"));
        row(
            "materialFilter", [](const AppLocalizations &l) { return l.materialFilter(l.all()); },
            QStringLiteral("Material: Todos"));
        row(
            "sheetNumber", [](const AppLocalizations &l) { return l.sheetNumber(12); }, QStringLiteral("Chapa 12"));
        row(
            "serialSendSuccess", [](const AppLocalizations &l) { return l.serialSendSuccess(QStringLiteral("COM1")); },
            QStringLiteral("R01 enviado para a Mesa 1 através da porta COM1."));
        row(
            "printerSendSuccess",
            [](const AppLocalizations &l) { return l.printerSendSuccess(QStringLiteral("Mesa2-Corte")); },
            QStringLiteral("R01 enviado para a fila de impressão da Mesa 2 através de Mesa2-Corte."));
        // The empty rate and the empty time left each drop their part of the text together with
        // the dot that separates it.
        row(
            "sendProgress at the start", [](const AppLocalizations &l) { return l.sendProgress(0, 20480, {}, {}); },
            QStringLiteral("0 / 20480 bytes"));
        // The rate is rounded, not cut: 959.6 gives 960, where cutting would give 959.
        row(
            "sendProgress under way", [](const AppLocalizations &l) { return l.sendProgress(12340, 20480, 959.6, 9); },
            QStringLiteral("12340 / 20480 bytes \u00B7 960 B/s \u00B7 faltam 9 s"));
        // From a minute up the time is split: 208 s is 3 × 60 + 28, shown as "3 min 28 s".
        row(
            "sendProgress over a minute left",
            [](const AppLocalizations &l) { return l.sendProgress(1000, 200000, 960.0, 208); },
            QStringLiteral("1000 / 200000 bytes \u00B7 960 B/s \u00B7 faltam 3 min 28 s"));
        // A rate of 0.0 is a known value and is printed, unlike the empty rate at the start; only
        // the time left is missing here.
        row(
            "sendProgress line held", [](const AppLocalizations &l) { return l.sendProgress(4096, 20480, 0.0, {}); },
            QStringLiteral("4096 / 20480 bytes \u00B7 0 B/s"));
        // A time left of 0 is dropped just as an empty one is, while the rate stays.
        row(
            "sendProgress done", [](const AppLocalizations &l) { return l.sendProgress(20480, 20480, 960.0, 0); },
            QStringLiteral("20480 / 20480 bytes \u00B7 960 B/s"));
        row(
            "quitDuringSend", [](const AppLocalizations &l) { return l.quitDuringSend(1, 2011, 45); },
            QStringLiteral("Está a decorrer um envio para a Mesa 1 (processo 2011, 45 %). Se sair agora, o envio é "
                           "interrompido e a mesa pode ficar com parte do ficheiro."));
        // Without a percentage the comma before it goes too, so the brackets hold the process
        // number alone.
        row(
            "quitDuringSend without progress",
            [](const AppLocalizations &l) { return l.quitDuringSend(2, 2011, std::nullopt); },
            QStringLiteral("Está a decorrer um envio para a Mesa 2 (processo 2011). Se sair agora, o envio é "
                           "interrompido e a mesa pode ficar com parte do ficheiro."));
        row(
            "portBusyHeadline", [](const AppLocalizations &l) { return l.portBusyHeadline(QStringLiteral("COM3")); },
            QStringLiteral("A porta COM3 está a ser usada por outro programa. Feche esse programa e volte a enviar."));
        // The bytes that arrived come first and the total second; both are plain numbers, so the
        // row also catches swapped arguments.
        row(
            "partialSend", [](const AppLocalizations &l) { return l.partialSend(797, 1616); },
            QStringLiteral("Chegaram à porta 797 de 1616 bytes."));
        // One send has its own sentence, with "Um" in place of the digit and the verb in the
        // singular; the row for three covers the plural.
        row(
            "unfinishedSendsTitle one", [](const AppLocalizations &l) { return l.unfinishedSendsTitle(1); },
            QStringLiteral("Um envio não terminou"));
        row(
            "unfinishedSendsTitle three", [](const AppLocalizations &l) { return l.unfinishedSendsTitle(3); },
            QStringLiteral("3 envios não terminaram"));
        // The last argument picks the cause: true says the program ended during the send, false
        // that the send was stopped when the program ended. An unknown byte count shows as "?"
        // while the total is still given.
        row(
            "unfinishedSend interrupted",
            [](const AppLocalizations &l) {
                return l.unfinishedSend(2011, 1, QDateTime(QDate(2026, 12, 18), QTime(10, 33)), std::nullopt, 1616,
                                        true);
            },
            QStringLiteral("Processo 2011 — Mesa 1, iniciado em 18/12 às 10:33: o programa terminou durante o envio; "
                           "bytes que chegaram à mesa: ? de 1616."));
        row(
            "unfinishedSend stopped at the end",
            [](const AppLocalizations &l) {
                return l.unfinishedSend(2011, 1, QDateTime(QDate(2026, 12, 18), QTime(10, 33)), 797, 1616, false);
            },
            QStringLiteral("Processo 2011 — Mesa 1, iniciado em 18/12 às 10:33: parado quando o programa terminou; "
                           "bytes que chegaram à mesa: 797 de 1616."));
        row(
            "alreadySent",
            [](const AppLocalizations &l) {
                // The moment is shown as day/month and hour:minute without the year, so 2026-12-18
                // 10:33 becomes "18/12 às 10:33".
                return l.alreadySent(1, QDateTime(QDate(2026, 12, 18), QTime(10, 33)),
                                     QStringLiteral("operador@empresa"));
            },
            QStringLiteral("Este processo já foi enviado para a Mesa 1 em 18/12 às 10:33 por operador@empresa."));
        // The date and the user are left out independently of the sentence: with neither, the full
        // stop follows the table number directly.
        row(
            "alreadySent without user or date",
            [](const AppLocalizations &l) { return l.alreadySent(2, std::nullopt, QString()); },
            QStringLiteral("Este processo já foi enviado para a Mesa 2."));
        row(
            "sendAgainToTable", [](const AppLocalizations &l) { return l.sendAgainToTable(2); },
            QStringLiteral("Enviar novamente para a Mesa 2"));
        // A placeholder-like text in an argument is inserted as it is.
        row(
            "argument with %1", [](const AppLocalizations &l) { return l.table1Com(QStringLiteral("%1")); },
            QStringLiteral("Mesa 1 \u2014 porta %1"));
    }

    void parameterisedMessages()
    {
        QFETCH(Message, message);
        QFETCH(QString, expected);
        // Grouping must not depend on the default locale.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Portugal));
        // Built after the default locale is set, so a number format taken from the default, even
        // in the constructor, would already group digits and fail the rows with 1234567.
        const AppLocalizationsPt l10n;
        QCOMPARE(message(l10n), expected);
    }

    // The four Portuguese rows, with and without a territory, are all accepted, so the territory
    // makes no difference among them.
    void isSupported_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("supported");
        // Qt Test stores a string literal streamed into a row as a QString, which is why it fits
        // the column declared above.
        QTest::newRow("pt") << "pt" << true;
        QTest::newRow("pt_PT") << "pt_PT" << true;
        QTest::newRow("pt_BR") << "pt_BR" << true;
        QTest::newRow("pt_AO") << "pt_AO" << true;
        QTest::newRow("iw maps to Hebrew") << "iw" << false;
        QTest::newRow("en") << "en" << false;
        QTest::newRow("es_ES") << "es_ES" << false;
    }

    void isSupported()
    {
        QFETCH(QString, locale);
        QFETCH(bool, supported);
        const AppLocalizationsDelegate delegate;
        QCOMPARE(delegate.isSupported(QLocale(locale)), supported);
        // Loading is tried for the supported rows only, since load throws for a locale it does not
        // support; loadUnsupportedFails covers that side.
        if (supported) {
            const std::unique_ptr<AppLocalizations> l10n = delegate.load(QLocale(locale));
            QVERIFY(l10n);
            QCOMPARE(l10n->appTitle(), QStringLiteral("Zerna"));
        }
        // The delegate is compared with itself as the old one: an unchanged delegate must not ask
        // for a reload.
        QVERIFY(!delegate.shouldReload(delegate));
    }

    void deprecatedCodeIsMapped()
    {
        // The old code of Hebrew is understood as Hebrew, not as an unknown language.
        QCOMPARE(QLocale(QStringLiteral("iw")).language(), QLocale::Hebrew);
    }

    void loadUnsupportedFails()
    {
        const AppLocalizationsDelegate delegate;
        try {
            // The next line is reached only if load returns. An exception of another type is not
            // caught below and fails the test as well.
            delegate.load(QLocale(QStringLiteral("en_GB")));
            QFAIL("no error for an unsupported locale");
        } catch (const UnsupportedLocaleError &e) {
            const QString text = QString::fromUtf8(e.what());
            QVERIFY2(text.startsWith(
                         QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"en_GB\". ")),
                     qPrintable(text));
            // The prefix checked above is 69 characters long, so a length over 70 shows that an
            // explanation follows it.
            QVERIFY(text.size() > 70);
        }
    }

    void ofFindsTheRootCatalogue()
    {
        // Declared before the widgets, so it is destroyed after them. The checks below compare
        // addresses: the scope must hand out this very object, from the root itself and from a
        // label two levels down.
        const AppLocalizationsPt l10n;
        QWidget root;
        AppLocalizationsScope::install(&root, &l10n);
        auto *middle = new QWidget(&root);
        auto *leaf = new QLabel(middle);
        QCOMPARE(&AppLocalizationsScope::of(leaf), static_cast<const AppLocalizations *>(&l10n));
        QCOMPARE(&AppLocalizationsScope::of(&root), static_cast<const AppLocalizations *>(&l10n));
    }

    // A widget outside any root that holds a catalogue is a programming error: the program stops.
    void missingCatalogueStops()
    {
        // This branch runs in the child process only. Its widget has no parent and no catalogue,
        // so the lookup must end the process here.
        if (qEnvironmentVariableIsSet("ZERNA_L10N_CHILD")) {
            QWidget orphan;
            AppLocalizationsScope::of(&orphan);
            return; // not reached
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child keeps the rest of the environment and gains this mark. Without it the child
        // would take the parent's branch and start a further child in turn.
        env.insert(QStringLiteral("ZERNA_L10N_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        // A test name as argument makes Qt Test run that test alone.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("missingCatalogueStops")});
        QVERIFY(child.waitForFinished(30000));
        // Either a crash or an error code counts, as the way a fatal stop is reported differs
        // between systems.
        QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
        // Both streams are searched, because the message may appear in Qt Test's own log or
        // directly on standard error.
        QVERIFY2((child.readAllStandardOutput() + child.readAllStandardError()).contains("no catalogue"),
                 "the failure names the cause");
    }

    // The toolkit's own menu of a text field speaks European Portuguese.
    void lineEditContextMenu()
    {
        QObject owner;
        // Installed before the menu is created, since the actions get their translated texts at
        // creation.
        ToolkitTranslatorPt::installOn(&owner);
        QLineEdit field(QStringLiteral("texto"));
        // The caller owns the menu that Qt returns here, hence the unique_ptr.
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList texts;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator() || action->text().isEmpty()) {
                continue;
            }
            // An action's text may hold a shortcut after a tab and an ampersand for the access
            // key: "Cor&tar" with a tab and "Ctrl+X" is reduced to "Cortar".
            texts << action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
        }
        for (const char *expected :
             {"Desfazer", "Refazer", "Cortar", "Copiar", "Colar", "Eliminar", "Selecionar tudo"}) {
            QVERIFY2(texts.contains(QString::fromUtf8(expected)), qPrintable(texts.join(QLatin1String(", "))));
        }
        // The first two words are the Brazilian forms for "Eliminar" and "Cortar"; the English
        // ones would show an entry left untranslated.
        for (const QString &text : texts) {
            QVERIFY2(!text.contains(QLatin1String("Excluir")) && !text.contains(QLatin1String("Recortar"))
                         && !text.contains(QLatin1String("Select")) && !text.contains(QLatin1String("Undo")),
                     qPrintable(text));
        }
    }

    // Looks the texts up by Qt's translation context instead of opening a menu. The ampersand of
    // "&Copy" must survive, as it marks the access key.
    void selectableLabelContextMenu()
    {
        QObject owner;
        ToolkitTranslatorPt::installOn(&owner);
        QCOMPARE(QCoreApplication::translate("QWidgetTextControl", "Select All"), QStringLiteral("Selecionar tudo"));
        QCOMPARE(QCoreApplication::translate("QWidgetTextControl", "&Copy"), QStringLiteral("&Copiar"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Save"), QStringLiteral("Guardar"));
    }

    // The toolkit's own messages an operator or IT may read come in the European form.
    void toolkitMessagesEuropean_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused connection") << "QAbstractSocket"
                                            << "Connection refused"
                                            << "Ligação recusada";
        QTest::newRow("dialog button") << "QPlatformTheme"
                                       << "Cancel"
                                       << "Cancelar";
    }

    void toolkitMessagesEuropean()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QObject owner;
        ToolkitTranslatorPt::installOn(&owner);
        // QTEST compares with the "text" column of the current row itself, so that column is not
        // fetched above.
        QTEST(QCoreApplication::translate(qPrintable(context), qPrintable(source)), "text");
    }

    // The inner block ends the owner's life between the two lookups. Afterwards the source text
    // "Delete" comes back, which shows that the translator went with its owner and does not leak
    // into other tests.
    void translatorsGoWithTheirOwner()
    {
        {
            QObject owner;
            ToolkitTranslatorPt::installOn(&owner);
            QCOMPARE(QCoreApplication::translate("QLineEdit", "Delete"), QStringLiteral("Eliminar"));
        }
        QCOMPARE(QCoreApplication::translate("QLineEdit", "Delete"), QStringLiteral("Delete"));
    }
};

// Supplies a main with a QApplication, which the widgets created in these tests need.
QTEST_MAIN(TstAppLocalizations)
#include "tst_app_localizations.moc"
