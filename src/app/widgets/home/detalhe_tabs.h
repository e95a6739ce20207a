#pragma once

#include "models/processo_detalhe.h"
#include "models/processo_log.h"

#include <QWidget>

#include <optional>

class ErroAba;
class InfoTile;
class QLabel;
class QTextEdit;
class TabelaDados;

// The pieces tab: "Colocadas" and "Não colocadas", each a titled table in the order of the detail.
class PecasTab final : public QWidget {
    Q_OBJECT
public:
    explicit PecasTab(QWidget *parent = nullptr);
    void render(const ProcessoDetalhe &detalhe);
    TabelaDados *colocadas() const { return _colocadas; }
    TabelaDados *naoColocadas() const { return _naoColocadas; }

private:
    TabelaDados *_colocadas;
    TabelaDados *_naoColocadas;
};

// The R01 tab: status line, four tiles and the whole text (selectable, monospaced), or the note
// that the process has no R01 yet.
class R01Tab final : public QWidget {
    Q_OBJECT
public:
    explicit R01Tab(QWidget *parent = nullptr);
    void render(const ProcessoDetalhe &detalhe, bool carregando, const std::optional<QString> &erro);
    ErroAba *status() const { return _status; }
    QTextEdit *texto() const { return _texto; }
    // The text as shown: each control character (but tab and line ends) drawn as its symbol (␂,
    // ␃, ...), one character for one, so the copy can give the file's own characters back.
    static QString visivel(const QString &r01);
    static QString original(const QString &visivel);

signals:
    void recarregar();

private:
    ErroAba *_status;
    QWidget *_conteudo;
    InfoTile *_nome;
    InfoTile *_tamanho;
    InfoTile *_stx;
    InfoTile *_etx;
    QTextEdit *_texto;
    QLabel *_semR01;
};

// The send-log tab: status line, then the entries' table or the note that there are none.
class HistoricoTab final : public QWidget {
    Q_OBJECT
public:
    explicit HistoricoTab(QWidget *parent = nullptr);
    void render(const QList<ProcessoLog> &logs, bool carregando, const std::optional<QString> &erro);
    ErroAba *status() const { return _status; }
    TabelaDados *tabela() const { return _tabela; }

signals:
    void recarregar();

private:
    ErroAba *_status;
    QWidget *_caixa;
    TabelaDados *_tabela;
    QLabel *_vazio;
};
