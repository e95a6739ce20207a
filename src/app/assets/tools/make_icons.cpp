// Renders the desktop icon (packaging/icons/pt.brakon.Zerna.svg) into the hicolor PNG sizes the
// menu entry and the software centres use. Build and run once by hand when the icon changes:
//   g++ -std=c++20 -fPIC make_icons.cpp $(pkg-config --cflags --libs Qt6Gui Qt6Svg) -o /tmp/make_icons
//   QT_QPA_PLATFORM=offscreen /tmp/make_icons ../../../../packaging/icons
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    QSvgRenderer svg(dir.filePath(QStringLiteral("pt.brakon.Zerna.svg")));
    if (!svg.isValid()) {
        return 1;
    }
    for (const int size : {48, 128, 256}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p);
        p.end();
        if (!image.save(dir.filePath(QStringLiteral("pt.brakon.Zerna-%1.png").arg(size)), "PNG")) {
            return 1;
        }
    }
    return 0;
}
