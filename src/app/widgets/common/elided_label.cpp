/*
 * Draws a single line of text cut to the label's width while `QLabel` keeps the whole. Painting
 * and the tooltip both rely on `shownText`, so they agree on whether the text is cut.
 */
#include "widgets/common/elided_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

ElidedLabel::ElidedLabel(QWidget *parent)
    : ElidedLabel(QString(), parent)
{
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    // `Ignored` lets a layout make the label narrower than its text, without which nothing would
    // ever be cut.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString &text)
{
    // Both copies are compared because `QLabel::setText` can change the base text without touching
    // `_text`.
    if (_text == text && QLabel::text() == text) {
        return;
    }
    _text = text;
    // QLabel's own text is the whole one (accessibility, tests); painting cuts it.
    QLabel::setText(text);
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(_text, Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

QSize ElidedLabel::sizeHint() const { return {fontMetrics().horizontalAdvance(_text) + 2, fontMetrics().height()}; }

bool ElidedLabel::event(QEvent *event)
{
    // A tooltip of its own, when one was set, wins over the whole text.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && shownText() != _text) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), _text, this);
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.setFont(font());
    // Only the horizontal part of the label's alignment is kept; vertically the line is centred.
    const Qt::Alignment align = (alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
    p.drawText(contentsRect(), int(align) | Qt::TextSingleLine, shownText());
}
