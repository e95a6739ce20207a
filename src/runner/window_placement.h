#pragma once

#include <QList>
#include <QMargins>
#include <QRect>

#include <optional>

// Where the host window opens: the place of the last session when it still fits a screen, else
// the first-start place. Kept free of widgets so the rules can be checked without a display.
namespace window_placement {

// The client area (frame excluded) of the window when it was last not maximised.
struct Saved {
    QRect geometry;
    bool maximised = false;
};

struct Placement {
    QRect geometry; // client area, frame excluded
    bool maximised = false;
};

// Origin and outer size, frame included, of the first start, in device-independent pixels: with
// Qt's high-DPI scaling one such pixel is 1/96 inch, scaled for the monitor the window is on.
inline constexpr QPoint firstOrigin{10, 10};
inline constexpr QSize firstSize{1280, 720};

// `available` lists the screens' available areas, the primary screen first; `frame` is the
// window's frame around its client area.
Placement place(const std::optional<Saved> &saved, const QList<QRect> &available, QMargins frame);

} // namespace window_placement
