// The settings dialog: what it shows when it opens and the record "Guardar" builds from it.
#include "config_dialog_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include <functional>

using namespace DialogTest;
using Edit = std::function<void(ConfigDialog &)>;
// Lets a std::function travel in a QVariant, which the "edit" column of salvar_data and the QFETCH
// in salvar need.
Q_DECLARE_METATYPE(Edit)

namespace {

// Replaces a field's text by real key events, as a user would, so the field's own edit signals
// fire.
void type(ConfigDialog &d, const char *field, const QString &text)
{
    auto *edit = child<QLineEdit>(&d, field);
    edit->selectAll();
    // Removes the selected old text by itself: with an empty `text`, keyClicks sends nothing and
    // the old value would stay.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Chooses a list entry by its visible text, not by its stored value: parity Odd is picked as
// "Ímpar".
void pick(ConfigDialog &d, const char *combo, const QString &shown)
{
    auto *c = child<QComboBox>(&d, combo);
    const int index = c->findText(shown);
    // A text not in the list gives -1; stopping here keeps setCurrentIndex(-1) from clearing the
    // choice.
    QVERIFY2(index >= 0, qPrintable(shown));
    c->setCurrentIndex(index);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it is
    // sent by hand for code that listens to it.
    emit c->activated(index);
}

// The usual starting record. Its line settings, port and interval differ from the defaults checked
// in opensWithDefaults (19200 against 9600, 30 against 10), so a field that falls back to its
// default is noticed. The blanks around EMP7 and ana show whether the identity is passed on
// untrimmed.
AppConfig opening()
{
    return AppConfig(AppConfig::Values{
        .mesa = 1,
        .servidorSoap = QStringLiteral("https://servico.vidros.pt/service.asmx"),
        .sessao = QStringLiteral("S-1"),
        .servidorSessao = QStringLiteral("srv-a"),
        .empresa = QStringLiteral(" EMP7 "),
        .utilizador = QStringLiteral(" ana "),
        .portaCom = QStringLiteral("COM2"),
        .impressoraMesa2 = QStringLiteral("Corte"),
        .baudRate = 19200,
        .dataBits = 7,
        .paridade = QStringLiteral("Even"),
        .stopBits = 2,
        .intervaloAtualizacao = 30,
        .controleFluxo = QStringLiteral("RTS/CTS"),
    });
}

// Builds an expected record: copies `base` field by field into Values, lets `change` alter some,
// and makes a new AppConfig. A field added to Values must be copied here too, or the result
// silently loses what `base` had in it.
AppConfig with(const std::function<void(AppConfig::Values &)> &change, AppConfig base = opening())
{
    AppConfig::Values v{.mesa = base.mesa(),
                        .servidorSoap = base.servidorSoap(),
                        .sessao = base.sessao(),
                        .servidorSessao = base.servidorSessao(),
                        .empresa = base.empresa(),
                        .utilizador = base.utilizador(),
                        .portaCom = base.portaCom(),
                        .impressoraMesa2 = base.impressoraMesa2(),
                        .baudRate = base.baudRate(),
                        .dataBits = base.dataBits(),
                        .paridade = base.paridade(),
                        .stopBits = base.stopBits(),
                        .intervaloAtualizacao = base.intervaloAtualizacao(),
                        .controleFluxo = base.controleFluxo()};
    change(v);
    return AppConfig(v);
}

} // namespace

// Each test builds its own Root and dialog, so nothing carries over between tests or rows. A slot
// ending in _data fills the table for the slot of the same name, which then runs once per row.
class TstConfigDialog final : public QObject {
    Q_OBJECT

private slots:
    void opensWithDefaults()
    {
        // Root is declared before the dialog so that it is destroyed after it. The dialog is a
        // child of root.widget but lives on the stack; in the other order the parent would delete
        // it.
        Root root;
        ConfigDialog dialog(AppConfig(), &root.widget);
        // Shown first because the width checked below is only settled once the layout has run.
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Configuração local"));
        QCOMPARE(child<QLineEdit>(&dialog, "portaField")->text(), AppConfig::defaultPortaCom());
#if defined(Q_OS_LINUX)
        // The first serial port's name on Linux; the dialog only shows it, nothing opens it.
        QCOMPARE(AppConfig::defaultPortaCom(), QStringLiteral("/dev/ttyS0"));
#elif defined(Q_OS_WIN)
        QCOMPARE(AppConfig::defaultPortaCom(), QStringLiteral("COM1"));
#endif
        QCOMPARE(child<QComboBox>(&dialog, "baudRateCombo")->currentText(), QStringLiteral("9600"));
        QCOMPARE(child<QComboBox>(&dialog, "dataBitsCombo")->currentText(), QStringLiteral("8"));
        QCOMPARE(child<QComboBox>(&dialog, "paridadeCombo")->currentText(), QStringLiteral("Nenhuma"));
        QCOMPARE(child<QComboBox>(&dialog, "stopBitsCombo")->currentText(), QStringLiteral("1"));
        QCOMPARE(child<QComboBox>(&dialog, "controleFluxoCombo")->currentText(), QStringLiteral("Nenhum"));
        // The hint is a placeholder, not text, so an untouched printer field still reads as empty.
        QCOMPARE(child<QLineEdit>(&dialog, "impressoraField")->text(), QString());
        QCOMPARE(child<QLineEdit>(&dialog, "impressoraField")->placeholderText(),
                 QStringLiteral("Nome da impressora no sistema"));
        QCOMPARE(child<QLineEdit>(&dialog, "intervaloField")->text(), QStringLiteral("10"));
        // The host only, not the whole address.
        QCOMPARE(child<QLineEdit>(&dialog, "servidorField")->text(), AppConfig().servidorHost());
        QVERIFY(child<QLineEdit>(&dialog, "empresaField")->isReadOnly());
        QVERIFY(child<QLineEdit>(&dialog, "configUtilizadorField")->isReadOnly());
        QCOMPARE(child<QWidget>(&dialog, "configContent")->width(), ConfigDialog::contentWidth);

        QStringList parity;
        auto *p = child<QComboBox>(&dialog, "paridadeCombo");
        for (int i = 0; i < p->count(); ++i) {
            parity << p->itemText(i);
        }
        // These are the shown labels; the record holds None, Even and Odd, as the parity rows of
        // salvar_data check.
        QCOMPARE(parity, (QStringList{"Nenhuma", "Par", "Ímpar"}));
        // 4800 is not one of the five, which valueOutsideTheOptions and the `odd` record in
        // salvar_data depend on.
        QCOMPARE(child<QComboBox>(&dialog, "baudRateCombo")->count(), 5);
        QCOMPARE(child<QComboBox>(&dialog, "controleFluxoCombo")->itemText(2), QStringLiteral("XON/XOFF"));
    }

