#pragma once

#include <QWidget>

// The list and detail panels. From 980 px of width: list at 38 % on the left, a 14 px gap, detail
// on the right; narrower: list above detail, 14 px apart, heights 4 : 6. Maximised: the detail alone.
class AreaTrabalho final : public QWidget {
    Q_OBJECT
public:
    AreaTrabalho(QWidget *lista, QWidget *detalhe, QWidget *parent = nullptr);

    void setMaximizado(bool maximizado);
    bool maximizado() const { return maximizado_; }
    bool empilhado() const { return width() < larguraLadoALado; }

    static constexpr int larguraLadoALado = 980;
    static constexpr int espaco = 14;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _dispor();

    QWidget *lista_;
    QWidget *detalhe_;
    bool maximizado_ = false;
};
