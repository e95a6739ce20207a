#pragma once

#include <QPixmap>

class QLabel;
class QWidget;

// The maker's logo from the application resources.
namespace Logo {

inline constexpr char resourcePath[] = ":/assets/images/brakon_logo.png";

// The logo scaled to `height` logical pixels; a null pixmap when the image cannot be loaded.
QPixmap pixmap(int height, qreal devicePixelRatio);
// A label showing the logo, or nothing (hidden) when the image cannot be loaded.
QLabel *label(int height, QWidget *parent);

} // namespace Logo