    // Before the first login the read-only pair holds the build's defaults: shown empty, saved as
    // they were. After a login they show what the service gave, the defaults' values included.
    void readOnlyIdentity_data()
    {
        // "config" opens the dialog; the other two columns are the texts expected in the fields,
        // which may differ from what the record holds.
        QTest::addColumn<AppConfig>("config");
        QTest::addColumn<QString>("empresa");
        QTest::addColumn<QString>("utilizador");
        QTest::newRow("before the first login") << AppConfig() << QString() << QString();
        QTest::newRow("after a login") << opening() << QStringLiteral(" EMP7 ") << QStringLiteral(" ana ");
        // The service may give the very values the build has as defaults: in use, so shown.
        QTest::newRow("after a login with the default values") << with([](AppConfig::Values &v) {
            // Same empresa and utilizador as in the first row, but in a record that otherwise
            // comes from opening(). The first row must show them empty and this one must show
            // them, so a comparison with the defaults alone cannot decide it.
            v.empresa = AppConfig::defaultEmpresa();
            v.utilizador = AppConfig::defaultUtilizador();
        }) << AppConfig::defaultEmpresa() << AppConfig::defaultUtilizador();
    }
    void readOnlyIdentity()
    {
        QFETCH(AppConfig, config);
        Root root;
        ConfigDialog dialog(config, &root.widget);
        dialog.show();
        QTEST(child<QLineEdit>(&dialog, "empresaField")->text(), "empresa");
        QTEST(child<QLineEdit>(&dialog, "configUtilizadorField")->text(), "utilizador");
        child<QPushButton>(&dialog, "guardarButton")->click();
        // Compared with the record, not with the shown text: in the first row the fields are
        // empty, yet the defaults must come back.
        QCOMPARE(dialog.resultado()->empresa(), config.empresa());
        QCOMPARE(dialog.resultado()->utilizador(), config.utilizador());
    }

