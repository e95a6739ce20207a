#pragma once

#include <QColor>
#include <QIcon>

// Small line icons drawn in code, so they take the theme's colours and stay sharp at any scale.
namespace Icons {

QIcon login(const QColor &color);
QIcon settings(const QColor &color);
QIcon logout(const QColor &color);

} // namespace Icons
