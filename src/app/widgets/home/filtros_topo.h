#pragma once

#include <QSet>
#include <QStringList>
#include <QWidget>

class AppLocalizations;
class HomeScreenState;
class QAbstractButton;
class QLabel;
class QMenu;
class QPushButton;
class ButtonSpinner;
class SelectBox;

// The top bar: title block and the list's filters and actions. It draws the state it is given and
// announces the operator's choices; it decides nothing.
class FiltrosTopo final : public QWidget {
    Q_OBJECT
public:
    explicit FiltrosTopo(QWidget *parent = nullptr);

    void render(const HomeScreenState &state);

    // Title and controls share one line from this width of the space for both (the bar less its
    // 20 px side margins).
    static constexpr int larguraLinhaUnica = 1180;
    static constexpr int margemLateral = 20;
    bool tituloEmLinhaPropria() const;
    // How far the controls are compacted to keep one row: 0 every label shown; 1 "Histórico" and
    // "Configuração" show only their icons; 2 "Atualizar" too (the labels become tooltips); 3 the
    // title beside the controls shows only the logo.
    int compacto() const;

    // The text after "Material: " for a selection.
    static QString resumoMateriais(const AppLocalizations &l10n, const QSet<QString> &selecionados);

    QMenu *materialMenu() const { return _materialMenu; }

signals:
    void estadoEscolhido(const QString &estado);
    void materialAlternado(const QString &material);
    void materiaisLimpos();
    void apenasProntosEscolhido(bool apenasProntos);
    void atualizar();
    void historico();
    void configuracao();
    void sair();

private:
    void _abrirMenuMateriais();
    void _preencherMenuMateriais();

    SelectBox *_estado;
    QPushButton *_todos;
    QPushButton *_prontos;
    QPushButton *_material;
    QMenu *_materialMenu;
    QPushButton *_atualizar;
    QPushButton *_historico;
    QPushButton *_configuracao;
    QPushButton *_sair;
    ButtonSpinner *_atualizarSpinner;
    QString _materialTexto;
    // What the menu is built from: the last drawn state.
    QStringList _disponiveis;
    QSet<QString> _selecionados;
};