    // The keyboard: the first field has the focus, Enter in any field saves.
    void keyboardAndLists()
    {
        Root root;
        ConfigDialog dialog(opening(), &root.widget);
        dialog.show();
        // Qt reports a focus widget only while one of the program's windows is active, so the
        // focus check has to wait for this.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTRY_COMPARE(QApplication::focusWidget(), child<QLineEdit>(&dialog, "servidorField"));
        QVERIFY(child<QPushButton>(&dialog, "guardarButton")->isDefault());

        type(dialog, "portaField", QStringLiteral("COM5"));
        // Return goes to the line edit, and QDialog turns it into a click on the default button,
        // hence the isDefault check above.
        QTest::keyClick(child<QLineEdit>(&dialog, "portaField"), Qt::Key_Return);
        // The dialog is a local object, so its result can still be read after it has closed.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.resultado()->portaCom(), QStringLiteral("COM5"));
    }

    // A stored value outside a list shows no choice and is kept.
    void valueOutsideTheOptions()
    {
        Root root;
        const AppConfig stored = with([](AppConfig::Values &v) {
            v.baudRate = 4800;
            v.paridade = QStringLiteral("Mark");
        });
        ConfigDialog dialog(stored, &root.widget);
        // -1 means no entry is selected. That such a value also survives saving is checked by
        // "values outside the lists saved unchanged" in salvar_data.
        QCOMPARE(child<QComboBox>(&dialog, "baudRateCombo")->currentIndex(), -1);
        QCOMPARE(child<QComboBox>(&dialog, "paridadeCombo")->currentIndex(), -1);
    }

