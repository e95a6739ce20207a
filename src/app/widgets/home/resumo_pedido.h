#pragma once

#include "models/processo_corte.h"

#include <QWidget>

class ElidedLabel;
class QLabel;

// Four summary cards of the selected process: process, status, pieces and waste. From 760 px of
// width they stand on one line, 12 px apart; narrower, two by two (one under the other would leave
// the drawing below them a strip).
class ResumoPedido final : public QWidget {
    Q_OBJECT
public:
    explicit ResumoPedido(QWidget *parent = nullptr);

    void render(const ProcessoCorte &processo);

    static constexpr int larguraLinhaUnica = 760;
    static constexpr int espaco = 12;
    static constexpr int alturaMinima = 76;
    bool empilhado() const { return _empilhado; }
    // Waste with one decimal and a point, e.g. 12.5%.
    static QString desperdicio(double percentagem);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _dispor(int width);

    QList<QWidget *> _cards;
    QList<ElidedLabel *> _valores;
    bool _empilhado = false;
};
