#pragma once

#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>

class ElidedLabel;
class QLabel;
class QPushButton;
class QVBoxLayout;
class Spinner;

// A tab's tinted surface: scrolls vertically (bar always shown), 16 px margin on every side.
class TabSurface final : public QScrollArea {
    Q_OBJECT
public:
    explicit TabSurface(QWidget *parent = nullptr);
    // A surface that fills the whole of `tab`.
    static TabSurface *filling(QWidget *tab);
    QVBoxLayout *conteudo() const { return _conteudo; }

private:
    QVBoxLayout *_conteudo;
};

// A tab's status line: a spinner and the loading text, or the error in bold amber with a reload
// button, or nothing.
class ErroAba final : public QWidget {
    Q_OBJECT
public:
    ErroAba(QString textoCarregando, QString textoRecarregar, QWidget *parent = nullptr);
    void render(const std::optional<QString> &erro, bool carregando);
    QString texto() const;
    QPushButton *recarregar() const { return _recarregar; }

signals:
    void recarregarPedido();

private:
    QString _textoCarregando;
    Spinner *_spinner;
    QLabel *_texto;
    QPushButton *_recarregar;
};

// A small white tile: a label in small bold grey letters over a bold one-line value. 180 px wide.
class InfoTile final : public QWidget {
    Q_OBJECT
public:
    InfoTile(const QString &label, QWidget *parent = nullptr);
    void setValor(const QString &valor);
    QString valor() const;

private:
    ElidedLabel *_valor;
};
