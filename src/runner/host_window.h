#pragma once

#include <QWidget>

// The one top-level window of the program. Closing it ends the program, even while a dialog
// of the application is still open. Its place, size and maximised state are kept for the next
// start in the program's settings file (beside, not inside, the settings record).
class HostWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostWindow)

public:
    HostWindow();
    ~HostWindow() override;

    // Creates the native window (still hidden) and gives it its place and size: the last
    // session's, fitted to the screens there are now, or the first start's.
    bool createHidden();
    // Puts the application's root view in the client area.
    void attachView(QWidget *view);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void _savePlacement() const;
};
