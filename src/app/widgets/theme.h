#pragma once

#include <QColor>

class QApplication;
class QLabel;
class QString;
class QWidget;

// The one place that holds the application's colours and look.
namespace Theme {

// Light scheme generated from the seed colour.
inline const QColor seed{0x25, 0x63, 0xEB};
inline const QColor primary{0x25, 0x63, 0xEB};
inline const QColor primaryHover{0x1D, 0x4E, 0xD8};
inline const QColor primaryPressed{0x1E, 0x40, 0xAF};
inline const QColor primaryDisabled{0x93, 0xB4, 0xF5};
inline const QColor onPrimary{0xFF, 0xFF, 0xFF};
inline const QColor primaryContainer{0xDB, 0xE6, 0xFE};
inline const QColor background{0xF3, 0xF6, 0xFA};
inline const QColor surface{0xFF, 0xFF, 0xFF};
inline const QColor surfaceTint{0xF8, 0xFA, 0xFC};
inline const QColor onSurface{0x0F, 0x17, 0x2A};
inline const QColor onSurfaceVariant{0x47, 0x55, 0x69};
inline const QColor outline{0xCB, 0xD5, 0xE1};
inline const QColor outlineStrong{0x94, 0xA3, 0xB8};
inline const QColor disabledText{0x94, 0xA3, 0xB8};
inline const QColor error{0xBA, 0x1A, 0x1A};
inline const QColor errorContainer{0xFE, 0xF2, 0xF2};

// Colours with a meaning of their own.
inline const QColor success{0x16, 0xA3, 0x4A};
inline const QColor failure{0xDC, 0x26, 0x26};
inline const QColor warningBorder{0xF5, 0x9E, 0x0B};
inline const QColor warningFill{0xFF, 0xFB, 0xEB};
inline const QColor warningText{0x92, 0x40, 0x0E};
inline const QColor tabError{0xB4, 0x53, 0x09};
inline const QColor neutralIcon{0x64, 0x74, 0x8B};
inline const QColor selectedRow{0xE0, 0xF2, 0xFE};
inline const QColor headerFill{0xEF, 0xF6, 0xFF};
inline const QColor drawingFrame{0x19, 0x76, 0xD3};
inline const QColor overlay{0x0F, 0x17, 0x2A, 0x66};

// Fusion style, palette and style sheet for the whole application.
void apply(QApplication &app);

// A dialog's title: 20 px bold.
QLabel *dialogTitle(const QString &text, const QString &objectName, QWidget *parent);

} // namespace Theme
