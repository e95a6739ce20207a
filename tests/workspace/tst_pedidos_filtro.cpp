/*
 * Table-driven checks for the PedidosFiltro functions, which merge the rows of two cutting tables,
 * filter them, list their materials and combine a fresh detail with a cached one. QtTest runs each
 * `_data` slot first to fill named columns, then calls the slot it is paired with once per row,
 * where QFETCH reads those columns back. Small helpers build rows and reduce results to ids, so an
 * expected value states both which rows survive and their order. Filtering and the material
 * selection check share one fixed five-row list, so changing a row there can alter the expected
 * ids of many cases.
 */
#include "screens/home/pedidos_filtro.h"

#include <QtTest>

namespace {

// The defaults let a case spell out just the fields it depends on. A `criadoSegundos` of 0 becomes
// the epoch itself in UTC, a valid date and the oldest one used here.
ProcessoCorte linha(qint64 id, const QString &material = QStringLiteral("FLOAT 4"),
                    const QString &estado = QStringLiteral("PRONTO"), qint64 criadoSegundos = 0, bool temSvg = false,
                    bool temR01 = false, const QString &cliente = {})
{
    ProcessoCorte::Values v;
    v.processoId = id;
    v.material = material;
    v.estado = estado;
    v.criadoEm = QDateTime::fromSecsSinceEpoch(criadoSegundos, Qt::UTC);
    v.temSvg = temSvg;
    v.temR01 = temR01;
    v.cliente = cliente;
    return ProcessoCorte(v);
}

// Keeps order and repeats, so comparing the result also catches a wrong sort or a row listed
// twice.
QList<qint64> ids(const QList<ProcessoCorte> &linhas)
{
    QList<qint64> out;
    for (const ProcessoCorte &l : linhas) {
        out << l.processoId();
    }
    return out;
}

// Built once and returned by reference. Rows 1 and 4 have both files, 2 and 3 have one each, and 5
// has neither; row 3 differs from row 2 in the case of its status, and row 5 has spaces around its
// material.
const QList<ProcessoCorte> &lista()
{
    static const QList<ProcessoCorte> l{
        linha(1, QStringLiteral("FLOAT 4"), QStringLiteral("Em corte"), 10, true, true),
        linha(2, QStringLiteral("FLOAT 6"), QStringLiteral("Erro"), 9, true, false),
        linha(3, QStringLiteral("FLOAT 4"), QStringLiteral("erro"), 8, false, true),
        linha(4, QStringLiteral("LAMINADO"), QStringLiteral("Concluídos"), 7, true, true),
        linha(5, QStringLiteral(" FLOAT 6 "), QStringLiteral("Pendentes"), 6),
    };
    return l;
}

} // namespace

class TstPedidosFiltro final : public QObject {
    Q_OBJECT
private slots:
    void mergeTables_data();
    void mergeTables();
    void filter_data();
    void filter();
    void materials_data();
    void materials();
    void materialsPresent();
    void mergeDetailWithCache_data();
    void mergeDetailWithCache();
};

void TstPedidosFiltro::mergeTables_data()
{
    // Column names and types must match the QFETCH calls in the paired slot, which are checked
    // only when the test runs.
    QTest::addColumn<QList<ProcessoCorte>>("mesa1");
    QTest::addColumn<QList<ProcessoCorte>>("mesa2");
    QTest::addColumn<QList<qint64>>("esperados");
    QTest::addColumn<QString>("clienteDe7");

    // The client text marks which copy of process 7 survived, since the id is the same in both.
    const QString um = QStringLiteral("mesa 1");
    const QString dois = QStringLiteral("mesa 2");
    QTest::newRow("newest first across tables") << QList{linha(1, {}, {}, 100), linha(2, {}, {}, 300)}
                                                << QList{linha(3, {}, {}, 200)} << QList<qint64>{2, 3, 1} << QString();
    QTest::newRow("process in both keeps table 2's row, listed once")
        << QList{linha(7, {}, {}, 100, false, false, um), linha(8, {}, {}, 50)}
        << QList{linha(7, {}, {}, 400, false, false, dois)} << QList<qint64>{7, 8} << dois;
    // Times 5 and 1 come first, then the two zeros; the tie is expected as 1 before 3, which is
    // both table order and id order.
    QTest::newRow("rows without a creation time come last")
        << QList{linha(1, {}, {}, 0), linha(2, {}, {}, 5)} << QList{linha(3, {}, {}, 0), linha(4, {}, {}, 1)}
        << QList<qint64>{2, 4, 1, 3} << QString();
    QTest::newRow("both empty") << QList<ProcessoCorte>{} << QList<ProcessoCorte>{} << QList<qint64>{} << QString();
    // Both copies have time 10, so only their position in the list can decide which one is kept.
    QTest::newRow("duplicate inside one table: the later row wins")
        << QList{linha(7, {}, {}, 10, false, false, um), linha(7, {}, {}, 10, false, false, dois)}
        << QList<ProcessoCorte>{} << QList<qint64>{7} << dois;
}

