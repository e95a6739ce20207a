/*
 * Lays items out in wrapped lines. `_arrange` does both the measuring and the placing, so the
 * height reported to the parent matches the lines really set.
 */
#include "widgets/common/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget *parent, int spacing)
    : QLayout(parent)
    , _spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, though not the widgets inside them.
FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem *item) { _items.append(item); }

int FlowLayout::count() const { return int(_items.size()); }

// Gives null for an index out of range, which is how Qt finds the end of a layout.
QLayoutItem *FlowLayout::itemAt(int index) const { return _items.value(index); }

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const { return _arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::sizeHint() const { return minimumSize(); }

// Wide enough for the widest single item; the height for several lines comes from
// `heightForWidth`.
QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem *item : _items) {
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    _arrange(rect, true);
}

int FlowLayout::_arrange(const QRect &rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect r = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = r.x();
    int y = r.y();
    int lineHeight = 0;
    for (QLayoutItem *item : _items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize s = item->sizeHint();
        // `right()` is the last pixel inside, hence the + 1. At width 100 and spacing 10, items 40
        // wide start at 0 and 50; the third would end at 140, so it wraps. The first test keeps an
        // overwide item from leaving an empty line.
        if (x > r.x() && x + s.width() > r.right() + 1) {
            x = r.x();
            y += lineHeight + _spacing;
            lineHeight = 0;
        }
        if (apply) {
            item->setGeometry(QRect(QPoint(x, y), s));
        }
        x += s.width() + _spacing;
        lineHeight = qMax(lineHeight, s.height());
    }
    return y + lineHeight - rect.y() + m.bottom();
}
