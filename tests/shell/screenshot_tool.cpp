// Opens the application in a private settings folder against a local job service and saves
// pictures of the login screen, a failed login and the settings dialog. Run by
// scripts/screenshots under Xvfb.
#include "main.h"

#include "services/config_storage.h"
#include "support/https_job_service.h"
#include "widgets/config_dialog.h"
#include "widgets/login_screen.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

bool save(const QPixmap &picture, const QString &path)
{
    if (!picture.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

QPixmap screen()
{
    QTest::qWait(300); // let the window system draw the last frame
    return QGuiApplication::primaryScreen()->grabWindow(0);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());

    HttpsJobService service;
    if (!service.start()) {
        std::fprintf(stderr, "job service: %s\n", qPrintable(service.errorString()));
        return 1;
    }
    HttpsJobService::trustCaInProcess();
    service.setHandler([](const RecordedRequest &) {
        return ScriptedReply::soapFault(QStringLiteral("Utilizador ou palavra-passe inválidos."));
    });
    ConfigStorage().save(AppConfig(AppConfig::Values{
        .servidorSoap = service.url().toString(),
        .utilizador = QStringLiteral("maria.silva@vidrosdocentro.pt"),
        .portaCom = QStringLiteral("COM3"),
        .impressoraMesa2 = QStringLiteral("Mesa2-Corte"),
    }));

    BrakonCorteZernaApp root(nullptr, std::chrono::seconds(5));
    root.resize(1280, 720);
    root.move(0, 0);
    root.show();

    auto *login = qobject_cast<LoginScreen *>(root.home());
    if (login == nullptr || !waitFor([&] { return !login->state()->carregando(); })) {
        std::fprintf(stderr, "the login screen did not finish loading\n");
        return 1;
    }
    bool ok = save(screen(), out + QStringLiteral("/login.png"));

    auto *password = login->findChild<QLineEdit *>(QStringLiteral("passwordField"));
    QTest::keyClicks(password, QStringLiteral("segredo"));
    login->findChild<QPushButton *>(QStringLiteral("entrarButton"))->click();
    if (!waitFor([&] { return login->state()->erro().has_value(); })) {
        std::fprintf(stderr, "the login did not fail as expected\n");
        return 1;
    }
    ok = save(screen(), out + QStringLiteral("/login-failed.png")) && ok;

    login->findChild<QPushButton *>(QStringLiteral("configuracaoButton"))->click();
    ConfigDialog *dialog = nullptr;
    if (!waitFor([&] {
            dialog = root.findChild<ConfigDialog *>();
            return dialog != nullptr && dialog->isVisible();
        })) {
        std::fprintf(stderr, "the settings dialog did not open\n");
        return 1;
    }
    // The screen as the X server holds it: the dialog over the window, as the program draws it.
    ok = save(screen(), out + QStringLiteral("/settings.png")) && ok;
    dialog->reject();
    return ok ? 0 : 1;
}
