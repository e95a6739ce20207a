/*
 * Blocks a host widget by lying on top of it as its child. setMensagem shows and hides the layer:
 * on showing, it takes the host's size, the top place among its siblings and the focus, and event
 * then swallows the input that arrives. An event filter on the host keeps the two the same size.
 */
#include "widgets/home/bloqueio_tela.h"

#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

BloqueioTela::BloqueioTela(QWidget *host)
    : QWidget(host)
    , _texto(new QLabel(this))
{
    setObjectName(QStringLiteral("bloqueioTela"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoMousePropagation);

    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("bloqueioCaixa"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(
        QStringLiteral("#bloqueioCaixa { background: %1; border-radius: 12px; }").arg(Theme::surface.name()));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(24, 20, 24, 20);
    row->setSpacing(14);
    row->addWidget(new Spinner(24, box));
    _texto->setObjectName(QStringLiteral("bloqueioTexto"));
    QFont f = _texto->font();
    f.setWeight(QFont::DemiBold);
    _texto->setFont(f);
    row->addWidget(_texto);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(box, 0, Qt::AlignCenter);

    host->installEventFilter(this);
    hide();
}

void BloqueioTela::setMensagem(const std::optional<QString> &mensagem)
{
    if (!mensagem) {
        // Read before hide(), because hiding a focused widget takes its focus away. The host gets
        // the focus only if the layer still had it, so a control focused in the meantime keeps it.
        const bool tinhaFoco = hasFocus();
        hide();
        if (tinhaFoco && parentWidget() != nullptr) {
            parentWidget()->setFocus();
        }
        return;
    }
    _texto->setText(*mensagem);
    setGeometry(parentWidget()->rect());
    show();
    raise();
    // The keyboard too: focus leaves whatever control had it and Tab cannot bring it back.
    setFocus(Qt::OtherFocusReason);
}

QString BloqueioTela::mensagem() const { return isVisible() ? _texto->text() : QString(); }

bool BloqueioTela::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
        // The base class may leave the event ignored, so accept() has to come after it; an ignored
        // key or wheel event would travel on to the host. Accepting ShortcutOverride makes Qt
        // deliver the key here as a plain key press instead of firing a shortcut.
        QWidget::event(event);
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

bool BloqueioTela::focusNextPrevChild(bool) { return false; }

bool BloqueioTela::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void BloqueioTela::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::overlay);
}