void TstPedidosFiltro::mergeTables()
{
    QFETCH(QList<ProcessoCorte>, mesa1);
    QFETCH(QList<ProcessoCorte>, mesa2);
    QFETCH(QList<qint64>, esperados);
    QFETCH(QString, clienteDe7);

    const QList<ProcessoCorte> linhas = PedidosFiltro::mesclarMesas(mesa1, mesa2);
    QCOMPARE(ids(linhas), esperados);
    // An empty client means the row has no process 7 to check. Otherwise the id comparison above
    // has already returned on a mismatch, so `indexOf` finds 7 and `at` never receives -1.
    if (!clienteDe7.isEmpty()) {
        QCOMPARE(linhas.at(ids(linhas).indexOf(7)).cliente(), clienteDe7);
    }
}

void TstPedidosFiltro::filter_data()
{
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QStringList>("materiais");
    QTest::addColumn<bool>("apenasProntos");
    QTest::addColumn<QList<qint64>>("esperados");

    // This status acts as no status limit: row 1 is "Em corte" and still passes.
    QTest::newRow("Pendentes shows every status")
        << QStringLiteral("Pendentes") << QStringList{} << false << QList<qint64>{1, 2, 3, 4, 5};
    QTest::newRow("Em corte") << QStringLiteral("Em corte") << QStringList{} << false << QList<qint64>{1};
    QTest::newRow("Erro leaves lower-case erro out")
        << QStringLiteral("Erro") << QStringList{} << false << QList<qint64>{2};
    QTest::newRow("Concluídos") << QStringLiteral("Concluídos") << QStringList{} << false << QList<qint64>{4};
    QTest::newRow("one material, exact") << QStringLiteral("Pendentes") << QStringList{QStringLiteral("FLOAT 4")}
                                         << false << QList<qint64>{1, 3};
    // Row 5 holds " FLOAT 6 " and is left out, because filtering compares the material as stored.
    QTest::newRow("untrimmed material does not match its trimmed form")
        << QStringLiteral("Pendentes") << QStringList{QStringLiteral("FLOAT 6")} << false << QList<qint64>{2};
    QTest::newRow("two materials") << QStringLiteral("Pendentes")
                                   << QStringList{QStringLiteral("FLOAT 6"), QStringLiteral("LAMINADO")} << false
                                   << QList<qint64>{2, 4};
    QTest::newRow("ready only needs both files")
        << QStringLiteral("Pendentes") << QStringList{} << true << QList<qint64>{1, 4};
    QTest::newRow("all three together") << QStringLiteral("Em corte") << QStringList{QStringLiteral("FLOAT 4")} << true
                                        << QList<qint64>{1};
    // Row 4 is the one with this status, but its material is LAMINADO, so the two conditions
    // together leave nothing.
    QTest::newRow("nothing passes") << QStringLiteral("Concluídos") << QStringList{QStringLiteral("FLOAT 4")} << false
                                    << QList<qint64>{};
}

void TstPedidosFiltro::filter()
{
    QFETCH(QString, estado);
    QFETCH(QStringList, materiais);
    QFETCH(bool, apenasProntos);
    QFETCH(QList<qint64>, esperados);

    // As a set, the materials have no order or repeats; an empty set puts no limit on material.
    const PedidosFiltro::Filtros filtros{estado, QSet<QString>(materiais.cbegin(), materiais.cend()), apenasProntos};
    QCOMPARE(ids(PedidosFiltro::filtrar(lista(), filtros)), esperados);
}

void TstPedidosFiltro::materials_data()
{
    QTest::addColumn<QStringList>("materiaisLinhas");
    QTest::addColumn<QStringList>("esperados");

    QTest::newRow("trimmed, distinct, sorted")
        << QStringList{QStringLiteral("LAMINADO"), QStringLiteral(" FLOAT 6 "), QStringLiteral("FLOAT 6"),
                       QStringLiteral("FLOAT 4")}
        << QStringList{QStringLiteral("FLOAT 4"), QStringLiteral("FLOAT 6"), QStringLiteral("LAMINADO")};
    QTest::newRow("empty and blank left out")
        << QStringList{QString(), QStringLiteral("   "), QStringLiteral("B")} << QStringList{QStringLiteral("B")};
    // "Vidro" and "vidro" tie once lower-cased, and the input has "vidro" first, so keeping input
    // order is not enough: the expected order needs a tie-break on the text as typed.
    QTest::newRow("lower-case forms decide; case variants both listed")
        << QStringList{QStringLiteral("vidro"), QStringLiteral("Areia"), QStringLiteral("Vidro"), QStringLiteral("_x")}
        // '_' (0x5F) sorts before 'a' (0x61) once lower-cased, though after 'A' (0x41) as typed.
        << QStringList{QStringLiteral("_x"), QStringLiteral("Areia"), QStringLiteral("Vidro"), QStringLiteral("vidro")};
    // Lower-cased, 'ó' (0xF3) comes after 'z' (0x7A), whereas a locale-aware sort would usually
    // put it beside 'o'.
    QTest::newRow("code units, not the locale")
        << QStringList{QStringLiteral("Óleo"), QStringLiteral("Zinco"), QStringLiteral("Ouro")}
        << QStringList{QStringLiteral("Ouro"), QStringLiteral("Zinco"), QStringLiteral("Óleo")};
    QTest::newRow("no rows") << QStringList{} << QStringList{};
}

