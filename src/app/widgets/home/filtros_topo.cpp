/*
 * Lays out the home screen's top bar and reports the operator's choices as signals. BarraLayout
 * measures the items for the width at hand, picks a step of compaction and wraps what still does
 * not fit; when the step changes it calls _compactar, set by the FiltrosTopo constructor, to
 * change the labels. Both sides read each button's label and step from dynamic properties.
 * render() brings a HomeScreenState into the controls and keeps the materials for the menu, which
 * is filled when it opens or when render() finds it open.
 */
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
// Used both as the button's maximum width and in render() to work out how much text fits; the two
// must agree.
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
        // A QLayout subclass has to delete its own items. takeAt gives null once the list is
        // empty, which ends the loop; the widgets themselves belong to their parent and are not
        // deleted here.
        while (QLayoutItem *item = takeAt(0)) {
            delete item;
        }
    }

    void addItem(QLayoutItem *item) override { _items.append(item); }
    int count() const override { return int(_items.size()); }
    // Qt walks a layout by raising the index until it gets null, so an index out of range must
    // give null and not fail.
    QLayoutItem *itemAt(int i) const override { return i >= 0 && i < _items.size() ? _items.at(i) : nullptr; }
    QLayoutItem *takeAt(int i) override { return i >= 0 && i < _items.size() ? _items.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // Runs the same calculation as setGeometry without moving anything, so the height promised to
    // the parent matches the rows that are later laid out.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return {1280, heightForWidth(1280)}; }
    QSize minimumSize() const override
    {
        QSize s;
        // Controls can wrap down to one per row, so the width needed is that of the widest item,
        // not the sum.
        for (QLayoutItem *item : _items) {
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

    bool linhaPropria() const { return _linhaPropria; }

private:
    // A control that can drop its label to an icon: its width with and without the label, from
    // whichever form it has now, and from which step of compaction it drops it (0: never).
    static std::tuple<int, int, int> larguras(QLayoutItem *item)
    {
        // Both widths are derived from the current hint, so they come out the same in either form.
        // With a text 64 px wide the label counts 70: a button now 120 px wide gives 120 and 50,
        // and once reduced to its icon, at 50 px, it gives 120 and 50 again. Without this the
        // layout could flip between the two forms.
        const int agora = item->sizeHint().width();
        auto *b = qobject_cast<QPushButton *>(item->widget());
        const QString texto = b != nullptr ? b->property("rotulo").toString() : QString();
        // An item without the rotulo property has one width for all steps; step 0 marks it as
        // never compacted.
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
        if (_items.isEmpty()) {
            return m.top() + m.bottom();
        }
        QLayoutItem *title = _items.constFirst();
        // Compared after the margins are taken off, so the bar itself must be wider than
        // larguraLinhaUnica by both side margins to get the single line.
        const bool ownLine = inner.width() < FiltrosTopo::larguraLinhaUnica;
        // The logo alone, when even the icons do not let the controls fit beside the title.
        // Measured with its text whether the text is shown now or not, so the choice is stable.
        const QSize titleFull(_larguraTitulo ? _larguraTitulo() : title->sizeHint().width(),
                              title->sizeHint().height());
        // The property is missing when there is no logo to show, and then reads as 0. Step 3 keeps
        // the full title width in that case, since nothing would be left to stand for the title.
        const int semTexto = title->widget() ? title->widget()->property("larguraSoLogo").toInt() : 0;
        const auto tituloCom = [&](int passo) {
            return !ownLine && passo >= 3 && semTexto > 0 ? QSize(semTexto, titleFull.height()) : titleFull;
        };
        // Recorded only when the geometry is applied; a mere height query for some other width
        // must not change what linhaPropria() reports.
        if (apply) {
            _linhaPropria = ownLine;
        }
        int y = inner.top();
        // When the controls do not fit on one row, the secondary buttons keep only their icons
        // (their label becomes the tooltip) before any control wraps: a second row holding one
        // button would leave a band of empty bar.
        QList<QLayoutItem *> shown;
        // Item 0 is the title, so the controls start at 1. Hidden controls are left out and take
        // neither width nor spacing.
        for (int i = 1; i < _items.size(); ++i) {
            if (!_items.at(i)->isEmpty()) {
                shown.append(_items.at(i));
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
        // Takes the first step at which all controls fit on one row. With 1200 px inside the
        // margins and a title of 300, 876 are left after the gap of 24: if the controls need 960
        // with all labels and 860 at step 1, the loop stops at 1. On its own line the title takes
        // no width from the controls, so step 3 would gain nothing and the limit is 2. If the last
        // step does not fit either, the rows below wrap.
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
        // Changing labels asks for a new layout pass, which comes back here. The callback runs
        // only when the step differs, and the step is stored first, so the next pass finds it
        // unchanged and the cycle ends.
        if (apply && compacto != _compacto) {
            _compacto = compacto;
            if (_compactar) {
                _compactar(compacto);
            }
        }
        const auto larguraAgora = [&](QLayoutItem *item) { return largura(item, compacto); };
        // Controls in rows, each row right-aligned on one line, left-aligned on their own.
        QList<QList<QLayoutItem *>> rows(1);
        int rowWidth = 0;
        for (QLayoutItem *item : shown) {
            const int w = larguraAgora(item);
            // A row breaks when the next control and its gap would pass the width. In 300 px,
            // controls of 120, 100 and 90 give 120 + 10 + 100 = 230, then 330, so the third starts
            // a new row. The test for an empty row lets a control wider than the bar still take a
            // row, without leaving a blank one before it.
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
            // QRect::right() is the last pixel inside, hence the + 1: in an area from 0 with width
            // 500, right() is 499 and a row of 200 starts at 300.
            int x = ownLine ? controls.left() : controls.right() + 1 - width;
            if (apply) {
                for (QLayoutItem *item : row) {
                    const int w = larguraAgora(item);
                    const int h = item->sizeHint().height();
                    // Lower controls are centred in the row: 36 px in a row of 40 start 2 px down.
                    item->setGeometry(QRect(x, cy + (height - h) / 2, w, h));
                    x += w + espacoControlos;
                }
            }
            cy += height + espacoControlos;
        }
        // The loop adds a gap after every row, including the last; that one is taken off again.
        int bottom = cy - espacoControlos;
        if (!ownLine) {
            const int firstRow =
                rows.isEmpty() || rows.first().isEmpty() ? 0 : rows.first().first()->sizeHint().height();
            if (apply) {
                // The title centred on the first row of controls.
                const int rowHeight = qMax(firstRow, titleSize.height());
                title->setGeometry(QRect(QPoint(inner.left(), y + (rowHeight - titleSize.height()) / 2), titleSize));
            }
            // The title may be taller than the rows of controls, or there may be no controls on
            // view, and the bar must still hold it.
            bottom = qMax(bottom, y + titleSize.height());
        }
        // Measured from the top of the rectangle, so the height does not depend on where the bar
        // sits. The top margin is already included through inner.
        return bottom - rect.top() + m.bottom();
    }

public:
    // 0: every label; 1: the secondary buttons keep only their icons; 2: "Atualizar" too; 3: the
    // title shows only the logo.
    std::function<void(int)> _compactar;
    // Gives the title's width with its text, even while the text is hidden. When it is not set,
    // arrange uses the title item's own hint.
    std::function<int()> _larguraTitulo;
    int compacto() const { return _compacto; }

private:
    // The title block has to be added first: arrange treats item 0 as the title and the rest as
    // controls, in the order they were added.
    QList<QLayoutItem *> _items;
    // These two describe the layout last applied. They are mutable because arrange is const, as
    // heightForWidth requires, and are written only when it applies the geometry.
    mutable bool _linhaPropria = false;
    mutable int _compacto = 0;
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
    // A plain QWidget subclass does not paint the background and border of a style sheet without
    // this attribute.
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
    // isHidden() is true only for a logo hidden on purpose. isVisible() would be false here for
    // any logo, as the bar has not been shown yet.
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
    _estado = new SelectBox(estadoBox);
    _estado->setObjectName(QStringLiteral("estadoFiltro"));
    _estado->setAccessibleName(l10n.statusLabel());
    _estado->setFixedWidth(164);
    _estado->addItem(l10n.statusPending(), HomeScreenState::filtroPendentes());
    _estado->addItem(l10n.statusCutting(), HomeScreenState::filtroEmCorte());
    _estado->addItem(l10n.statusDone(), HomeScreenState::filtroConcluidos());
    _estado->addItem(l10n.statusError(), HomeScreenState::filtroErro());
    estadoLabel->setBuddy(_estado);
    estadoRow->addWidget(_estado);
    layout->addWidget(estadoBox);
    // activated fires for a choice made by the user, not for setCurrentIndex, so render() can move
    // the selection without sending the filter back as a new request.
    connect(_estado, &QComboBox::activated, this, [this](int index) {
        const QString value = _estado->itemData(index).toString();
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
    _todos = new QPushButton(l10n.all(), toggle);
    _todos->setObjectName(QStringLiteral("todosSegmento"));
    _todos->setProperty("segment", QStringLiteral("first"));
    _prontos = new QPushButton(l10n.readyOnly(), toggle);
    _prontos->setObjectName(QStringLiteral("prontosSegmento"));
    _prontos->setProperty("segment", QStringLiteral("last"));
    auto *group = new QButtonGroup(toggle);
    group->setExclusive(true);
    for (QPushButton *b : {_todos, _prontos}) {
        b->setCheckable(true);
        group->addButton(b);
        toggleRow->addWidget(b);
    }
    _todos->setChecked(true);
    layout->addWidget(toggle);
    // clicked, unlike toggled, is not emitted by setChecked, so render() can set the segment
    // without raising the signal again.
    connect(_todos, &QPushButton::clicked, this, [this] { emit apenasProntosEscolhido(false); });
    connect(_prontos, &QPushButton::clicked, this, [this] { emit apenasProntosEscolhido(true); });

    _material = botao(QStringLiteral("materialButton"), Icons::filter(Theme::primary), QString(), "outlined", this);
    _material->setMaximumWidth(larguraMaximaMaterial);
    _materialMenu = new QMenu(_material);
    _materialMenu->setObjectName(QStringLiteral("materialMenu"));
    layout->addWidget(_material);
    connect(_material, &QPushButton::clicked, this, &FiltrosTopo::_abrirMenuMateriais);

    _atualizar = botao(QStringLiteral("atualizarButton"), Icons::refresh(Theme::onPrimary), l10n.refreshButton(),
                       "filled", this);
    layout->addWidget(_atualizar);
    connect(_atualizar, &QPushButton::clicked, this, &FiltrosTopo::atualizar);

    _historico = botao(QStringLiteral("historicoButton"), Icons::history(Theme::primary), l10n.historyButton(),
                       "outlined", this);
    layout->addWidget(_historico);
    connect(_historico, &QPushButton::clicked, this, &FiltrosTopo::historico);

    _configuracao = botao(QStringLiteral("configuracaoButton"), Icons::settings(Theme::primary), l10n.settingsButton(),
                          "outlined", this);
    layout->addWidget(_configuracao);
    connect(_configuracao, &QPushButton::clicked, this, &FiltrosTopo::configuracao);

    _sair = botao(QStringLiteral("sairButton"), Icons::logout(Theme::primary), QString(), "text", this);
    _sair->setToolTip(l10n.logout());
    _sair->setAccessibleName(l10n.logout());
    _sair->setIconSize(QSize(22, 22));
    layout->addWidget(_sair);
    connect(_sair, &QPushButton::clicked, this, &FiltrosTopo::sair);

    // The step from which each button shows only its icon. BarraLayout reads it to measure and
    // _compactar to switch the text, so the two stay in step.
    _historico->setProperty("passoCompacto", 1);
    _configuracao->setProperty("passoCompacto", 1);
    _atualizar->setProperty("passoCompacto", 2);
    // The label is kept apart because text() is empty while the button shows only its icon;
    // measuring and restoring both need it.
    for (QPushButton *b : {_historico, _configuracao, _atualizar}) {
        b->setProperty("rotulo", b->text());
    }
    if (!logo->isHidden()) {
        titleBlock->setProperty("larguraSoLogo", 94);
    }
    // Counts the logo's fixed 94 px and the row's spacing of 12 and adds the text: a text of 200
    // gives 306, or 200 without a logo. The numbers must follow setFixedSize and setSpacing above.
    // The text label is asked directly, because the block's own hint shrinks once that label is
    // hidden.
    layout->_larguraTitulo = [logo, title] { return (logo->isHidden() ? 0 : 94 + 12) + title->sizeHint().width(); };
    // Applies one step to the title and to the three buttons. At step 1 history and settings lose
    // their text, at 2 refresh does too, and at 3 the title text goes. The label moves to the
    // tooltip and stays as the accessible name, so an icon alone can still be identified. Going
    // back to a lower step restores the text from rotulo.
    layout->_compactar = [this, title](int passo) {
        title->setVisible(passo < 3);
        for (QPushButton *b : {_historico, _configuracao, _atualizar}) {
            const QString rotulo = b->property("rotulo").toString();
            const bool icone = passo >= b->property("passoCompacto").toInt();
            b->setText(icone ? QString() : rotulo);
            b->setToolTip(icone ? rotulo : QString());
            b->setAccessibleName(rotulo);
        }
    };

    _atualizarSpinner = new ButtonSpinner(_atualizar, Theme::onPrimary);
}

// The constructor installs a BarraLayout, which is what makes the unchecked cast valid here and in
// the next method; replacing the bar's layout means changing both.
int FiltrosTopo::compacto() const { return static_cast<BarraLayout *>(layout())->compacto(); }

bool FiltrosTopo::tituloEmLinhaPropria() const { return static_cast<BarraLayout *>(layout())->linhaPropria(); }

QString FiltrosTopo::resumoMateriais(const AppLocalizations &l10n, const QSet<QString> &selecionados)
{
    // No selection means no restriction, so it reads as all. One material is shown by name, and
    // from two on only the number is given.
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
    const int index = _estado->findData(state.filtroEstado());
    // An unknown filter gives -1 and leaves the selection as it is, instead of blanking the box.
    if (index >= 0 && _estado->currentIndex() != index) {
        _estado->setCurrentIndex(index);
    }
    (state.apenasProntos() ? _prontos : _todos)->setChecked(true);

    // Copies are kept because the menu is filled later, when it opens, without the state at hand.
    _disponiveis = state.materiaisDisponiveis();
    _selecionados = state.materiaisSelecionados();
    _materialTexto = l10n.materialFilter(resumoMateriais(l10n, _selecionados));
    // One line, at most 180 px wide: the text is cut to what the button leaves for it.
    const int room = larguraMaximaMaterial - _material->iconSize().width() - 6 - 38;
    _material->setText(_material->fontMetrics().elidedText(_materialTexto, Qt::ElideRight, room));
    _material->setToolTip(_materialTexto);
    _material->setAccessibleName(_materialTexto);
    // A menu that is already open would keep the old materials and check marks, so it is filled
    // again in place.
    if (_materialMenu->isVisible()) {
        _preencherMenuMateriais();
    }

    const bool carregando = state.carregandoPendentes();
    _atualizar->setEnabled(!carregando);
    // 2 is the step given to this button in the constructor; from there on it shows no text.
    const bool icone = compacto() >= 2;
    const QString rotulo = carregando ? l10n.refreshing() : l10n.refreshButton();
    // The label changes while loading, so the property has to follow: the layout measures with it,
    // and _compactar would otherwise put the old text back at the next change of step.
    _atualizar->setProperty("rotulo", rotulo);
    _atualizar->setToolTip(icone ? rotulo : QString());
    _atualizarSpinner->show(carregando, icone ? QString() : rotulo, Icons::refresh(Theme::onPrimary));
}

void FiltrosTopo::_abrirMenuMateriais()
{
    if (_materialMenu->isVisible()) {
        _materialMenu->close();
        return;
    }
    _preencherMenuMateriais();
    // Opens 4 px below the button. popup() returns at once, and the choices arrive through the
    // actions' signals.
    _materialMenu->popup(_material->mapToGlobal(QPoint(0, _material->height() + 4)));
}

void FiltrosTopo::_preencherMenuMateriais()
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    // Deletes the actions the menu owns, and their connections with them, so refilling does not
    // pile up handlers.
    _materialMenu->clear();
    QAction *todos = _materialMenu->addAction(l10n.all());
    todos->setObjectName(QStringLiteral("materialTodos"));
    todos->setCheckable(true);
    todos->setChecked(_selecionados.isEmpty());
    connect(todos, &QAction::triggered, this, [this] { emit materiaisLimpos(); });
    _materialMenu->addSeparator();
    bool algum = false;
    for (const QString &material : std::as_const(_disponiveis)) {
        // The menu already has its own entry for all materials above the separator, so one in the
        // list would appear twice.
        if (material == QLatin1String("Todos")) {
            continue;
        }
        algum = true;
        QAction *item = _materialMenu->addAction(material);
        item->setCheckable(true);
        item->setChecked(_selecionados.contains(material));
        // The name is captured by value: the loop's reference would not outlive this method, while
        // the action can fire much later.
        connect(item, &QAction::triggered, this, [this, material] { emit materialAlternado(material); });
    }
    // Without materials a disabled line explains the empty list; the entry for all stays usable
    // above it.
    if (!algum) {
        QAction *nenhum = _materialMenu->addAction(l10n.noMaterialsLoaded());
        nenhum->setObjectName(QStringLiteral("semMateriais"));
        nenhum->setEnabled(false);
    }
}
