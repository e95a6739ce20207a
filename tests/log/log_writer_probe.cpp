// Writes numbered lines to the log as one program among others on the same log (the test of two
// programs writing at once). Arguments: folder, tag, lines, bytes per file, files.
#include "services/workstation/log_file.h"

#include <QCoreApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSonda, "zerna.teste")

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        return 64;
    }
    qSetMessagePattern(QStringLiteral("%{message}"));
    LogFile::Options options;
    options.folder = args[1];
    options.maxBytes = args[4].toLongLong();
    options.files = args[5].toInt();
    if (!LogFile::instalar(options)) {
        return 2;
    }
    const QString enchimento(60, u'x');
    for (int i = 0, n = args[3].toInt(); i < n; ++i) {
        qCInfo(lcSonda).noquote() << args[2] << i << enchimento;
    }
    LogFile::desinstalar();
    return 0;
}
