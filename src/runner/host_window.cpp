#include "host_window.h"

#include "build_settings.h"
#include "window_placement.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>
#include <QWindow>

#if defined(Q_OS_WIN)
#include "windows_host.h"
#endif

namespace {

const QString geometryKey = QStringLiteral("hostWindow/geometry");
const QString maximisedKey = QStringLiteral("hostWindow/maximised");

// The per-user settings file the application's own settings live in.
QSettings openSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QString::fromUtf8(BuildSettings::organizationName),
                     QString::fromUtf8(BuildSettings::productName));
}

std::optional<window_placement::Saved> savedPlacement()
{
    const QSettings settings = openSettings();
    const QVariant geometry = settings.value(geometryKey);
    if (!geometry.canConvert<QRect>()) {
        return std::nullopt;
    }
    return window_placement::Saved{geometry.toRect(), settings.value(maximisedKey).toBool()};
}

QList<QRect> availableAreas()
{
    QList<QRect> areas;
    if (const QScreen *primary = QGuiApplication::primaryScreen(); primary != nullptr) {
        areas << primary->availableGeometry();
    }
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen()) {
            areas << screen->availableGeometry();
        }
    }
    return areas;
}

} // namespace

HostWindow::HostWindow()
{
    setWindowTitle(QString::fromUtf8(BuildSettings::productName));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

HostWindow::~HostWindow() = default;

bool HostWindow::createHidden()
{
    // move() places the frame's corner, like the system's own window origin.
    move(window_placement::firstOrigin);
    resize(window_placement::firstSize);
    if (winId() == 0 || windowHandle() == nullptr) {
        return false;
    }
    // The size counts the frame too; the frame is known once the native window exists.
    const window_placement::Placement placement =
        window_placement::place(savedPlacement(), availableAreas(), windowHandle()->frameMargins());
    setGeometry(placement.geometry);
    if (placement.maximised) {
        setWindowState(windowState() | Qt::WindowMaximized); // applied when it is shown
    }
#if defined(Q_OS_WIN)
    windows_host::applySystemTheme(reinterpret_cast<void *>(winId()));
#endif
    return true;
}

void HostWindow::attachView(QWidget *view)
{
    layout()->addWidget(view);
    view->setFocus();
}

void HostWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted()) {
        _savePlacement();
        QCoreApplication::quit();
    }
}

void HostWindow::_savePlacement() const
{
    // A fresh object: QSettings keeps its first error for the rest of its life.
    QSettings settings = openSettings();
#ifdef Q_OS_UNIX
    // The file holds the settings record too: private, like the application keeps it.
    const QString folder = QFileInfo(settings.fileName()).absolutePath();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
    settings.setValue(geometryKey, normalGeometry());
    settings.setValue(maximisedKey, isMaximized());
    settings.sync();
#ifdef Q_OS_UNIX
    QFile::setPermissions(settings.fileName(), QFile::ReadOwner | QFile::WriteOwner);
#endif
}

bool HostWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
#if defined(Q_OS_WIN)
    if (windows_host::isColorizationChange(message)) {
        windows_host::applySystemTheme(reinterpret_cast<void *>(winId()));
    }
#endif
    return QWidget::nativeEvent(eventType, message, result);
}
