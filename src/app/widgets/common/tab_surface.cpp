/*
 * Builds the common parts of a tab: a tinted scrolling surface, a status line and a fixed-width
 * value tile. A caller adds its widgets to the surface through the layout the constructor puts on
 * the inner canvas. The status line keeps no state of its own: render() sets the texts and
 * visibility from the arguments of that call, and texto() reads them back from the widgets.
 */
#include "widgets/common/tab_surface.h"

#include "widgets/common/elided_label.h"
#include "widgets/icons.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TabSurface::TabSurface(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The canvas follows the viewport's size, so the tint also covers the space below short
    // content.
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget() below takes ownership; its layout is installed
    // before that call, as QScrollArea expects.
    auto *canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("tabSurfaceCanvas"));
    canvas->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background on the canvas; a bare rule would also reach the widgets
    // placed on it.
    canvas->setStyleSheet(QStringLiteral("#tabSurfaceCanvas { background: %1; }").arg(Theme::surfaceTint.name()));
    _conteudo = new QVBoxLayout(canvas);
    _conteudo->setContentsMargins(16, 16, 16, 16);
    _conteudo->setSpacing(0);
    setWidget(canvas);
}

// `tab` must not have a layout yet, since this installs one on it. The tab owns the returned
// surface.
TabSurface *TabSurface::filling(QWidget *tab)
{
    auto *surface = new TabSurface(tab);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(surface);
    return surface;
}

ErroAba::ErroAba(QString textoCarregando, QString textoRecarregar, QWidget *parent)
    : QWidget(parent)
    , _textoCarregando(std::move(textoCarregando))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 12); // the 12 px gap after a line that shows something
    row->setSpacing(10);
    _spinner = new Spinner(16, this);
    row->addWidget(_spinner);
    _texto = new QLabel(this);
    _texto->setObjectName(QStringLiteral("erroAbaTexto"));
    _texto->setWordWrap(true);
    row->addWidget(_texto, 1);
    _recarregar = new QPushButton(Icons::refresh(Theme::primary), textoRecarregar, this);
    _recarregar->setProperty("variant", QStringLiteral("outlined"));
    _recarregar->setIconSize(QSize(18, 18));
    row->addWidget(_recarregar);
    connect(_recarregar, &QPushButton::clicked, this, &ErroAba::recarregarPedido);
    // Takes no room in the tab until render() has something to show.
    hide();
}

// Loading wins over an error: during a reload the old error gives way to the spinner, and the
// button is hidden so it can't be pressed again.
void ErroAba::render(const std::optional<QString> &erro, bool carregando)
{
    if (carregando) {
        _spinner->show();
        _texto->setText(_textoCarregando);
        _texto->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::onSurfaceVariant.name()));
        _recarregar->hide();
        show();
    } else if (erro) {
        _spinner->hide();
        _texto->setText(*erro);
        _texto->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(Theme::tabError.name()));
        _recarregar->show();
        show();
    } else {
        hide();
    }
}

// isHidden() looks at this widget's own flag, so the text is still given while the tab around it
// is not on screen.
QString ErroAba::texto() const { return isHidden() ? QString() : _texto->text(); }

InfoTile::InfoTile(const QString &label, QWidget *parent)
    : QWidget(parent)
    , _valor(new ElidedLabel(this))
{
    setProperty("role", QStringLiteral("card"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(180);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(4);
    auto *l = new QLabel(label, this);
    l->setStyleSheet(
        QStringLiteral("color: %1; font-size: 11px; font-weight: 700;").arg(Theme::onSurfaceVariant.name()));
    column->addWidget(l);
    QFont f = _valor->font();
    f.setWeight(QFont::Bold);
    _valor->setFont(f);
    column->addWidget(_valor);
}

void InfoTile::setValor(const QString &valor) { _valor->setFullText(valor); }

// Gives back the whole value, even when the tile shows it cut.
QString InfoTile::valor() const { return _valor->fullText(); }
