// Draws images/brakon_logo.png: a glass pane crossed by cut lines, then the word "brakon".
// Build and run once by hand when the logo changes:
//   g++ -std=c++20 -fPIC make_logo.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/make_logo
//   QT_QPA_PLATFORM=offscreen /tmp/make_logo ../images/brakon_logo.png ../../../runner/resources/app_icon.ico
//   python3 png_unfiltered.py ../images/brakon_logo.png ../images/brakon_logo.png
// The optional second file gets the pane alone, 256 x 256, as the program's icon.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        return 2;
    }
    QImage image(480, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The pane: a slightly slanted sheet with a cool glass gradient.
    QPainterPath pane;
    pane.moveTo(28, 34);
    pane.lineTo(132, 22);
    pane.lineTo(140, 126);
    pane.lineTo(36, 138);
    pane.closeSubpath();
    QLinearGradient glass(28, 22, 140, 138);
    glass.setColorAt(0.0, QColor(0xBF, 0xDB, 0xFE, 235));
    glass.setColorAt(0.55, QColor(0x93, 0xC5, 0xFD, 220));
    glass.setColorAt(1.0, QColor(0x25, 0x63, 0xEB, 230));
    p.fillPath(pane, glass);
    p.setPen(QPen(QColor(0x1E, 0x3A, 0x8A), 3));
    p.drawPath(pane);

    // A reflection stripe.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 110));
    QPainterPath shine;
    shine.moveTo(46, 44);
    shine.lineTo(66, 41);
    shine.lineTo(50, 118);
    shine.lineTo(42, 119);
    shine.closeSubpath();
    p.drawPath(shine);

    // Cut lines running across the pane, dashed like a cutting plan.
    p.setClipPath(pane);
    QPen cut(QColor(0xF9, 0x73, 0x16), 3, Qt::DashLine, Qt::RoundCap);
    p.setPen(cut);
    p.drawLine(QPointF(20, 92), QPointF(150, 76));
    p.drawLine(QPointF(98, 10), QPointF(108, 150));
    p.setClipping(false);

    // The word.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(72);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -1.5);
    p.setFont(font);
    p.setPen(QColor(0x1E, 0x3A, 0x8A));
    p.drawText(QRectF(160, 20, 316, 110), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("brakon"));
    // Underline in the accent colour, like a cut edge.
    p.setPen(QPen(QColor(0x25, 0x63, 0xEB), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(166, 120), QPointF(462, 120));
    p.end();
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        return 1;
    }
    if (argc > 2) {
        const QImage icon =
            image.copy(QRect(14, 10, 140, 140)).scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!icon.save(QString::fromLocal8Bit(argv[2]), "ICO")) {
            return 1;
        }
    }
    return 0;
}
