/*
 * Shows the send journal as a table, filtered by cutting table, and lets the operator start a
 * registration round. The constructor builds the controls and connects them; the filter, the
 * journal's alterado signal and the end of a round all lead to _recarregar, which runs the query
 * again and refreshes the status text and the button. _registarAgoraPedido awaits the callback
 * given to the constructor, with _registando marking a round in progress. The journal is held in a
 * QPointer and may be null, which is shown as unavailable.
 */
#include "widgets/home/envios_posto_dialog.h"

#include "l10n/app_localizations.h"
#include "services/journal/send_journal.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

EnviosPostoDialog::EnviosPostoDialog(SendJournal *journal, RegistarAgora registarAgora, QWidget *parent)
    : QDialog(parent)
    , _journal(journal)
    , _registarAgora(std::move(registarAgora))
{
    setObjectName(QStringLiteral("enviosPostoDialog"));
    const AppLocalizations &l10n = AppLocalizationsScope::of(parent);
    setWindowTitle(l10n.stationSendsTitle());
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(Theme::dialogTitle(l10n.stationSendsTitle(), QStringLiteral("enviosPostoTitulo"), this));

    auto *barra = new QHBoxLayout;
    _filtro = new QComboBox(this);
    _filtro->setObjectName(QStringLiteral("enviosPostoFiltro"));
    // The item data is the value that setMesa and the query work with; 0 stands for no
    // restriction.
    _filtro->addItem(l10n.allTables(), 0);
    _filtro->addItem(l10n.tableNumber(1), 1);
    _filtro->addItem(l10n.tableNumber(2), 2);
    barra->addWidget(_filtro);
    _estado = new QLabel(this);
    _estado->setObjectName(QStringLiteral("enviosPostoEstado"));
    _estado->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::onSurfaceVariant.name()));
    barra->addWidget(_estado, 1);
    _registar = new QPushButton(l10n.registerNow(), this);
    _registar->setObjectName(QStringLiteral("registarAgoraButton"));
    _registar->setProperty("variant", QStringLiteral("outlined"));
    barra->addWidget(_registar);
    layout->addLayout(barra);
    // What the last "Registar agora" did, until the next one.
    _ronda = new QLabel(this);
    _ronda->setObjectName(QStringLiteral("enviosPostoRonda"));
    _ronda->setWordWrap(true);
    _ronda->hide();
    layout->addWidget(_ronda);

    _modelo = new QSqlQueryModel(this);
    _tabela = new QTableView(this);
    _tabela->setObjectName(QStringLiteral("enviosPostoTabela"));
    _tabela->setModel(_modelo);
    _tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    _tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The workspace's table look: no grid, fixed rows, a tinted heading on a bordered surface.
    _tabela->setShowGrid(false);
    _tabela->setWordWrap(false);
    _tabela->setCornerButtonEnabled(false);
    _tabela->verticalHeader()->hide();
    _tabela->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    _tabela->verticalHeader()->setDefaultSectionSize(38);
    _tabela->horizontalHeader()->setStretchLastSection(true);
    _tabela->horizontalHeader()->setHighlightSections(false);
    _tabela->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _tabela->horizontalHeader()->setFixedHeight(40);
    _tabela->setStyleSheet(
        QStringLiteral("QTableView { background: %1; border: 1px solid %2; border-radius: 0; }"
                       "QTableView::item { padding-left: 8px; border-bottom: 1px solid %5; }"
                       "QHeaderView::section { background: %3; color: %4; font-weight: 700; border: none;"
                       " border-bottom: 1px solid %2; padding-left: 8px; }")
            .arg(Theme::surface.name(), Theme::outline.name(), Theme::headerFill.name(), Theme::onSurface.name(),
                 QColor(0xE2, 0xE8, 0xF0).name()));
    layout->addWidget(_tabela, 1);

    auto *fechar = new QPushButton(l10n.close(), this);
    fechar->setObjectName(QStringLiteral("fecharButton"));
    fechar->setProperty("variant", QStringLiteral("filled"));
    fechar->setDefault(true);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(fechar);
    layout->addLayout(row);

    connect(fechar, &QPushButton::clicked, this, &QDialog::accept);
    connect(_filtro, &QComboBox::currentIndexChanged, this, [this] { setMesa(_filtro->currentData().toInt()); });
    // The returned Task is dropped here; QCoro lets the coroutine run on to its end, possibly
    // after the dialog is gone, which is why it guards itself with a QPointer.
    connect(_registar, &QPushButton::clicked, this, [this] { _registarAgoraPedido(); });
    if (_journal) {
        connect(_journal, &SendJournal::alterado, this, &EnviosPostoDialog::_recarregar);
    }
    _recarregar();
    // Stays 60 px inside the parent's window, up to 1100 by 640: a window of 1280 by 680 gives
    // 1100 by 620.
    if (parent != nullptr) {
        resize(qMin(1100, parent->window()->width() - 60), qMin(640, parent->window()->height() - 60));
    }
}

