#include "widgets/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

#include <functional>

namespace Icons {
namespace {

// Draws on a 24 x 24 grid, at 1x and 2x.
QIcon draw(const QColor &color, const std::function<void(QPainter &)> &paint)
{
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap(24 * scale, 24 * scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        paint(p);
        p.end();
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

void arrow(QPainter &p, qreal fromX, qreal toX)
{
    p.drawLine(QPointF(fromX, 12), QPointF(toX, 12));
    const qreal dir = toX > fromX ? -1 : 1;
    p.drawLine(QPointF(toX, 12), QPointF(toX + 4 * dir, 8));
    p.drawLine(QPointF(toX, 12), QPointF(toX + 4 * dir, 16));
}

} // namespace

QIcon login(const QColor &color)
{
    return draw(color, [](QPainter &p) {
        QPainterPath door;
        door.moveTo(14, 4);
        door.lineTo(19, 4);
        door.quadTo(20, 4, 20, 5);
        door.lineTo(20, 19);
        door.quadTo(20, 20, 19, 20);
        door.lineTo(14, 20);
        p.drawPath(door);
        arrow(p, 3, 15);
    });
}

QIcon logout(const QColor &color)
{
    return draw(color, [](QPainter &p) {
        QPainterPath door;
        door.moveTo(10, 4);
        door.lineTo(5, 4);
        door.quadTo(4, 4, 4, 5);
        door.lineTo(4, 19);
        door.quadTo(4, 20, 5, 20);
        door.lineTo(10, 20);
        p.drawPath(door);
        arrow(p, 9, 21);
    });
}

QIcon settings(const QColor &color)
{
    return draw(color, [](QPainter &p) {
        // A gear: eight teeth around a ring, with a hole.
        QPainterPath gear;
        const QPointF c(12, 12);
        const int teeth = 8;
        for (int i = 0; i < teeth * 4; ++i) {
            const qreal angle = (i / qreal(teeth * 4)) * 2 * M_PI;
            const bool outer = (i % 4) == 1 || (i % 4) == 2;
            const qreal r = outer ? 9.5 : 7.0;
            const QPointF pt(c.x() + r * qCos(angle), c.y() + r * qSin(angle));
            if (i == 0) {
                gear.moveTo(pt);
            } else {
                gear.lineTo(pt);
            }
        }
        gear.closeSubpath();
        p.setPen(QPen(p.pen().color(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(gear);
        p.drawEllipse(c, 3.0, 3.0);
    });
}

} // namespace Icons
