#pragma once

#include <QTableWidget>

// A data table of a detail tab: fixed column widths, 12 px between columns and at each end, a
// tinted heading row, rows that grow with their wrapping column between a least and a most height,
// every other cell on one line ending in an ellipsis. It is as tall as its rows (the tab scrolls)
// and laid out at least `larguraMinima` wide, scrolling sideways when its box is narrower.
class TabelaDados final : public QTableWidget {
    Q_OBJECT
public:
    struct Coluna {
        QString titulo;
        int largura = 0; // text width; 0 for the flexible column
        int linhasMaximas = 1;
    };
    struct Medidas {
        int larguraMinima = 980;
        int larguraFixa = 760;    // the flexible column is W minus this...
        int flexivelMinima = 180; // ...but at least this
        int alturaCabecalho = 38;
        int alturaMinimaLinha = 38;
        int alturaMaximaLinha = 48;
        int tamanhoFonte = 0; // 0: the table's default
    };

    TabelaDados(QList<Coluna> colunas, Medidas medidas, QWidget *parent = nullptr);

    // Rows of cell texts; tooltips per row for the flexible column (empty for none).
    void setLinhas(const QList<QStringList> &linhas, const QStringList &dicas = {});

    // W: the box width, but at least the minimum.
    int larguraTabela() const { return qMax(_medidas.larguraMinima, width()); }
    // The flexible column's text width at the current width.
    int larguraFlexivel() const;
    static constexpr int espaco = 12;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _ajustar();

    QList<Coluna> _colunas;
    Medidas _medidas;
};
