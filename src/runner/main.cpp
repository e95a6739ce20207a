// The host program: one top-level window, the application library (from "data" beside the
// executable, or installed in its private folder), and the event loop. It holds no logic of the
// application itself.
#include "app_library.h"
#include "build_settings.h"
#include "first_frame_report.h"
#include "host_window.h"

#if defined(Q_OS_WIN)
#include "windows_host.h"
#endif
#if defined(Q_OS_UNIX)
#include "session_signals.h"
#endif

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int exitFailure = 1;

// No message box on failure: one line on the console, exit code 1.
int fail(const QString &why)
{
    std::fprintf(stderr, "brakon_corte_zerna: %s\n", qPrintable(why));
    return exitFailure;
}

// --help and --version are answered before the toolkit starts, so they need no display and open
// no window. Any other argument is left to the toolkit, as before.
bool answeredCommandLine(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::printf("brakon_corte_zerna %s\n", BuildSettings::version);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("Utilização: brakon_corte_zerna [opções]\n"
                        "Abre o Zerna: os processos de corte do serviço de trabalhos e o envio dos ficheiros R01 "
                        "para as mesas de corte.\n"
                        "\n"
                        "Opções:\n"
                        "  -h, --help     Mostra esta ajuda.\n"
                        "  -v, --version  Mostra a versão.\n"
                        "\n"
                        "Onde ficam as definições, os envios guardados e o ficheiro de diagnóstico: \"Acerca de "
                        "Zerna\" no programa, ou man brakon_corte_zerna.\n");
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
#if defined(Q_OS_WIN)
    windows_host::attachConsole();
    const windows_host::ComApartment com;
#endif
#if defined(Q_OS_LINUX)
    // Without a session bus the D-Bus libraries would launch one of their own (and, through it,
    // a keyring daemon with its own prompt) the first time anything asks for the bus. The
    // program starts no daemons: an address that cannot be used makes every such attempt fail.
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
        && (runtimeDir.isEmpty() || !QFileInfo::exists(runtimeDir + QStringLiteral("/bus")))) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    }
#endif
    if (answeredCommandLine(argc, argv)) {
        return 0;
    }
    QApplication app(argc, argv);
#if defined(Q_OS_UNIX)
    // From the start: a signal before the application is up still ends the program cleanly.
    SessionSignals sessionSignals;
    QWidget *rootView = nullptr;
    EndSession endSession = nullptr;
    QObject::connect(&sessionSignals, &SessionSignals::received, &app,
                     [&sessionSignals, &rootView, &endSession](int signalNumber) {
                         // A second signal is not waited for: the event loop may be what is stuck.
                         sessionSignals.release();
                         if (rootView != nullptr && endSession != nullptr) {
                             endSession(rootView, signalNumber);
                         } else {
                             // The shell's convention for a program a signal ended.
                             QCoreApplication::exit(128 + signalNumber);
                         }
                     });
#endif
    // Company and product name the per-user folders of the two stores.
    QCoreApplication::setOrganizationName(QString::fromUtf8(BuildSettings::organizationName));
    QCoreApplication::setApplicationName(QString::fromUtf8(BuildSettings::productName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(BuildSettings::version));
    // Ties the window to the installed menu entry and its icon (Wayland app id, start-up notice).
    QGuiApplication::setDesktopFileName(QString::fromUtf8(BuildSettings::desktopId));
    // Command-line arguments stay available to the application through
    // QCoreApplication::arguments(); it has no use for them.

    auto window = std::make_unique<HostWindow>();
    if (!window->createHidden()) {
        return fail(QStringLiteral("the window could not be created."));
    }

    QString why;
    const CreateRootView createRootView = loadApplicationEntry(why);
    if (createRootView == nullptr) {
        return fail(why);
    }
    QWidget *view = createRootView(window.get());
    if (view == nullptr) {
        return fail(QStringLiteral("the application library made no view."));
    }
    window->attachView(view);
#if defined(Q_OS_UNIX)
    rootView = view;
    endSession = loadSessionEndEntry();
#endif

    reportFirstFrameIfAsked(window.get());
    // Everything is built and laid out before the window is shown, so its first expose paints
    // the whole login screen into the backing store before anything reaches the screen.
    window->show();
    const int code = app.exec();
    window.reset();
    return code;
}
