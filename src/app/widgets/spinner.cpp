/*
 * Draws a turning arc over a faint ring, either live in a widget or as a single icon frame. Both
 * ways share one painting function that takes the angle in degrees. In the widget a timer advances
 * the angle and asks for a repaint, and it runs only between the show and hide events, so a hidden
 * spinner costs no ticks.
 */
#include "widgets/spinner.h"

#include "widgets/theme.h"

#include <QPainter>
#include <QPixmap>
#include <QTimer>

namespace {

void paintArc(QPainter &p, const QRectF &box, int angle, const QColor &color)
{
    p.setRenderHint(QPainter::Antialiasing);
    // A ninth of the box, but at least 2 pixels: a box of 36 gives 4, a box of 9 gives 2.
    const qreal width = qMax(2.0, box.width() / 9.0);
    QColor track = color;
    track.setAlphaF(0.18);
    p.setPen(QPen(track, width));
    // The pen straddles the line it draws, so the ring moves in by half its width to stay inside
    // the box.
    const QRectF ring = box.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    p.drawEllipse(ring);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise. The negated start makes a
    // growing angle turn clockwise; the arc spans 100 degrees.
    p.drawArc(ring, -angle * 16, 100 * 16);
}

} // namespace

Spinner::Spinner(int diameter, QWidget *parent, QColor color)
    : QWidget(parent)
    , _diameter(diameter)
    , _color(color.isValid() ? color : Theme::primary)
    , _timer(new QTimer(this))
{
    setFixedSize(diameter, diameter);
    _timer->setInterval(40);
    connect(_timer, &QTimer::timeout, this, [this] {
        // 12 degrees every 40 ms is 30 steps, or about 1.2 seconds a turn.
        _angle = (_angle + 12) % 360;
        update();
    });
}

QIcon Spinner::frame(int angle, const QColor &color, int diameter)
{
    QIcon icon;
    // One pixmap for normal and one for double-density screens: a diameter of 16 gives 16 and 32
    // pixels.
    for (int scale : {1, 2}) {
        QPixmap pixmap(diameter * scale, diameter * scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.scale(scale, scale);
        paintArc(p, QRectF(1, 1, diameter - 2, diameter - 2), angle, color);
        p.end();
        // Set after painting: the painter was already scaled by hand, and an earlier ratio would
        // scale the drawing twice.
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintArc(p, QRectF(rect()).adjusted(1, 1, -1, -1), _angle, _color);
}

void Spinner::showEvent(QShowEvent *event)
{
    _timer->start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent *event)
{
    _timer->stop();
    QWidget::hideEvent(event);
}