void TstPedidosFiltro::materials()
{
    QFETCH(QStringList, materiaisLinhas);
    QFETCH(QStringList, esperados);

    QList<ProcessoCorte> linhas;
    qint64 id = 1;
    for (const QString &m : materiaisLinhas) {
        linhas << linha(id++, m);
    }
    QCOMPARE(PedidosFiltro::materiais(linhas), esperados);
}

void TstPedidosFiltro::materialsPresent()
{
    // VIDRO is in no row and must drop out; LAMINADO is in the list but not selected, so it must
    // not be added.
    const QSet<QString> selecionados{QStringLiteral("FLOAT 4"), QStringLiteral("FLOAT 6"), QStringLiteral("VIDRO")};
    // The extra parentheses stop the macro from splitting its argument at the comma inside the
    // braces.
    QCOMPARE(PedidosFiltro::materiaisPresentes(selecionados, lista()),
             (QSet<QString>{QStringLiteral("FLOAT 4"), QStringLiteral("FLOAT 6")}));
    QCOMPARE(PedidosFiltro::materiaisPresentes(selecionados, {}), QSet<QString>{});
}

void TstPedidosFiltro::mergeDetailWithCache_data()
{
    QTest::addColumn<std::optional<ProcessoDetalhe>>("cache");
    QTest::addColumn<ProcessoDetalhe>("esperado");

    // Must stay equal to the detail built in mergeDetailWithCache(), because only the cache and
    // the expected result travel through the columns.
    ProcessoDetalhe::Values fresco;
    fresco.processoId = 57;
    fresco.estado = QStringLiteral("PRONTO");
    fresco.chapaSvgs = {ProcessoChapaSvg({.chapaNo = 1, .svg = QStringLiteral("<svg>novo</svg>")})};
    fresco.r01Nome = QStringLiteral("NOVO.R01");
    const ProcessoDetalhe detalheFresco(fresco);

    ProcessoDetalhe::Values guardado;
    guardado.processoId = 57;
    guardado.estado = QStringLiteral("ANTIGO");
    guardado.r01Conteudo = QStringLiteral("\x02R01\x03");
    guardado.r01Nome = QStringLiteral("P57.R01");
    guardado.r01ChapaNo = 2;
    guardado.chapaSvgs = {ProcessoChapaSvg({.chapaNo = 1, .svg = QStringLiteral("<svg>velho</svg>")})};

    // Starting from the fresh values keeps the status at "PRONTO" rather than the cached "ANTIGO";
    // only the three R01 fields and the drawings are then replaced.
    ProcessoDetalhe::Values comTudo = fresco;
    comTudo.r01Conteudo = guardado.r01Conteudo;
    comTudo.r01Nome = guardado.r01Nome;
    comTudo.r01ChapaNo = guardado.r01ChapaNo;
    comTudo.chapaSvgs = guardado.chapaSvgs;
    QTest::newRow("no cache: fresh as it is") << std::optional<ProcessoDetalhe>() << detalheFresco;
    QTest::newRow("cached R01 and drawings carried over, rest fresh")
        << std::optional(ProcessoDetalhe(guardado)) << ProcessoDetalhe(comTudo);

    // With only the id set, this cache shows that empty cached fields must not blank the fresh
    // status, R01 name or drawing.
    ProcessoDetalhe::Values semNada;
    semNada.processoId = 57;
    QTest::newRow("cache without R01 or drawings keeps the fresh ones")
        << std::optional(ProcessoDetalhe(semNada)) << detalheFresco;
}

void TstPedidosFiltro::mergeDetailWithCache()
{
    QFETCH(std::optional<ProcessoDetalhe>, cache);
    QFETCH(ProcessoDetalhe, esperado);

    ProcessoDetalhe::Values fresco;
    fresco.processoId = 57;
    fresco.estado = QStringLiteral("PRONTO");
    fresco.chapaSvgs = {ProcessoChapaSvg({.chapaNo = 1, .svg = QStringLiteral("<svg>novo</svg>")})};
    fresco.r01Nome = QStringLiteral("NOVO.R01");
    // Compares whole details with `==`, so a failure reports the expression but not which field
    // differed.
    QVERIFY(PedidosFiltro::mesclarDetalheComCache(ProcessoDetalhe(fresco), cache) == esperado);
}

// Supplies a main without a GUI application, so no display is needed. The include after it brings
// in the moc output, required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstPedidosFiltro)
#include "tst_pedidos_filtro.moc"
