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
        , _area(area)
    {
        setObjectName(QStringLiteral("areaTrabalhoAlca"));
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        _area->repor();
        event->accept();
    }

private:
    AreaTrabalho *_area;
};

class Divisor final : public QSplitter {
public:
    explicit Divisor(AreaTrabalho *area)
        : QSplitter(area)
        , _area(area)
    {
    }

protected:
    QSplitterHandle *createHandle() override { return new Alca(orientation(), this, _area); }

private:
    AreaTrabalho *_area;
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
    , _lista(lista)
    , _detalhe(detalhe)
{
    setObjectName(QStringLiteral("areaTrabalho"));
    _divisor = new Divisor(this);
    _divisor->setObjectName(QStringLiteral("areaTrabalhoDivisor"));
    _divisor->setChildrenCollapsible(false);
    _divisor->setHandleWidth(espaco);
    _divisor->addWidget(_lista);
    _divisor->addWidget(_detalhe);
    _lista->setMinimumSize(160, 120);
    _detalhe->setMinimumSize(320, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Only the operator's drags are kept; positions the program sets do not emit this.
    connect(_divisor, &QSplitter::splitterMoved, this, [this] { _guardar(); });
}

void AreaTrabalho::setUtilizador(const QString &utilizador)
{
    _utilizador = utilizador;
    const QSettings settings = loja();
    _parteLado = qBound(0.1, settings.value(_chave(false), parteLadoALado).toDouble(), 0.9);
    _parteEmp = qBound(0.1, settings.value(_chave(true), parteEmpilhado).toDouble(), 0.9);
    _dispor();
}

void AreaTrabalho::setMaximizado(bool maximizado)
{
    if (_maximizado != maximizado) {
        _maximizado = maximizado;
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
        .arg(QString::fromLatin1(_utilizador.toUtf8().toBase64(QByteArray::Base64UrlEncoding)),
             empilhar ? QStringLiteral("empilhado") : QStringLiteral("ladoALado"));
}

double AreaTrabalho::parteLista() const
{
    // Side by side, of the whole width (as the default is); one above the other, of the height
    // beside the handle.
    const QList<int> s = _divisor->sizes();
    const int total = s.value(0) + s.value(1) + (empilhado() ? 0 : espaco);
    return total > 0 ? double(s.value(0)) / total : 0;
}

void AreaTrabalho::_guardar()
{
    if (_dispondo || _maximizado) {
        return;
    }
    const bool empilhar = empilhado();
    (empilhar ? _parteEmp : _parteLado) = parteLista();
    QSettings settings = loja();
    settings.setValue(_chave(empilhar), parteLista());
}

void AreaTrabalho::repor()
{
    const bool empilhar = empilhado();
    (empilhar ? _parteEmp : _parteLado) = empilhar ? parteEmpilhado : parteLadoALado;
    QSettings settings = loja();
    settings.remove(_chave(empilhar));
    _dispor();
}

void AreaTrabalho::_dispor()
{
    _dispondo = true;
    _divisor->setGeometry(rect());
    if (_maximizado) {
        _lista->hide();
        _dispondo = false;
        return;
    }
    _lista->show();
    const bool empilhar = empilhado();
    _divisor->setOrientation(empilhar ? Qt::Vertical : Qt::Horizontal);
    const double parte = empilhar ? _parteEmp : _parteLado;
    const int livre = qMax(0, (empilhar ? height() : width()) - espaco);
    // Side by side the share is of the whole width (the handle is taken from the detail); one
    // above the other, of the height left beside the handle.
    const int listaTamanho = qMin(livre, qRound(empilhar ? livre * parte : (livre + espaco) * parte));
    _divisor->setSizes({listaTamanho, livre - listaTamanho});
    _dispondo = false;
}
