#pragma once

#include "screens/home/home_screen_state.h"

#include <QCoroTask>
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
// its file through an SQL model, each with its last registration attempt and why it failed; a
// filter by table and "Registar agora" for the sends still to be registered, which says what it
// did. Redrawn whenever the journal changes.
class EnviosPostoDialog final : public QDialog {
    Q_OBJECT
public:
    using RegistarAgora = std::function<QCoro::Task<HomeScreenState::RondaRegisto>()>;
    EnviosPostoDialog(SendJournal *journal, RegistarAgora registarAgora, QWidget *parent);
    ~EnviosPostoDialog() override;

    // 0: every table; 1 or 2: that table only.
    void setMesa(int mesa);
    QSqlQueryModel *modelo() const { return _modelo; }

private:
    void _recarregar();
    QCoro::Task<> _registarAgoraPedido();

    QPointer<SendJournal> _journal;
    RegistarAgora _registarAgora;
    QComboBox *_filtro = nullptr;
    QTableView *_tabela = nullptr;
    QSqlQueryModel *_modelo = nullptr;
    QPushButton *_registar = nullptr;
    QLabel *_estado = nullptr;
    QLabel *_ronda = nullptr;
    bool _registando = false;
    int _mesa = 0;
};
