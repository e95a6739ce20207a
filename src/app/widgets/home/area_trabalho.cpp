#include "widgets/home/area_trabalho.h"

AreaTrabalho::AreaTrabalho(QWidget *lista, QWidget *detalhe, QWidget *parent)
    : QWidget(parent)
    , lista_(lista)
    , detalhe_(detalhe)
{
    setObjectName(QStringLiteral("areaTrabalho"));
    lista_->setParent(this);
    detalhe_->setParent(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void AreaTrabalho::setMaximizado(bool maximizado)
{
    if (maximizado_ != maximizado) {
        maximizado_ = maximizado;
        _dispor();
    }
}

void AreaTrabalho::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _dispor();
}

void AreaTrabalho::_dispor()
{
    const int w = width();
    const int h = height();
    if (maximizado_) {
        lista_->hide();
        detalhe_->setGeometry(0, 0, w, h);
        return;
    }
    lista_->show();
    if (w >= larguraLadoALado) {
        const int listaW = qRound(w * 0.38);
        lista_->setGeometry(0, 0, listaW, h);
        detalhe_->setGeometry(listaW + espaco, 0, w - listaW - espaco, h);
    } else {
        const int livre = qMax(0, h - espaco);
        const int listaH = livre * 4 / 10;
        lista_->setGeometry(0, 0, w, listaH);
        detalhe_->setGeometry(0, listaH + espaco, w, livre - listaH);
    }
}
