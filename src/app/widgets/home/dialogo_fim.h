#pragma once

#include <QCoroSignal>
#include <QDialog>
#include <QPointer>

#include <memory>

// Emits `done` when a dialog finishes or is destroyed, whichever comes first.
class DialogoFim final : public QObject {
    Q_OBJECT
signals:
    void done();
};

// Opens the dialog (window-modal) and waits until it is closed or goes away with its parent.
// Gives the dialog's result code, or nothing when it went away.
inline QCoro::Task<std::optional<int>> abrirEAguardar(QPointer<QDialog> dialog)
{
    auto fim = std::make_unique<DialogoFim>();
    QObject::connect(dialog.data(), &QDialog::finished, fim.get(), &DialogoFim::done);
    QObject::connect(dialog.data(), &QObject::destroyed, fim.get(), &DialogoFim::done);
    dialog->open();
    co_await qCoro(fim.get(), &DialogoFim::done);
    if (!dialog) {
        co_return std::nullopt;
    }
    const int result = dialog->result();
    dialog->deleteLater();
    co_return result;
}
