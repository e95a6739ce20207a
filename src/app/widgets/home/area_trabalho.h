#pragma once

#include <QString>
#include <QWidget>

class QSplitter;

// The list and detail panels, with a handle between them that the operator can drag. From 980 px
// of width: list at 38 % on the left, the 14 px handle, detail on the right; narrower: list above
// detail, heights 4 : 6. Those are the defaults; a dragged position is kept for the operator (in
// the settings store, one for each arrangement) and a double click on the handle brings the
// default back. Maximised: the detail alone.
class AreaTrabalho final : public QWidget {
    Q_OBJECT
public:
    AreaTrabalho(QWidget *lista, QWidget *detalhe, QWidget *parent = nullptr);

    // Whose position is kept: the logged-in user.
    void setUtilizador(const QString &utilizador);
    void setMaximizado(bool maximizado);
    bool maximizado() const { return _maximizado; }
    bool empilhado() const { return width() < larguraLadoALado; }
    QSplitter *divisor() const { return _divisor; }
    // The list's share of the room beside (or above) the detail, 0 to 1.
    double parteLista() const;
    // Back to the default share, forgetting the kept one.
    void repor();

    static constexpr int larguraLadoALado = 980;
    static constexpr int espaco = 14;
    static constexpr double parteLadoALado = 0.38;
    static constexpr double parteEmpilhado = 0.4;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _dispor();
    QString _chave(bool empilhar) const;
    void _guardar();

    QWidget *_lista;
    QWidget *_detalhe;
    QSplitter *_divisor;
    QString _utilizador;
    bool _maximizado = false;
    bool _dispondo = false;
    double _parteLado = parteLadoALado;
    double _parteEmp = parteEmpilhado;
};
