/*
 * Turns the two tables' rows into the list on screen: merged by process id, sorted by creation
 * time and narrowed by material, status and readiness. preparar ties the steps together for a new
 * list: it first drops chosen materials that no row carries, then filters with the rest and
 * collects the materials on offer. passa and filtrar hold the same three tests separately, so a
 * change to one must be made in the other. Filters compare a row's material exactly as it stands;
 * only the offered names are trimmed.
 */
#include "screens/home/pedidos_filtro.h"

#include <QHash>

#include <algorithm>
#include <numeric>
#include <vector>

namespace PedidosFiltro {

QList<ProcessoCorte> mesclarMesas(const QList<ProcessoCorte> &mesa1, const QList<ProcessoCorte> &mesa2)
{
    QList<ProcessoCorte> linhas;
    linhas.reserve(mesa1.size() + mesa2.size());
    // Maps a process id to its index in linhas. The indices stay right because rows are only
    // appended or replaced in place: ids 7, 9 and then 9, 12 give 7, 9, 12, with the second
    // table's row for 9.
    QHash<qint64, qsizetype> posicao;
    posicao.reserve(mesa1.size() + mesa2.size());
    for (const QList<ProcessoCorte> *mesa : {&mesa1, &mesa2}) {
        for (const ProcessoCorte &linha : *mesa) {
            const auto it = posicao.constFind(linha.processoId());
            if (it != posicao.cend()) {
                linhas[*it] = linha;
            } else {
                posicao.insert(linha.processoId(), linhas.size());
                linhas.append(linha);
            }
        }
    }

    // The keys once per row: comparing QDateTime values inside the sort costs far more.
    std::vector<std::pair<qint64, qsizetype>> chaves;
    chaves.reserve(size_t(linhas.size()));
    for (qsizetype i = 0; i < linhas.size(); ++i) {
        chaves.emplace_back(linhas[i].criadoEm().toMSecsSinceEpoch(), i);
    }
    // Compares the times alone and leaves ties to the stable sort: times 100, 300, 300 at indices
    // 0, 1, 2 come out as 1, 2, 0.
    std::stable_sort(chaves.begin(), chaves.end(), [](const auto &a, const auto &b) { return a.first > b.first; });

    QList<ProcessoCorte> ordenadas;
    ordenadas.reserve(linhas.size());
    for (const auto &chave : chaves) {
        // Each index occurs once in the keys, so every row is moved out exactly once; linhas is
        // not read afterwards.
        ordenadas.append(std::move(linhas[chave.second]));
    }
    return ordenadas;
}

namespace {

// The material test of one filter pass. A handful of selected materials is compared directly:
// cheaper than hashing every row's material.
class TesteMaterial final {
public:
    explicit TesteMaterial(const QSet<QString> &selecionados)
        : _todos(selecionados.isEmpty())
        , _poucos(selecionados.size() <= 8)
        , _conjunto(selecionados)
    {
        if (_poucos) {
            _lista = QList<QString>(selecionados.cbegin(), selecionados.cend());
        }
    }

