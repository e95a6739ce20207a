#pragma once

#include <QCoroSignal>
#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>

// Emits `done` when a dialog finishes or is destroyed, whichever comes first.
class DialogEnd final : public QObject {
    Q_OBJECT
signals:
    void done();
};

// Opens the dialog (window-modal) and waits until it is closed or goes away with its parent.
// True when it was closed and is still there to be read; the caller deletes it.
inline QCoro::Task<bool> openAndAwaitClose(QPointer<QDialog> dialog)
{
    auto end = std::make_unique<DialogEnd>();
    QObject::connect(dialog.data(), &QDialog::finished, end.get(), &DialogEnd::done);
    QObject::connect(dialog.data(), &QObject::destroyed, end.get(), &DialogEnd::done);
    dialog->open();
    co_await qCoro(end.get(), &DialogEnd::done);
    co_return !dialog.isNull();
}

// The same for a dialog read by its result code alone: gives the code, or nothing when the dialog
// went away, and deletes the dialog.
inline QCoro::Task<std::optional<int>> openAndAwait(QPointer<QDialog> dialog)
{
    if (!co_await openAndAwaitClose(dialog)) {
        co_return std::nullopt;
    }
    const int result = dialog->result();
    dialog->deleteLater();
    co_return result;
}
