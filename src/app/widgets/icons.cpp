/*
 * Paints line icons from coordinates on a 24 x 24 grid. Each public function passes its strokes as
 * a lambda to one shared helper, which prepares the painter, runs the lambda once per resolution
 * and collects the pixmaps in a QIcon. A lambda can therefore use the same grid numbers at both
 * sizes, and it starts with a 2-unit round pen in the requested colour and no fill.
 */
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
        // Scales pen widths along with coordinates: the 2-unit stroke covers 4 pixels on the
        // 48-pixel pixmap.
        p.scale(scale, scale);
        QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        paint(p);
        p.end();
        // Set only after painting. A painter opened on a pixmap with ratio 2 already scales by 2,
        // and together with the scale above the drawing would come out four times too large. Now
        // the 48-pixel image counts as 24 logical pixels.
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

void arrow(QPainter &p, qreal fromX, qreal toX)
{
    p.drawLine(QPointF(fromX, 12), QPointF(toX, 12));
    // Points from the tip back towards the tail, so the head fits either direction. From 3 to 15
    // it is -1, and both barbs end at x = 11.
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
        // The door is open on its left side, and the arrow enters through it.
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
        // The door is mirrored here, with its opening on the right, and the arrow leaves through
        // it.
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
        // Four points per tooth, 32 in all, 11.25 degrees apart. Remainders 1 and 2 lie on the
        // outer radius, 0 and 3 on the inner: point 0 is at (19, 12), points 1 and 2 form the
        // first tooth's top, point 3 drops back to 7.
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
        // The thinner pen serves both the outline and the hole.
        p.setPen(QPen(p.pen().color(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(gear);
        p.drawEllipse(c, 3.0, 3.0);
    });
}

QIcon filter(const QColor &color)
{
    return draw(color, [](QPainter &p) {
        QPainterPath funnel;
        funnel.moveTo(4, 5);
        funnel.lineTo(20, 5);
        funnel.lineTo(14, 12);
        funnel.lineTo(14, 19);
        funnel.lineTo(10, 17);
        funnel.lineTo(10, 12);
        funnel.closeSubpath();
        p.drawPath(funnel);
    });
}

QIcon refresh(const QColor &color)
{
    return draw(color, [](QPainter &p) {
        // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. The arc runs
        // from 60 to 340 degrees, leaving a gap at the right. Its start, at radius 7 around (12,
        // 12), is about (15.5, 5.9), where the two arrowhead strokes meet; moving the arc means
        // moving them too.
        p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 280 * 16);
        p.drawLine(QPointF(15.5, 5.9), QPointF(19.5, 5.0));
        p.drawLine(QPointF(15.5, 5.9), QPointF(16.5, 9.8));
    });
}

QIcon history(const QColor &color)
{
    return draw(color, [](QPainter &p) {
        // A negative span runs clockwise: from 200 degrees through 300, leaving a 60-degree gap at
        // the lower left. The start is about (4.5, 14.7), the tip of the arrowhead below.
        p.drawArc(QRectF(4, 4, 16, 16), 200 * 16, -300 * 16);
        p.drawLine(QPointF(4.5, 14.7), QPointF(3.0, 11.0));
        p.drawLine(QPointF(4.5, 14.7), QPointF(7.8, 12.8));
        // The clock hands, meeting at the centre of the arc.
        p.drawLine(QPointF(12, 8), QPointF(12, 12));
        p.drawLine(QPointF(12, 12), QPointF(15, 14));
    });
}

QIcon serialPort(const QColor &color)
{
    return draw(color, [](QPainter &p) {
        QPainterPath shell;
        shell.moveTo(3, 8);
        shell.lineTo(21, 8);
        shell.lineTo(18, 16);
        shell.lineTo(6, 16);
        shell.closeSubpath();
        p.drawPath(shell);
        // A point drawn with a round cap is a dot as wide as the pen, here 2.4 units.
        p.setPen(QPen(p.pen().color(), 2.4, Qt::SolidLine, Qt::RoundCap));
        for (qreal x : {8.0, 12.0, 16.0}) {
            p.drawPoint(QPointF(x, 11));
        }
        for (qreal x : {10.0, 14.0}) {
            p.drawPoint(QPointF(x, 13.5));
        }
    });
}

QIcon printer(const QColor &color)
{
    return draw(color, [](QPainter &p) {
        p.drawRoundedRect(QRectF(3, 9, 18, 8), 1.5, 1.5);
        p.drawRect(QRectF(7, 4, 10, 5));
        // Overlaps the body between y = 14 and 17; with no fill, both outlines stay visible.
        p.drawRect(QRectF(7, 14, 10, 6));
    });
}

QIcon openFull(const QColor &color)
{
    return draw(color, [](QPainter &p) {
        // The corners sit at the outer ends of the diagonals, so the arrows point outwards.
        p.drawPolyline(QPolygonF({QPointF(14, 4), QPointF(20, 4), QPointF(20, 10)}));
        p.drawPolyline(QPolygonF({QPointF(10, 20), QPointF(4, 20), QPointF(4, 14)}));
        p.drawLine(QPointF(20, 4), QPointF(13.5, 10.5));
        p.drawLine(QPointF(4, 20), QPointF(10.5, 13.5));
    });
}

QIcon closeFull(const QColor &color)
{
    return draw(color, [](QPainter &p) {
        // Here the corners sit at the inner ends of the diagonals, so the arrows point inwards.
        p.drawPolyline(QPolygonF({QPointF(14, 4), QPointF(14, 10), QPointF(20, 10)}));
        p.drawPolyline(QPolygonF({QPointF(10, 20), QPointF(10, 14), QPointF(4, 14)}));
        p.drawLine(QPointF(14, 10), QPointF(20, 4));
        p.drawLine(QPointF(10, 14), QPointF(4, 20));
    });
}

QIcon rule(const QColor &color)
{
    return draw(color, [](QPainter &p) {
        p.drawRoundedRect(QRectF(3, 8, 18, 8), 1.5, 1.5);
        for (qreal x : {7.0, 11.0, 15.0}) {
            // The middle mark is longer. The exact comparison works because x comes straight from
            // the literals in the list.
            p.drawLine(QPointF(x, 8), QPointF(x, x == 11.0 ? 12.5 : 11));
        }
    });
}

QIcon send(const QColor &color)
{
    return draw(color, [](QPainter &p) {
        QPainterPath plane;
        plane.moveTo(3, 4);
        plane.lineTo(21, 12);
        plane.lineTo(3, 20);
        plane.lineTo(6, 12);
        plane.closeSubpath();
        p.drawPath(plane);
        p.drawLine(QPointF(6, 12), QPointF(13, 12));
    });
}

QIcon checkCircle(const QColor &color)
{
    return draw(color, [](QPainter &p) {
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawPolyline(QPolygonF({QPointF(8, 12.5), QPointF(11, 15.5), QPointF(16.5, 9)}));
    });
}

QIcon infoOutline(const QColor &color)
{
    return draw(color, [](QPainter &p) {
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        // The wider pen is set after the stroke, so it affects just the dot.
        p.setPen(QPen(p.pen().color(), 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawPoint(QPointF(12, 7.8));
    });
}

QIcon errorOutline(const QColor &color)
{
    return draw(color, [](QPainter &p) {
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 7), QPointF(12, 13));
        p.setPen(QPen(p.pen().color(), 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawPoint(QPointF(12, 16.5));
    });
}

} // namespace Icons
