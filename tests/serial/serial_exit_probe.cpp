// Starts a background send on a line that has stopped taking data, takes the caller's time-out
// and ends the program at once, as closing the window does while a worker is still writing.
#include "services/tables/background_send_runner.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString r01 = QChar(2) + QString(4 * 1024 * 1024, QLatin1Char('A')) + QChar(3);
    const AppConfig config(AppConfig::Values{.portaCom = qEnvironmentVariable("ZERNA_SERIAL_PORT")});
    const GlassSerialSendResult result =
        QCoro::waitFor(enviarSerialEmSegundoPlano(config, r01, std::chrono::milliseconds(200)));
    std::printf("%s\n", qPrintable(result.message));
    return 0;
}
