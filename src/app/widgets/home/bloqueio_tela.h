#pragma once

#include <QWidget>

#include <optional>

class QLabel;

// Covers the whole workspace with a dark translucent layer and a box with a spinner and a text.
// While shown it takes every pointer event and the keyboard: nothing under it can be used.
class BloqueioTela final : public QWidget {
    Q_OBJECT
public:
    explicit BloqueioTela(QWidget *host);

    // Shown with the text, or hidden when there is none.
    void setMensagem(const std::optional<QString> &mensagem);
    QString mensagem() const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QLabel *_texto;
};