    // Each row is a starting record, what the user does, and the whole record expected. Since
    // whole records are compared, an edit that disturbs another field fails as well.
    void salvar_data()
    {
        QTest::addColumn<AppConfig>("start");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<AppConfig>("expected");

        // Typed as Edit because a table cell must have exactly its column's type; a bare lambda
        // would not match. The other rows wrap theirs in Edit(...) for the same reason.
        const Edit nothing = [](ConfigDialog &) {};
        QTest::newRow("no change gives an equal record") << opening() << nothing << opening();
        QTest::newRow("defaults unchanged") << AppConfig() << nothing << AppConfig();
        QTest::newRow("port trimmed") << opening()
                                      << Edit([](ConfigDialog &d) { type(d, "portaField", QStringLiteral("  COM5 ")); })
                                      << with([](AppConfig::Values &v) { v.portaCom = QStringLiteral("COM5"); });
        // Only blanks count as empty after trimming, so COM2 stays. The printer field differs:
        // empty is a valid value there.
        QTest::newRow("cleared port keeps the previous one")
            << opening() << Edit([](ConfigDialog &d) { type(d, "portaField", QStringLiteral("   ")); }) << opening();
        // Only the host is taken from the address, in lower case. The http scheme, port 8080, path
        // and query are dropped, and https and /service.asmx are put around novo.vidros.pt.
        QTest::newRow("http address with port and path") << opening() << Edit([](ConfigDialog &d) {
            type(d, "servidorField", QStringLiteral("http://Novo.Vidros.pt:8080/x/y?z=1"));
        }) << with([](AppConfig::Values &v) {
            v.servidorSoap = QStringLiteral("https://novo.vidros.pt/service.asmx");
        });
        QTest::newRow("bare host") << opening() << Edit([](ConfigDialog &d) {
            type(d, "servidorField", QStringLiteral("outro.pt"));
        }) << with([](AppConfig::Values &v) { v.servidorSoap = QStringLiteral("https://outro.pt/service.asmx"); });
        // Falls back to the build's endpoint, not to the previous address as the port and interval
        // fields do.
        QTest::newRow("empty address gives the default endpoint")
            << opening() << Edit([](ConfigDialog &d) { type(d, "servidorField", QString()); })
            << with([](AppConfig::Values &v) { v.servidorSoap = AppConfig::defaultEndpoint(); });
        QTest::newRow("other scheme gives the default endpoint")
            << opening() << Edit([](ConfigDialog &d) { type(d, "servidorField", QStringLiteral("ftp://x.pt")); })
            << with([](AppConfig::Values &v) { v.servidorSoap = AppConfig::defaultEndpoint(); });
        QTest::newRow("interval not a number keeps the previous one")
            << opening() << Edit([](ConfigDialog &d) { type(d, "intervaloField", QStringLiteral("abc")); })
            << opening();
        // Any whole number is taken as typed, without a lower limit at zero.
        QTest::newRow("negative interval saved")
            << opening() << Edit([](ConfigDialog &d) { type(d, "intervaloField", QStringLiteral("-5")); })
            << with([](AppConfig::Values &v) { v.intervaloAtualizacao = -5; });
        QTest::newRow("interval with blanks and sign")
            << opening() << Edit([](ConfigDialog &d) { type(d, "intervaloField", QStringLiteral(" +7 ")); })
            << with([](AppConfig::Values &v) { v.intervaloAtualizacao = 7; });
        // Zero is a value of its own here and must not be mistaken for a missing one, which would
        // leave 30.
        QTest::newRow("interval zero saved")
            << opening() << Edit([](ConfigDialog &d) { type(d, "intervaloField", QStringLiteral("0")); })
            << with([](AppConfig::Values &v) { v.intervaloAtualizacao = 0; });
        // Neither rounded nor cut to 1: the text is not a whole number, so 30 stays.
        QTest::newRow("interval with a decimal keeps the previous one")
            << opening() << Edit([](ConfigDialog &d) { type(d, "intervaloField", QStringLiteral("1.5")); })
            << opening();
        QTest::newRow("Ímpar saves Odd") << opening() << Edit([](ConfigDialog &d) {
            pick(d, "paridadeCombo", QStringLiteral("Ímpar"));
        }) << with([](AppConfig::Values &v) { v.paridade = QStringLiteral("Odd"); });
        // Starts from the defaults because opening() already has Even, and the row would then pass
        // even if the pick did nothing. The expected record needs the same base.
        QTest::newRow("Par saves Even") << AppConfig() << Edit([](ConfigDialog &d) {
            pick(d, "paridadeCombo", QStringLiteral("Par"));
        }) << with([](AppConfig::Values &v) { v.paridade = QStringLiteral("Even"); }, AppConfig());
        QTest::newRow("Nenhuma saves None")
            << opening() << Edit([](ConfigDialog &d) { pick(d, "paridadeCombo", QStringLiteral("Nenhuma")); })
            << with([](AppConfig::Values &v) { v.paridade = QStringLiteral("None"); });
        QTest::newRow("line settings picked") << opening() << Edit([](ConfigDialog &d) {
            pick(d, "baudRateCombo", QStringLiteral("115200"));
            pick(d, "dataBitsCombo", QStringLiteral("8"));
            pick(d, "stopBitsCombo", QStringLiteral("1"));
            pick(d, "controleFluxoCombo", QStringLiteral("XON/XOFF"));
        }) << with([](AppConfig::Values &v) {
            v.baudRate = 115200;
            v.dataBits = 8;
            v.stopBits = 1;
            v.controleFluxo = QStringLiteral("XON/XOFF");
        });
        // Neither 4800 nor DTR/DSR is offered by its list, so both combos open without a choice.
        const AppConfig odd = with([](AppConfig::Values &v) {
            v.baudRate = 4800;
            v.controleFluxo = QStringLiteral("DTR/DSR");
        });
        // With nothing selected there is no text to read back; the values have to come from the
        // opening record.
        QTest::newRow("values outside the lists saved unchanged") << odd << nothing << odd;
        QTest::newRow("value outside a list replaced when picked")
            << odd << Edit([](ConfigDialog &d) { pick(d, "baudRateCombo", QStringLiteral("38400")); })
            << with([](AppConfig::Values &v) { v.baudRate = 38400; }, odd);
        QTest::newRow("cleared printer saves empty")
            << opening() << Edit([](ConfigDialog &d) { type(d, "impressoraField", QString()); })
            << with([](AppConfig::Values &v) { v.impressoraMesa2.clear(); });
        // Only the outer blanks go; the one inside "Mesa 2" stays.
        QTest::newRow("printer trimmed") << opening() << Edit([](ConfigDialog &d) {
            type(d, "impressoraField", QStringLiteral("  Mesa 2  "));
        }) << with([](AppConfig::Values &v) { v.impressoraMesa2 = QStringLiteral("Mesa 2"); });
    }

