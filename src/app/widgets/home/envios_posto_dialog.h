#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QSqlQueryModel;
class QTableView;
class SendJournal;

// "Envios deste posto": the journal of this workstation's sends, newest first, read straight from
// its file through an SQL model; a filter by table and "Registar agora" for the sends still to be
// registered. Redrawn whenever the journal changes.
class EnviosPostoDialog final : public QDialog {
    Q_OBJECT
public:
    EnviosPostoDialog(SendJournal *journal, std::function<void()> registarAgora, QWidget *parent);
    ~EnviosPostoDialog() override;

    // 0: every table; 1 or 2: that table only.
    void setMesa(int mesa);
    QSqlQueryModel *modelo() const { return _modelo; }

private:
    void _recarregar();

    QPointer<SendJournal> _journal;
    std::function<void()> _registarAgora;
    QComboBox *_filtro = nullptr;
    QTableView *_tabela = nullptr;
    QSqlQueryModel *_modelo = nullptr;
    QPushButton *_registar = nullptr;
    QLabel *_estado = nullptr;
    int _mesa = 0;
};
