#include "window_placement.h"

#include <algorithm>

namespace window_placement {

namespace {

qint64 overlap(const QRect &a, const QRect &b)
{
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

// The outer rectangle moved and shrunk as little as needed to lie inside `area`.
QRect fitted(QRect outer, const QRect &area)
{
    outer.setWidth(std::min(outer.width(), area.width()));
    outer.setHeight(std::min(outer.height(), area.height()));
    outer.moveLeft(std::clamp(outer.left(), area.left(), area.right() - outer.width() + 1));
    outer.moveTop(std::clamp(outer.top(), area.top(), area.bottom() - outer.height() + 1));
    return outer;
}

Placement firstStart(const QRect &area, QMargins frame)
{
    const QRect outer(firstOrigin, firstSize);
    if (area.isEmpty() || area.contains(outer)) {
        return {outer.marginsRemoved(frame), false};
    }
    // A screen smaller than the first-start size: the whole of it, also where no window manager
    // honours the maximised state.
    return {area.marginsRemoved(frame), true};
}

} // namespace

Placement place(const std::optional<Saved> &saved, const QList<QRect> &available, QMargins frame)
{
    const QRect primary = available.isEmpty() ? QRect() : available.first();
    if (!saved || !saved->geometry.isValid() || saved->geometry.isEmpty()) {
        return firstStart(primary, frame);
    }
    if (available.isEmpty()) {
        return {saved->geometry, saved->maximised};
    }
    const QRect outer = saved->geometry.marginsAdded(frame);
    // The screen holding most of the saved window; none (a monitor since unplugged): the primary.
    QRect area = primary;
    qint64 best = 0;
    for (const QRect &screen : available) {
        const qint64 shared = overlap(outer, screen);
        if (shared > best) {
            best = shared;
            area = screen;
        }
    }
    return {fitted(outer, area).marginsRemoved(frame), saved->maximised};
}

} // namespace window_placement
