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
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("tabSurfaceCanvas"));
    canvas->setAttribute(Qt::WA_StyledBackground);
    canvas->setStyleSheet(QStringLiteral("#tabSurfaceCanvas { background: %1; }").arg(Theme::surfaceTint.name()));
    conteudo_ = new QVBoxLayout(canvas);
    conteudo_->setContentsMargins(16, 16, 16, 16);
    conteudo_->setSpacing(0);
    setWidget(canvas);
}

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
    , textoCarregando_(std::move(textoCarregando))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 12); // the 12 px gap after a line that shows something
    row->setSpacing(10);
    spinner_ = new Spinner(16, this);
    row->addWidget(spinner_);
    texto_ = new QLabel(this);
    texto_->setObjectName(QStringLiteral("erroAbaTexto"));
    texto_->setWordWrap(true);
    row->addWidget(texto_, 1);
    recarregar_ = new QPushButton(Icons::refresh(Theme::primary), textoRecarregar, this);
    recarregar_->setProperty("variant", QStringLiteral("outlined"));
    recarregar_->setIconSize(QSize(18, 18));
    row->addWidget(recarregar_);
    connect(recarregar_, &QPushButton::clicked, this, &ErroAba::recarregarPedido);
    hide();
}

void ErroAba::render(const std::optional<QString> &erro, bool carregando)
{
    if (carregando) {
        spinner_->show();
        texto_->setText(textoCarregando_);
        texto_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::onSurfaceVariant.name()));
        recarregar_->hide();
        show();
    } else if (erro) {
        spinner_->hide();
        texto_->setText(*erro);
        texto_->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(Theme::tabError.name()));
        recarregar_->show();
        show();
    } else {
        hide();
    }
}

QString ErroAba::texto() const { return isHidden() ? QString() : texto_->text(); }

InfoTile::InfoTile(const QString &label, QWidget *parent)
    : QWidget(parent)
    , valor_(new ElidedLabel(this))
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
    QFont f = valor_->font();
    f.setWeight(QFont::Bold);
    valor_->setFont(f);
    column->addWidget(valor_);
}

void InfoTile::setValor(const QString &valor) { valor_->setFullText(valor); }

QString InfoTile::valor() const { return valor_->fullText(); }
