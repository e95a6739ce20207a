#pragma once

#include "models/processo_detalhe.h"
#include "services/tables/send_progress_meter.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class ElidedLabel;
class ProcessoAberto;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTabBar;
class ButtonSpinner;
class SvgView;

// The R01 status of a process: an icon and one line.
class R01Status final : public QWidget {
    Q_OBJECT
public:
    explicit R01Status(QWidget *parent = nullptr);
    void render(const ProcessoDetalhe &detalhe);
    // A detail without R01 says whether it is still loading or could not be loaded.
    void setCarga(bool carregando, bool falhou);
    QString texto() const;

private:
    bool _carregando = false;
    bool _falhou = false;
    QLabel *_icone;
    ElidedLabel *_texto;
};

// The bar under the drawing: R01 status on the left (not when compact or under 620 px wide) and
// the four buttons on the right, in a row that scrolls sideways when it does not fit. While a
// table-1 send runs, a strip above them shows its progress: a line of text and a thin bar. A
// table-2 send shows only a line, as the print queue takes the file in one piece.
class DesenhoFooter final : public QWidget {
    Q_OBJECT
public:
    explicit DesenhoFooter(QWidget *parent = nullptr);

    void setCompacto(bool compacto);
    bool compacto() const { return _compacto; }
    bool mostraStatus() const;
    R01Status *status() const { return _status; }
    void render(const ProcessoDetalhe &detalhe, bool podeEnviar, bool enviando, bool maximizado);
    // Table 1's progress when present; else, when `filaImpressao`, the table-2 line. With
    // `podeParar`, "Parar envio" at the strip's end.
    void renderProgresso(const std::optional<SendProgressReading> &progresso, bool filaImpressao,
                         bool podeParar = false);
    QProgressBar *progresso() const { return _progresso; }
    QPushButton *parar() const { return _parar; }
    ElidedLabel *progressoTexto() const { return _progressoTexto; }

    static constexpr int larguraComStatus = 620;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void recarregar();
    void alternarMaximizado();
    void enviar();
    void pararEnvio();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _dispor();
    int _alturaFaixa() const;
    int _larguraComRotulos() const;
    void _aplicarIcones(bool icones);

    R01Status *_status;
    ElidedLabel *_progressoTexto;
    QProgressBar *_progresso;
    QPushButton *_parar;
    QScrollArea *_botoesScroll;
    QPushButton *_recarregar;
    QPushButton *_ampliar;
    QPushButton *_alterarEstado;
    QPushButton *_enviar;
    ButtonSpinner *_enviarSpinner;
    bool _compacto = false;
    int _larguraLinha = 0;
    int _faixaDisposta = 0;
    bool _icones = false; // all buttons but the send button show only their icons
};

// What the action bar shows of the workspace: its send for the open process and the layout.
struct SituacaoEnvio final {
    bool podeEnviar = false;
    bool enviando = false;
    bool maximizado = false;
    // Table 1's progress while its bytes go out.
    std::optional<SendProgressReading> progresso;
    bool filaImpressao = false; // a table-2 send runs
    bool podeParar = false;
};

// The drawing tab: sheet tabs, the chosen sheet's drawing of the open process, the action bar.
// The bar's buttons are the footer's signals; the workspace's send is handed in.
class PainelDesenho final : public QWidget {
    Q_OBJECT
public:
    explicit PainelDesenho(QWidget *parent = nullptr);

    // The process drawn (none: nothing is drawn).
    void setProcesso(ProcessoAberto *processo);
    // The send or the layout changed: the progress strip is drawn again at once.
    void setEnvio(const SituacaoEnvio &envio);
    // The tab set is shown anew: back to the first sheet.
    void reiniciar();
    // Detail, drawings, send flags or the maximised flag changed.
    void render();

    // Under this height the action bar is compact.
    static constexpr int alturaCompacta = 260;

    // Sheets shown: the detail's, or one numbered 1 when it has none.
    static QList<qint64> chapasMostradas(const ProcessoDetalhe &detalhe);
    // A sheet's drawing: its own first, else the drawing of the whole process.
    static QString desenhoDaChapa(const ProcessoDetalhe &detalhe, qint64 chapaNo);

    QTabBar *chapaTabs() const { return _chapaTabs; }
    SvgView *svgView() const { return _svgView; }
    DesenhoFooter *footer() const { return _footer; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _mostrarChapa();
    void _renderProgresso();

    QPointer<ProcessoAberto> _processo;
    SituacaoEnvio _envio;
    QTabBar *_chapaTabs;
    SvgView *_svgView;
    DesenhoFooter *_footer;
    QList<qint64> _chapas;
};