EnviosPostoDialog::~EnviosPostoDialog()
{
    // The model's query holds the connection: let it go before the journal may close it.
    _modelo->clear();
}

void EnviosPostoDialog::setMesa(int mesa)
{
    if (mesa == _mesa) {
        return;
    }
    // Stored before the combo box is moved, because setCurrentIndex emits currentIndexChanged,
    // which calls setMesa again. That inner call finds the same value and returns, so the query
    // runs once. With the box on 0, setMesa(2) sets _mesa to 2, moves the box, and reloads below.
    _mesa = mesa;
    if (_filtro->currentData().toInt() != mesa) {
        _filtro->setCurrentIndex(_filtro->findData(mesa));
    }
    _recarregar();
}

void EnviosPostoDialog::_recarregar()
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    if (!_journal || !_journal->disponivel()) {
        // Also drops the model's query, so no rows of an earlier load stay on view beside the
        // unavailable message.
        _modelo->clear();
        _registar->setEnabled(false);
        _estado->setText(l10n.journalUnavailable(_journal ? _journal->motivo() : QString()));
        return;
    }
    // The false means that the journal's existing connection is used as it stands and is not
    // opened from here.
    QSqlQuery q(QSqlDatabase::database(_journal->connectionName(), false));
    // QSqlQueryModel needs to move back and forth in the result, so the query must not be
    // forward-only.
    q.setForwardOnly(false);
    // The bytes column shows only the total while fim is null, and sent/total afterwards: 5000 for
    // a running send, 4096/5000 for an ended one, ?/5000 when the sent count is null. Times are
    // converted to local time. The error appears only on rows still pending, so an old failure
    // does not linger on a registered send.
    q.prepare(QStringLiteral(
        "SELECT strftime('%d/%m/%Y %H:%M:%S', inicio, 'localtime'), processo_id, mesa, r01_nome, "
        "CASE WHEN fim IS NULL THEN '' ELSE coalesce(bytes_enviados, '?') || '/' END || bytes_total, "
        "coalesce(resultado, ''), CASE registo WHEN 'registado' THEN ? WHEN 'pendente' THEN ? ELSE ? END, "
        "coalesce(strftime('%d/%m/%Y %H:%M:%S', ultima_tentativa, 'localtime'), ''), "
        "CASE WHEN registo = 'pendente' THEN coalesce(ultimo_erro, '') ELSE '' END "
        "FROM envios WHERE (? = 0 OR mesa = ?) ORDER BY id DESC"));
    // Values are bound by position: first the three registration texts in the order of the CASE,
    // then the table twice, once for the test against 0 and once for the comparison.
    q.addBindValue(l10n.sendRegistered());
    q.addBindValue(l10n.sendNotRegistered());
    q.addBindValue(l10n.sendRunning());
    q.addBindValue(_mesa);
    q.addBindValue(_mesa);
    // On failure only the status text changes; the rows of the last successful load stay in the
    // table.
    if (!q.exec()) {
        _estado->setText(l10n.journalUnavailable(q.lastError().text()));
        return;
    }
    _modelo->setQuery(std::move(q));
    // The order must match the SELECT's nine columns. The headings come after setQuery because the
    // model accepts them only for columns it already has.
    const QStringList cabecalhos{l10n.columnDateTime(),     l10n.columnProcess(),     l10n.columnTable(),
                                 l10n.columnFile(),         l10n.columnBytes(),       l10n.columnResult(),
                                 l10n.columnRegistration(), l10n.columnLastAttempt(), l10n.columnReason()};
    for (int i = 0; i < cabecalhos.size(); ++i) {
        _modelo->setHeaderData(i, Qt::Horizontal, cabecalhos[i]);
    }
    _tabela->resizeColumnsToContents();
    const int pendentes = _journal->contarPendentes();
    // The journal can change in the middle of a round and bring control here; without the
    // _registando test the button would be enabled again before the round has ended.
    _registar->setEnabled(pendentes > 0 && !_registando);
    _estado->setText(pendentes > 0 ? l10n.pendingSends(pendentes) : QString());
}

QCoro::Task<> EnviosPostoDialog::_registarAgoraPedido()
{
    // An empty std::function would throw when called, and a second round must not start while one
    // is running.
    if (!_registarAgora || _registando) {
        co_return;
    }
    const QPointer<EnviosPostoDialog> self(this);
    _registando = true;
    _registar->setEnabled(false);
    QCoro::Task<HomeScreenState::RondaRegisto> pedido = _registarAgora();
    const HomeScreenState::RondaRegisto ronda = co_await std::move(pedido);
    // The dialog may have been destroyed during the wait; from then on no member may be touched.
    if (!self) {
        co_return;
    }
    // Cleared before _recarregar, which reads it to decide whether the button can be pressed again
    // for sends that are still pending.
    _registando = false;
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    _ronda->setText(l10n.registerNowOutcome(ronda.registados, ronda.aEspera, ronda.motivo));
    _ronda->show();
    _recarregar();
}
