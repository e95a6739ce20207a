#include "widgets/home/envios_posto_dialog.h"

#include "l10n/app_localizations.h"
#include "services/send_journal.h"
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

EnviosPostoDialog::EnviosPostoDialog(SendJournal *journal, std::function<void()> registarAgora, QWidget *parent)
    : QDialog(parent)
    , journal_(journal)
    , registarAgora_(std::move(registarAgora))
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
    filtro_ = new QComboBox(this);
    filtro_->setObjectName(QStringLiteral("enviosPostoFiltro"));
    filtro_->addItem(l10n.allTables(), 0);
    filtro_->addItem(l10n.tableNumber(1), 1);
    filtro_->addItem(l10n.tableNumber(2), 2);
    barra->addWidget(filtro_);
    estado_ = new QLabel(this);
    estado_->setObjectName(QStringLiteral("enviosPostoEstado"));
    estado_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::onSurfaceVariant.name()));
    barra->addWidget(estado_, 1);
    registar_ = new QPushButton(l10n.registerNow(), this);
    registar_->setObjectName(QStringLiteral("registarAgoraButton"));
    registar_->setProperty("variant", QStringLiteral("outlined"));
    barra->addWidget(registar_);
    layout->addLayout(barra);

    modelo_ = new QSqlQueryModel(this);
    tabela_ = new QTableView(this);
    tabela_->setObjectName(QStringLiteral("enviosPostoTabela"));
    tabela_->setModel(modelo_);
    tabela_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabela_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela_->setAlternatingRowColors(true);
    tabela_->verticalHeader()->hide();
    tabela_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(tabela_, 1);

    auto *fechar = new QPushButton(l10n.close(), this);
    fechar->setObjectName(QStringLiteral("fecharButton"));
    fechar->setProperty("variant", QStringLiteral("filled"));
    fechar->setDefault(true);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(fechar);
    layout->addLayout(row);

    connect(fechar, &QPushButton::clicked, this, &QDialog::accept);
    connect(filtro_, &QComboBox::currentIndexChanged, this, [this] { setMesa(filtro_->currentData().toInt()); });
    connect(registar_, &QPushButton::clicked, this, [this] {
        if (registarAgora_)
            registarAgora_();
    });
    if (journal_)
        connect(journal_, &SendJournal::alterado, this, &EnviosPostoDialog::recarregar);
    recarregar();
    if (parent != nullptr)
        resize(qMin(1100, parent->window()->width() - 60), qMin(640, parent->window()->height() - 60));
}

EnviosPostoDialog::~EnviosPostoDialog()
{
    // The model's query holds the connection: let it go before the journal may close it.
    modelo_->clear();
}

void EnviosPostoDialog::setMesa(int mesa)
{
    if (mesa == mesa_)
        return;
    mesa_ = mesa;
    if (filtro_->currentData().toInt() != mesa)
        filtro_->setCurrentIndex(filtro_->findData(mesa));
    recarregar();
}

void EnviosPostoDialog::recarregar()
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    if (!journal_ || !journal_->disponivel()) {
        modelo_->clear();
        registar_->setEnabled(false);
        estado_->setText(l10n.journalUnavailable(journal_ ? journal_->motivo() : QString()));
        return;
    }
    QSqlQuery q(QSqlDatabase::database(journal_->nomeLigacao(), false));
    q.setForwardOnly(false);
    q.prepare(QStringLiteral(
        "SELECT strftime('%d/%m/%Y %H:%M:%S', inicio, 'localtime'), processo_id, mesa, r01_nome, "
        "CASE WHEN fim IS NULL THEN '' ELSE coalesce(bytes_enviados, '?') || '/' END || bytes_total, "
        "coalesce(resultado, ''), CASE registo WHEN 'registado' THEN ? WHEN 'pendente' THEN ? ELSE ? END "
        "FROM envios WHERE (? = 0 OR mesa = ?) ORDER BY id DESC"));
    q.addBindValue(l10n.sendRegistered());
    q.addBindValue(l10n.sendNotRegistered());
    q.addBindValue(l10n.sendRunning());
    q.addBindValue(mesa_);
    q.addBindValue(mesa_);
    if (!q.exec()) {
        estado_->setText(l10n.journalUnavailable(q.lastError().text()));
        return;
    }
    modelo_->setQuery(std::move(q));
    const QStringList cabecalhos{l10n.columnDateTime(),    l10n.columnProcess(), l10n.columnTable(),
                                 l10n.columnFile(),        l10n.columnBytes(),   l10n.columnResult(),
                                 l10n.columnRegistration()};
    for (int i = 0; i < cabecalhos.size(); ++i)
        modelo_->setHeaderData(i, Qt::Horizontal, cabecalhos[i]);
    tabela_->resizeColumnsToContents();
    const int pendentes = journal_->contarPendentes();
    registar_->setEnabled(pendentes > 0);
    estado_->setText(pendentes > 0 ? l10n.pendingSends(pendentes) : QString());
}
