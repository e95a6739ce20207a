#include "widgets/select_box.h"

#include "widgets/theme.h"

#include <QPainter>
#include <QPainterPath>

void SelectBox::paintEvent(QPaintEvent *event)
{
    QComboBox::paintEvent(event);
    // The style sheet hides the style's own arrow; the chevron is drawn here.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(isEnabled() ? Theme::onSurfaceVariant : Theme::disabledText, 1.6, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    const QPointF c(width() - 16, height() / 2.0 + 1);
    QPainterPath chevron;
    chevron.moveTo(c.x() - 4.5, c.y() - 2.5);
    chevron.lineTo(c.x(), c.y() + 2);
    chevron.lineTo(c.x() + 4.5, c.y() - 2.5);
    p.drawPath(chevron);
}
