#include "widgets/home/filtros_topo.h"

#include "l10n/app_localizations.h"
#include "screens/home/home_screen_state.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/common/button_spinner.h"
#include "widgets/icons.h"
#include "widgets/logo.h"
#include "widgets/select_box.h"
#include "widgets/theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QStyle>

#include <functional>
#include <tuple>

namespace {

constexpr int espacoControlos = 10;
constexpr int espacoTitulo = 24;
constexpr int margemVertical = 10;
constexpr int larguraMaximaMaterial = 180;

// Title block and controls. From the single-line width up, both share one line (controls to the
// right, wrapping onto further lines); below it the title stands alone and the controls wrap under it.
class BarraLayout final : public QLayout {
public:
    explicit BarraLayout(QWidget *parent)
        : QLayout(parent)
    {
        setContentsMargins(FiltrosTopo::margemLateral, margemVertical, FiltrosTopo::margemLateral, margemVertical);
    }
    ~BarraLayout() override
    {
        while (QLayoutItem *item = takeAt(0)) {
            delete item;
        }
    }

    void addItem(QLayoutItem *item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem *itemAt(int i) const override { return i >= 0 && i < items_.size() ? items_.at(i) : nullptr; }
    QLayoutItem *takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return {1280, heightForWidth(1280)}; }
    QSize minimumSize() const override
    {
        QSize s;
        for (QLayoutItem *item : items_) {
            s = s.expandedTo(item->minimumSize());
        }
        const QMargins m = contentsMargins();
        return s + QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

    bool linhaPropria() const { return linhaPropria_; }

private:
    // A control that can drop its label to an icon: its width with and without the label, from
    // whichever form it has now, and from which step of compaction it drops it (0: never).
    static std::tuple<int, int, int> larguras(QLayoutItem *item)
    {
        const int agora = item->sizeHint().width();
        auto *b = qobject_cast<QPushButton *>(item->widget());
        const QString texto = b != nullptr ? b->property("rotulo").toString() : QString();
        if (texto.isEmpty()) {
            return {agora, agora, 0};
        }
        const int passo = b->property("passoCompacto").toInt();
        const int rotulo = b->fontMetrics().horizontalAdvance(texto) + 6;
        return b->text().isEmpty() ? std::tuple{agora + rotulo, agora, passo}
                                   : std::tuple{agora, agora - rotulo, passo};
    }

    // Lays the items out (when apply) and gives the height they take.
    int arrange(const QRect &rect, bool apply) const
    {
        const QMargins m = contentsMargins();
        const QRect inner = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
        if (items_.isEmpty()) {
            return m.top() + m.bottom();
        }
        QLayoutItem *title = items_.constFirst();
        const bool ownLine = inner.width() < FiltrosTopo::larguraLinhaUnica;
        // The logo alone, when even the icons do not let the controls fit beside the title.
        // Measured with its text whether the text is shown now or not, so the choice is stable.
        const QSize titleFull(larguraTitulo_ ? larguraTitulo_() : title->sizeHint().width(),
                              title->sizeHint().height());
        const int semTexto = title->widget() ? title->widget()->property("larguraSoLogo").toInt() : 0;
        const auto tituloCom = [&](int passo) {
            return !ownLine && passo >= 3 && semTexto > 0 ? QSize(semTexto, titleFull.height()) : titleFull;
        };
        if (apply) {
            linhaPropria_ = ownLine;
        }
        int y = inner.top();
        // When the controls do not fit on one row, the secondary buttons keep only their icons
        // (their label becomes the tooltip) before any control wraps: a second row holding one
        // button would leave a band of empty bar.
        QList<QLayoutItem *> shown;
        for (int i = 1; i < items_.size(); ++i) {
            if (!items_.at(i)->isEmpty()) {
                shown.append(items_.at(i));
            }
        }
        const auto largura = [](QLayoutItem *item, int passo) {
            const auto [c, k, desde] = larguras(item);
            return desde > 0 && passo >= desde ? k : c;
        };
        const auto linha = [&](int passo) {
            int w = espacoControlos * qMax(0, int(shown.size()) - 1);
            for (QLayoutItem *item : shown) {
                w += largura(item, passo);
            }
            return w;
        };
        const auto espacoControlosCom = [&](int passo) {
            return ownLine ? inner.width() : inner.width() - tituloCom(passo).width() - espacoTitulo;
        };
        int compacto = 0;
        while (compacto < (ownLine ? 2 : 3) && linha(compacto) > espacoControlosCom(compacto)) {
            ++compacto;
        }
        const QSize titleSize = tituloCom(compacto);
        QRect controls;
        if (ownLine) {
            if (apply) {
                title->setGeometry(QRect(QPoint(inner.left(), y), titleSize));
            }
            y += titleSize.height() + espacoControlos;
            controls = QRect(inner.left(), y, inner.width(), 0);
        } else {
            controls = QRect(inner.left() + titleSize.width() + espacoTitulo, y,
                             inner.width() - titleSize.width() - espacoTitulo, 0);
        }
        if (apply && compacto != compacto_) {
            compacto_ = compacto;
            if (compactar_) {
                compactar_(compacto);
            }
        }
        const auto larguraAgora = [&](QLayoutItem *item) { return largura(item, compacto); };
        // Controls in rows, each row right-aligned on one line, left-aligned on their own.
        QList<QList<QLayoutItem *>> rows(1);
        int rowWidth = 0;
        for (QLayoutItem *item : shown) {
            const int w = larguraAgora(item);
            if (!rows.last().isEmpty() && rowWidth + espacoControlos + w > controls.width()) {
                rows.append(QList<QLayoutItem *>());
                rowWidth = 0;
            }
            rowWidth += (rows.last().isEmpty() ? 0 : espacoControlos) + w;
            rows.last().append(item);
        }
        int cy = controls.top();
        for (const auto &row : rows) {
            int width = 0;
            int height = 0;
            for (QLayoutItem *item : row) {
                width += larguraAgora(item);
                height = qMax(height, item->sizeHint().height());
            }
            width += espacoControlos * qMax(0, int(row.size()) - 1);
            int x = ownLine ? controls.left() : controls.right() + 1 - width;
            if (apply) {
                for (QLayoutItem *item : row) {
                    const int w = larguraAgora(item);
                    const int h = item->sizeHint().height();
                    item->setGeometry(QRect(x, cy + (height - h) / 2, w, h));
                    x += w + espacoControlos;
                }
            }
            cy += height + espacoControlos;
        }
        int bottom = cy - espacoControlos;
        if (!ownLine) {
            const int firstRow =
                rows.isEmpty() || rows.first().isEmpty() ? 0 : rows.first().first()->sizeHint().height();
            if (apply) {
                // The title centred on the first row of controls.
                const int rowHeight = qMax(firstRow, titleSize.height());
                title->setGeometry(QRect(QPoint(inner.left(), y + (rowHeight - titleSize.height()) / 2), titleSize));
            }
            bottom = qMax(bottom, y + titleSize.height());
        }
        return bottom - rect.top() + m.bottom();
    }

public:
    // 0: every label; 1: the secondary buttons keep only their icons; 2: "Atualizar" too; 3: the
    // title shows only the logo.
    std::function<void(int)> compactar_;
    std::function<int()> larguraTitulo_;
    int compacto() const { return compacto_; }

private:
    QList<QLayoutItem *> items_;
    mutable bool linhaPropria_ = false;
    mutable int compacto_ = 0;
};

QPushButton *botao(const QString &name, const QIcon &icon, const QString &text, const char *variant, QWidget *parent)
{
    auto *b = new QPushButton(icon, text, parent);
    b->setObjectName(name);
    b->setProperty("variant", QString::fromLatin1(variant));
    b->setIconSize(QSize(18, 18));
    return b;
}

} // namespace

FiltrosTopo::FiltrosTopo(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("filtrosTopo"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral(
            "#filtrosTopo { background: %1; border-bottom: 1px solid %2; }"
            "QPushButton[segment] { border-radius: 0; padding: 8px 14px; border: 1px solid %3; color: %4; background: "
            "%1; }"
            "QPushButton[segment=\"first\"] { border-top-left-radius: 18px; border-bottom-left-radius: 18px; }"
            "QPushButton[segment=\"last\"] { border-top-right-radius: 18px; border-bottom-right-radius: 18px; "
            "border-left: none; }"
            "QPushButton[segment]:checked { background: %5; color: %6; }")
            .arg(Theme::surface.name(), Theme::outline.name(), Theme::outlineStrong.name(), Theme::onSurface.name(),
                 Theme::primaryContainer.name(), Theme::primaryPressed.name()));
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);