    bool operator()(const QString &material) const
    {
        // Has to come before the list search: an empty selection means every material, while
        // searching an empty list would reject them all.
        if (_todos) {
            return true;
        }
        if (!_poucos) {
            return _conjunto.contains(material);
        }
        for (const QString &m : _lista) {
            if (m == material) {
                return true;
            }
        }
        return false;
    }

private:
    bool _todos;
    bool _poucos;
    // A reference, so the set given to the constructor must outlive the test; in filtrar it
    // belongs to the caller's filters.
    const QSet<QString> &_conjunto;
    QList<QString> _lista;
};

} // namespace

bool passa(const ProcessoCorte &processo, const Filtros &filtros)
{
    if (!filtros.materiais.isEmpty() && !filtros.materiais.contains(processo.material())) {
        return false;
    }
    // The all-rows value is a marker and is tested first, so it is not compared with a row's
    // status.
    if (filtros.estado != estadoTodos() && processo.estado() != filtros.estado) {
        return false;
    }
    return !filtros.apenasProntos || (processo.temSvg() && processo.temR01());
}

QList<ProcessoCorte> filtrar(const QList<ProcessoCorte> &processos, const Filtros &filtros)
{
    if (filtros.materiais.isEmpty() && filtros.estado == estadoTodos() && !filtros.apenasProntos) {
        return processos; // shared, not copied
    }
    const TesteMaterial material(filtros.materiais);
    const bool qualquerEstado = filtros.estado == estadoTodos();
    QList<ProcessoCorte> resultado;
    for (const ProcessoCorte &processo : processos) {
        // The cached status flag and the material test save work per row, but the outcome must
        // stay equal to that of passa.
        if (material(processo.material()) && (qualquerEstado || processo.estado() == filtros.estado)
            && (!filtros.apenasProntos || (processo.temSvg() && processo.temR01()))) {
            resultado.append(processo);
        }
    }
    return resultado;
}

QStringList materiais(const QList<ProcessoCorte> &processos)
{
    // Rows share few materials: look each distinct text up once.
    QSet<QString> vistos;
    // Two sets, because vistos holds the raw texts and distintos the trimmed ones: "MDF" and "MDF
    // " are each looked at once, yet only one "MDF" is listed.
    QSet<QString> distintos;
    QStringList lista;
    for (const ProcessoCorte &processo : processos) {
        if (vistos.contains(processo.material())) {
            continue;
        }
        vistos.insert(processo.material());
        const QString material = processo.material().trimmed();
        if (!material.isEmpty() && !distintos.contains(material)) {
            distintos.insert(material);
            lista.append(material);
        }
    }
    std::vector<std::pair<QString, QString>> chaves;
    chaves.reserve(size_t(lista.size()));
    for (const QString &material : lista) {
        // The pair sorts by its lower-case form first: "MDF" and "mdf" share the key "mdf", and
        // the exact text then puts "MDF" ahead.
        chaves.emplace_back(material.toLower(), material);
    }
    // Equal lower-case forms fall back to the exact text, so the order never depends on the rows'.
    std::sort(chaves.begin(), chaves.end());
    QStringList ordenados;
    ordenados.reserve(lista.size());
    for (const auto &chave : chaves) {
        ordenados.append(chave.second);
    }
    return ordenados;
}

QSet<QString> materiaisPresentes(const QSet<QString> &selecionados, const QList<ProcessoCorte> &processos)
{
    QSet<QString> presentes;
    for (const ProcessoCorte &processo : processos) {
        if (selecionados.contains(processo.material())) {
            presentes.insert(processo.material());
        }
        // Stops once every chosen material has been found; with nothing chosen that is after the
        // first row.
        if (presentes.size() == selecionados.size()) {
            break;
        }
    }
    return presentes;
}

Lista preparar(QList<ProcessoCorte> processos, Filtros filtros)
{
    Lista lista;
    lista.materiaisSelecionados = materiaisPresentes(filtros.materiais, processos);
    // If none of the chosen materials is left, the set becomes empty and the filter lets every
    // material through, instead of showing an empty list for a choice that no longer exists.
    filtros.materiais = lista.materiaisSelecionados;
    lista.filtrados = filtrar(processos, filtros);
    lista.materiais = materiais(processos);
    // Moved last, since the three steps above still read the rows.
    lista.processos = std::move(processos);
    return lista;
}

ProcessoDetalhe mesclarDetalheComCache(const ProcessoDetalhe &detalhe, const std::optional<ProcessoDetalhe> &cache)
{
    if (!cache) {
        return detalhe;
    }
    ProcessoDetalhe::Changes changes;
    changes.r01Conteudo = cache->r01Conteudo();
    changes.r01Nome = cache->r01Nome();
    changes.r01ChapaNo = cache->r01ChapaNo();
    // An empty set of cached drawings must not replace those that the fresh detail may bring.
    if (!cache->chapaSvgs().isEmpty()) {
        changes.chapaSvgs = cache->chapaSvgs();
    }
    return detalhe.copyWith(changes);
}

} // namespace PedidosFiltro
