/*
 * Gives the whole application its look in three layers: the Fusion style, a palette and a style
 * sheet, both built from the colours in the header. Widgets opt into particular looks through the
 * dynamic properties "variant" and "role", which the sheet's selectors match. Set these before the
 * widget is first shown, since Qt does not restyle a widget by itself when a property changes
 * later. The sheet's values are filled in by position, so its text and its argument list must
 * change together.
 */
#include "widgets/theme.h"

#include <QLabel>

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace Theme {
namespace {

// Drops the alpha channel, so a translucent colour would come out opaque in the sheet.
QString hex(const QColor &c) { return c.name(QColor::HexRgb); }

// Colours whatever the sheet leaves alone, such as the text of a button without a "variant", which
// takes ButtonText.
QPalette palette()
{
    QPalette p;
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, onSurface);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::AlternateBase, surfaceTint);
    p.setColor(QPalette::Text, onSurface);
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, primary);
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, onPrimary);
    p.setColor(QPalette::ToolTipBase, onSurface);
    p.setColor(QPalette::ToolTipText, surface);
    p.setColor(QPalette::PlaceholderText, outlineStrong);
    p.setColor(QPalette::Link, primary);
    p.setColor(QPalette::Light, surface);
    p.setColor(QPalette::Midlight, surfaceTint);
    p.setColor(QPalette::Mid, outline);
    p.setColor(QPalette::Dark, outlineStrong);
    // Must follow the calls above: setting a role without a group writes it for all groups, the
    // disabled one included, and would overwrite these.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabledText);
    }
    return p;
}

// Buttons come in three kinds, chosen with the dynamic property "variant":
// filled (main action), outlined (secondary) and text (dismiss). The keyboard focus is a ring of
// its own colour on each: dark around a filled button, where the blue of the others would vanish
// into the fill. Filled and text buttons keep a border of their own colour so the ring does not
// change their size.
QString styleSheet()
{
    // Each arg() call gives its values to the lowest numbers still in the text: the first fills %1
    // to %9, the second %10 to %15. Dropping the last use of a number would shift the later
    // colours of that call. Borders that thicken on focus give the pixel back in padding, so
    // nothing moves: a line edit has 1 + 8 above its text normally and 2 + 7 when focused. Where
    // selectors weigh the same the later rule wins, which is why the filled button's focus rule
    // follows hover and pressed: its ring stays visible under the mouse.
    return QStringLiteral(R"(
QWidget#loginScreen, QWidget#homeScreen { background: %1; }
QDialog { background: %2; }
QToolTip { color: %2; background: %3; border: none; padding: 4px 6px; }
QLineEdit {
  background: %2; border: 1px solid %4; border-radius: 6px; padding: 8px 10px;
  selection-background-color: %5; color: %3;
}
QLineEdit:focus { border: 2px solid %5; padding: 7px 9px; }
QLineEdit:disabled { color: %6; background: %7; }
QLineEdit[readOnly="true"] { background: %1; color: %8; border: 1px dashed %4; }
QLineEdit[invalid="true"] { border: 1px solid %9; }
QComboBox {
  background: %2; border: 1px solid %4; border-radius: 6px; padding: 5px 10px; color: %3;
  min-height: 22px;
}
QComboBox:focus { border: 2px solid %5; padding: 4px 9px; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; border: none; width: 22px; }
QComboBox::down-arrow { image: none; width: 0; height: 0; border: none; }
QComboBox QAbstractItemView { background: %2; border: 1px solid %4; selection-background-color: %10; selection-color: %3; }
QPushButton {
  border-radius: 18px; padding: 8px 18px; font-weight: 600; min-height: 20px;
}
QPushButton[variant="filled"] { background: %5; color: %11; border: 2px solid %5; padding: 6px 16px; }
QPushButton[variant="filled"]:hover { background: %12; border-color: %12; }
QPushButton[variant="filled"]:pressed { background: %13; border-color: %13; }
QPushButton[variant="filled"]:disabled { background: %15; color: %11; border-color: %15; }
QPushButton[variant="outlined"] { background: transparent; color: %5; border: 1px solid %14; }
QPushButton[variant="outlined"]:hover { background: %10; }
QPushButton[variant="outlined"]:disabled { color: %6; border-color: %4; }
QPushButton[variant="text"] { background: transparent; color: %5; border: 2px solid transparent; }
QPushButton[variant="text"]:hover { background: %10; }
QPushButton[variant="filled"]:focus { border-color: %3; }
QPushButton[variant="outlined"]:focus { border: 2px solid %5; padding: 7px 17px; }
QPushButton[variant="text"]:focus { border-color: %5; }
QCheckBox { spacing: 8px; color: %3; }
QLabel[role="fieldLabel"] { color: %8; font-size: 12px; font-weight: 600; }
QLabel[role="hint"] { color: %8; font-size: 12px; }
QLabel[role="fieldError"], QLabel[role="error"] { color: %9; }
QLabel[role="errorCause"] { color: %9; font-size: 12px; }
QLabel[role="title"] { color: %3; }
QWidget[role="card"] { background: %2; border: 1px solid %4; border-radius: 12px; }
QFrame[role="notice"] { background: %3; border-radius: 8px; }
QLabel[role="noticeText"] { color: %2; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QListWidget { background: %2; border: 1px solid %4; border-radius: 8px; }
QListWidget::item { padding: 10px 12px; border-bottom: 1px solid %4; }
QListWidget::item:hover { background: %10; }
)")
        .arg(hex(background), hex(surface), hex(onSurface), hex(outline), hex(primary), hex(disabledText),
             hex(surfaceTint), hex(onSurfaceVariant), hex(error))
        .arg(hex(primaryContainer), hex(onPrimary), hex(primaryHover), hex(primaryPressed), hex(outlineStrong),
             hex(primaryDisabled));
}

} // namespace

void apply(QApplication &app)
{
    // A null result keeps the current style, and the palette and sheet still apply. The
    // application takes ownership of the style it is given.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        app.setStyle(fusion);
    }
    app.setPalette(palette());
    app.setStyleSheet(styleSheet());
}

QLabel *dialogTitle(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // The label gets no "role", so no font rule of the sheet matches it. A role such as "hint"
    // would bring its own 12 px size, which takes precedence over a font set here.
    QFont f = label->font();
    f.setPixelSize(20);
    f.setWeight(QFont::Bold);
    label->setFont(f);
    return label;
}

} // namespace Theme
