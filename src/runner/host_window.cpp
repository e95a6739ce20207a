#include "host_window.h"

#include "build_settings.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWindow>

#if defined(Q_OS_WIN)
#include "windows_host.h"
#endif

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
    move(initialOrigin); // move() places the frame's corner, like the system's own window origin
    resize(initialSize);
    if (winId() == 0 || windowHandle() == nullptr) {
        return false;
    }
    // The size counts the frame too; the frame is known once the native window exists.
    const QMargins frame = windowHandle()->frameMargins();
    resize(initialSize.width() - frame.left() - frame.right(), initialSize.height() - frame.top() - frame.bottom());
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
        QCoreApplication::quit();
    }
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
