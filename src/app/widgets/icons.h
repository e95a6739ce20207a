#pragma once

#include <QColor>
#include <QIcon>

// Small line icons drawn in code, so they take the theme's colours and stay sharp at any scale.
namespace Icons {

QIcon login(const QColor &color);
QIcon settings(const QColor &color);
QIcon logout(const QColor &color);
QIcon filter(const QColor &color);
QIcon refresh(const QColor &color);
QIcon history(const QColor &color);
QIcon serialPort(const QColor &color);
QIcon printer(const QColor &color);
QIcon openFull(const QColor &color);
QIcon closeFull(const QColor &color);
QIcon rule(const QColor &color);
QIcon send(const QColor &color);
QIcon checkCircle(const QColor &color);
QIcon infoOutline(const QColor &color);
QIcon errorOutline(const QColor &color);

} // namespace Icons