    auto *layout = new BarraLayout(this);

    auto *titleBlock = new QWidget(this);
    titleBlock->setObjectName(QStringLiteral("appTitle"));
    auto *titleRow = new QHBoxLayout(titleBlock);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(12);
    QLabel *logo = Logo::label(38, titleBlock);
    if (!logo->isHidden()) {
        logo->setFixedSize(94, 38);
        logo->setScaledContents(false);
    }
    titleRow->addWidget(logo);
    auto *title = new QLabel(l10n.loginTitle(), titleBlock);
    title->setObjectName(QStringLiteral("appTitleText"));
    QFont tf = title->font();
    tf.setWeight(QFont::Bold);
    tf.setPixelSize(18);
    title->setFont(tf);
    titleRow->addWidget(title);
    layout->addWidget(titleBlock);

    // Status list with its label.
    auto *estadoBox = new QWidget(this);
    auto *estadoRow = new QHBoxLayout(estadoBox);
    estadoRow->setContentsMargins(0, 0, 0, 0);
    estadoRow->setSpacing(6);
    auto *estadoLabel = new QLabel(l10n.statusLabel(), estadoBox);
    estadoLabel->setProperty("role", QStringLiteral("fieldLabel"));
    estadoRow->addWidget(estadoLabel);
    estado_ = new SelectBox(estadoBox);
    estado_->setObjectName(QStringLiteral("estadoFiltro"));
    estado_->setAccessibleName(l10n.statusLabel());
    estado_->setFixedWidth(164);
    estado_->addItem(l10n.statusPending(), HomeScreenState::filtroPendentes());
    estado_->addItem(l10n.statusCutting(), HomeScreenState::filtroEmCorte());
    estado_->addItem(l10n.statusDone(), HomeScreenState::filtroConcluidos());
    estado_->addItem(l10n.statusError(), HomeScreenState::filtroErro());
    estadoLabel->setBuddy(estado_);
    estadoRow->addWidget(estado_);
    layout->addWidget(estadoBox);
    connect(estado_, &QComboBox::activated, this, [this](int index) {
        const QString value = estado_->itemData(index).toString();
        if (!value.isEmpty()) {
            emit estadoEscolhido(value);
        }
    });

