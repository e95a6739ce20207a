#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (the desktop session or a terminal ending, a service manager
// stopping the program) reach the event loop as `received`: the handler only writes a byte to a
// pipe, which a notifier reads on the UI thread. Restores the default handlers when destroyed.
class SessionSignals final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionSignals)

public:
    explicit SessionSignals(QObject *parent = nullptr);
    ~SessionSignals() override;

    // False when the pipe or a handler could not be set up (the signals then end the program at
    // once, as they would without this).
    bool installed() const { return _installed; }
    // Back to the default handlers: the next such signal ends the program at once.
    void release();

signals:
    // Once per signal; the receiver decides what a second one means.
    void received(int signalNumber);

private:
    void _read();

    QSocketNotifier *_notifier = nullptr;
    bool _installed = false;
};
