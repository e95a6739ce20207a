#pragma once

#include <QWidget>

// The one top-level window of the program. Closing it ends the program, even while a dialog
// of the application is still open.
class HostWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostWindow)

public:
    // Origin and outer size, frame included, in device-independent pixels: with Qt's high-DPI
    // scaling one such pixel is 1/96 inch, scaled for the monitor the window is on.
    static constexpr QPoint initialOrigin{10, 10};
    static constexpr QSize initialSize{1280, 720};

    HostWindow();
    ~HostWindow() override;

    // Creates the native window (still hidden) and gives it its place and size.
    bool createHidden();
    // Puts the application's root view in the client area.
    void attachView(QWidget *view);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
};