    // Files toggle: two segments, exactly one chosen.
    auto *toggle = new QWidget(this);
    toggle->setObjectName(QStringLiteral("arquivosFiltro"));
    auto *toggleRow = new QHBoxLayout(toggle);
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->setSpacing(0);
    todos_ = new QPushButton(l10n.all(), toggle);
    todos_->setObjectName(QStringLiteral("todosSegmento"));
    todos_->setProperty("segment", QStringLiteral("first"));
    prontos_ = new QPushButton(l10n.readyOnly(), toggle);
    prontos_->setObjectName(QStringLiteral("prontosSegmento"));
    prontos_->setProperty("segment", QStringLiteral("last"));
    auto *group = new QButtonGroup(toggle);
    group->setExclusive(true);
    for (QPushButton *b : {todos_, prontos_}) {
        b->setCheckable(true);
        group->addButton(b);
        toggleRow->addWidget(b);
    }
    todos_->setChecked(true);
    layout->addWidget(toggle);
    connect(todos_, &QPushButton::clicked, this, [this] { emit apenasProntosEscolhido(false); });
    connect(prontos_, &QPushButton::clicked, this, [this] { emit apenasProntosEscolhido(true); });

    material_ = botao(QStringLiteral("materialButton"), Icons::filter(Theme::primary), QString(), "outlined", this);
    material_->setMaximumWidth(larguraMaximaMaterial);
    materialMenu_ = new QMenu(material_);
    materialMenu_->setObjectName(QStringLiteral("materialMenu"));
    layout->addWidget(material_);
    connect(material_, &QPushButton::clicked, this, &FiltrosTopo::_abrirMenuMateriais);

    atualizar_ = botao(QStringLiteral("atualizarButton"), Icons::refresh(Theme::onPrimary), l10n.refreshButton(),
                       "filled", this);
    layout->addWidget(atualizar_);
    connect(atualizar_, &QPushButton::clicked, this, &FiltrosTopo::atualizar);

    historico_ = botao(QStringLiteral("historicoButton"), Icons::history(Theme::primary), l10n.historyButton(),
                       "outlined", this);
    layout->addWidget(historico_);
    connect(historico_, &QPushButton::clicked, this, &FiltrosTopo::historico);

    configuracao_ = botao(QStringLiteral("configuracaoButton"), Icons::settings(Theme::primary), l10n.settingsButton(),
                          "outlined", this);
    layout->addWidget(configuracao_);
    connect(configuracao_, &QPushButton::clicked, this, &FiltrosTopo::configuracao);

    sair_ = botao(QStringLiteral("sairButton"), Icons::logout(Theme::primary), QString(), "text", this);
    sair_->setToolTip(l10n.logout());
    sair_->setAccessibleName(l10n.logout());
    sair_->setIconSize(QSize(22, 22));
    layout->addWidget(sair_);
    connect(sair_, &QPushButton::clicked, this, &FiltrosTopo::sair);

