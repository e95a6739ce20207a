// The yardstick for the start-up benchmark: the least a Qt Widgets program does to show one
// empty window of the host's size, reporting its first frame the same way.
#include "first_frame_report.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Zerna"));
    window.move(10, 10);
    window.resize(1280, 720);
    reportFirstFrameIfAsked(&window);
    window.show();
    return app.exec();
}