    void salvar()
    {
        QFETCH(AppConfig, start);
        QFETCH(Edit, edit);
        QFETCH(AppConfig, expected);
        Root root;
        ConfigDialog dialog(start, &root.widget);
        dialog.show();
        edit(dialog);
        child<QPushButton>(&dialog, "guardarButton")->click();
        // Expected for the rows with unusable input too: "abc" as interval does not keep the
        // dialog open, it only leaves the old value.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.resultado().has_value());
        const AppConfig saved = *dialog.resultado();
        // The JSON form and operator== are checked separately, so a field that one of them leaves
        // out can still show up in the other.
        QCOMPARE(saved.toJson(), expected.toJson());
        QCOMPARE(saved, expected);
        // The opening settings are never changed.
        QCOMPARE(dialog.abertura(), start);
    }

    void cancelGivesNothing()
    {
        Root root;
        ConfigDialog dialog(opening(), &root.widget);
        dialog.show();
        // A changed field makes the check meaningful: the edit has to be thrown away, not merely
        // be absent.
        type(dialog, "portaField", QStringLiteral("COM9"));
        child<QPushButton>(&dialog, "cancelarButton")->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.resultado().has_value());
    }

    // The awaitable form used by the screens.
    void abrirGivesTheRecord()
    {
        Root root;
        bool done = false;
        std::optional<AppConfig> result;
        // The closure must outlive the coroutine: its frame reads the captures through it.
        auto body = [&]() -> QCoro::Task<> {
            result = co_await ConfigDialog::abrir(&root.widget, opening());
            done = true;
        };
        // Runs up to the co_await and returns while the dialog is still open, so the test can go
        // on and act as the user.
        auto task = body();
        ConfigDialog *dialog = nullptr;
        // Repeats the lookup while events are processed, until the dialog exists and is visible.
        // `dialog` keeps the pointer from the last try.
        QTRY_VERIFY((dialog = root.widget.findChild<ConfigDialog *>()) != nullptr && dialog->isVisible());
        type(*dialog, "portaField", QStringLiteral("COM3"));
        child<QPushButton>(dialog, "guardarButton")->click();
        // The coroutine may resume only from the event loop, so `done` is waited for before
        // `result` is read.
        QTRY_VERIFY(done);
        QVERIFY(result.has_value());
        QCOMPARE(result->portaCom(), QStringLiteral("COM3"));
        // abrir must not leave its dialog behind under the parent. The deletion may come in a
        // later event, hence the retry; `dialog` must not be used from here on.
        QTRY_VERIFY(root.widget.findChild<ConfigDialog *>() == nullptr);
    }

    // Closed with Escape: nothing.
    void abrirEscapeGivesNothing()
    {
        Root root;
        bool done = false;
        // Starts with a value, so that finding it empty at the end proves abrir returned nothing,
        // not that the assignment never ran.
        std::optional<AppConfig> result = opening();
        // The closure must outlive the coroutine: its frame reads the captures through it.
        auto body = [&]() -> QCoro::Task<> {
            result = co_await ConfigDialog::abrir(&root.widget, opening());
            done = true;
        };
        auto task = body();
        ConfigDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = root.widget.findChild<ConfigDialog *>()) != nullptr && dialog->isVisible());
        // Sent to the dialog itself: QDialog answers Escape by rejecting.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(done);
        QVERIFY(!result.has_value());
    }
};

// Supplies main with the QApplication the widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstConfigDialog)
#include "tst_config_dialog.moc"