    historico_->setProperty("passoCompacto", 1);
    configuracao_->setProperty("passoCompacto", 1);
    atualizar_->setProperty("passoCompacto", 2);
    for (QPushButton *b : {historico_, configuracao_, atualizar_}) {
        b->setProperty("rotulo", b->text());
    }
    if (!logo->isHidden()) {
        titleBlock->setProperty("larguraSoLogo", 94);
    }
    layout->larguraTitulo_ = [logo, title] { return (logo->isHidden() ? 0 : 94 + 12) + title->sizeHint().width(); };
    layout->compactar_ = [this, title](int passo) {
        title->setVisible(passo < 3);
        for (QPushButton *b : {historico_, configuracao_, atualizar_}) {
            const QString rotulo = b->property("rotulo").toString();
            const bool icone = passo >= b->property("passoCompacto").toInt();
            b->setText(icone ? QString() : rotulo);
            b->setToolTip(icone ? rotulo : QString());
            b->setAccessibleName(rotulo);
        }
    };

    atualizarSpinner_ = new ButtonSpinner(atualizar_, Theme::onPrimary);
}

int FiltrosTopo::compacto() const { return static_cast<BarraLayout *>(layout())->compacto(); }

bool FiltrosTopo::tituloEmLinhaPropria() const { return static_cast<BarraLayout *>(layout())->linhaPropria(); }

QString FiltrosTopo::resumoMateriais(const AppLocalizations &l10n, const QSet<QString> &selecionados)
{
    if (selecionados.isEmpty()) {
        return l10n.all();
    }
    if (selecionados.size() == 1) {
        return *selecionados.cbegin();
    }
    return l10n.selectedMaterials(selecionados.size());
}

void FiltrosTopo::render(const HomeScreenState &state)
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    const int index = estado_->findData(state.filtroEstado());
    if (index >= 0 && estado_->currentIndex() != index) {
        estado_->setCurrentIndex(index);
    }
    (state.apenasProntos() ? prontos_ : todos_)->setChecked(true);

    disponiveis_ = state.materiaisDisponiveis();
    selecionados_ = state.materiaisSelecionados();
    materialTexto_ = l10n.materialFilter(resumoMateriais(l10n, selecionados_));
    // One line, at most 180 px wide: the text is cut to what the button leaves for it.
    const int room = larguraMaximaMaterial - material_->iconSize().width() - 6 - 38;
    material_->setText(material_->fontMetrics().elidedText(materialTexto_, Qt::ElideRight, room));
    material_->setToolTip(materialTexto_);
    material_->setAccessibleName(materialTexto_);
    if (materialMenu_->isVisible()) {
        _preencherMenuMateriais();
    }

    const bool carregando = state.carregandoPendentes();
    atualizar_->setEnabled(!carregando);
    const bool icone = compacto() >= 2;
    const QString rotulo = carregando ? l10n.refreshing() : l10n.refreshButton();
    atualizar_->setProperty("rotulo", rotulo);
    atualizar_->setToolTip(icone ? rotulo : QString());
    atualizarSpinner_->show(carregando, icone ? QString() : rotulo, Icons::refresh(Theme::onPrimary));
}

void FiltrosTopo::_abrirMenuMateriais()
{
    if (materialMenu_->isVisible()) {
        materialMenu_->close();
        return;
    }
    _preencherMenuMateriais();
    materialMenu_->popup(material_->mapToGlobal(QPoint(0, material_->height() + 4)));
}

void FiltrosTopo::_preencherMenuMateriais()
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    materialMenu_->clear();
    QAction *todos = materialMenu_->addAction(l10n.all());
    todos->setObjectName(QStringLiteral("materialTodos"));
    todos->setCheckable(true);
    todos->setChecked(selecionados_.isEmpty());
    connect(todos, &QAction::triggered, this, [this] { emit materiaisLimpos(); });
    materialMenu_->addSeparator();
    bool algum = false;
    for (const QString &material : std::as_const(disponiveis_)) {
        if (material == QLatin1String("Todos")) {
            continue;
        }
        algum = true;
        QAction *item = materialMenu_->addAction(material);
        item->setCheckable(true);
        item->setChecked(selecionados_.contains(material));
        connect(item, &QAction::triggered, this, [this, material] { emit materialAlternado(material); });
    }
    if (!algum) {
        QAction *nenhum = materialMenu_->addAction(l10n.noMaterialsLoaded());
        nenhum->setObjectName(QStringLiteral("semMateriais"));
        nenhum->setEnabled(false);
    }
}
