#include "widgets/home/area_trabalho.h"

#include "build_settings.h"

#include <QMouseEvent>
#include <QSettings>
#include <QSplitter>
#include <QSplitterHandle>

namespace {

// A double click on the handle restores the default position.
class Alca final : public QSplitterHandle {
public:
    Alca(Qt::Orientation orientation, QSplitter *parent, AreaTrabalho *area)
        : QSplitterHandle(orientation, parent)
        , area_(area)
    {
        setObjectName(QStringLiteral("areaTrabalhoAlca"));
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        area_->repor();
        event->accept();
    }

private:
    AreaTrabalho *area_;
};

class Divisor final : public QSplitter {
public:
    explicit Divisor(AreaTrabalho *area)
        : QSplitter(area)
        , area_(area)
    {
    }

protected:
    QSplitterHandle *createHandle() override { return new Alca(orientation(), this, area_); }

private:
    AreaTrabalho *area_;
};

// The per-user settings store, beside the saved settings record.
QSettings loja()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QString::fromUtf8(BuildSettings::organizationName),
                     QString::fromUtf8(BuildSettings::productName));
}

} // namespace

AreaTrabalho::AreaTrabalho(QWidget *lista, QWidget *detalhe, QWidget *parent)
    : QWidget(parent)
    , lista_(lista)
    , detalhe_(detalhe)
{
    setObjectName(QStringLiteral("areaTrabalho"));
    divisor_ = new Divisor(this);
    divisor_->setObjectName(QStringLiteral("areaTrabalhoDivisor"));
    divisor_->setChildrenCollapsible(false);
    divisor_->setHandleWidth(espaco);
    divisor_->addWidget(lista_);
    divisor_->addWidget(detalhe_);
    lista_->setMinimumSize(160, 120);
    detalhe_->setMinimumSize(320, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Only the operator's drags are kept; positions the program sets do not emit this.
    connect(divisor_, &QSplitter::splitterMoved, this, [this] { _guardar(); });
}

void AreaTrabalho::setUtilizador(const QString &utilizador)
{
    utilizador_ = utilizador;
    const QSettings settings = loja();
    parteLado_ = qBound(0.1, settings.value(_chave(false), parteLadoALado).toDouble(), 0.9);
    parteEmp_ = qBound(0.1, settings.value(_chave(true), parteEmpilhado).toDouble(), 0.9);
    _dispor();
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

QString AreaTrabalho::_chave(bool empilhar) const
{
    return QStringLiteral("areaTrabalho/%1/%2")
        .arg(QString::fromLatin1(utilizador_.toUtf8().toBase64(QByteArray::Base64UrlEncoding)),
             empilhar ? QStringLiteral("empilhado") : QStringLiteral("ladoALado"));
}

double AreaTrabalho::parteLista() const
{
    // Side by side, of the whole width (as the default is); one above the other, of the height
    // beside the handle.
    const QList<int> s = divisor_->sizes();
    const int total = s.value(0) + s.value(1) + (empilhado() ? 0 : espaco);
    return total > 0 ? double(s.value(0)) / total : 0;
}

void AreaTrabalho::_guardar()
{
    if (dispondo_ || maximizado_) {
        return;
    }
    const bool empilhar = empilhado();
    (empilhar ? parteEmp_ : parteLado_) = parteLista();
    QSettings settings = loja();
    settings.setValue(_chave(empilhar), parteLista());
}

void AreaTrabalho::repor()
{
    const bool empilhar = empilhado();
    (empilhar ? parteEmp_ : parteLado_) = empilhar ? parteEmpilhado : parteLadoALado;
    QSettings settings = loja();
    settings.remove(_chave(empilhar));
    _dispor();
}

void AreaTrabalho::_dispor()
{
    dispondo_ = true;
    divisor_->setGeometry(rect());
    if (maximizado_) {
        lista_->hide();
        dispondo_ = false;
        return;
    }
    lista_->show();
    const bool empilhar = empilhado();
    divisor_->setOrientation(empilhar ? Qt::Vertical : Qt::Horizontal);
    const double parte = empilhar ? parteEmp_ : parteLado_;
    const int livre = qMax(0, (empilhar ? height() : width()) - espaco);
    // Side by side the share is of the whole width (the handle is taken from the detail); one
    // above the other, of the height left beside the handle.
    const int listaTamanho = qMin(livre, qRound(empilhar ? livre * parte : (livre + espaco) * parte));
    divisor_->setSizes({listaTamanho, livre - listaTamanho});
    dispondo_ = false;
}
