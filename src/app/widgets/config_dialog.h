#pragma once

#include "models/app_config.h"
#include "screens/config_campos.h"

#include <QCoroTask>
#include <QDialog>
#include <QString>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The dialog in which the operator edits the local settings. It closes with nothing
// (cancelled) or with a complete new record; saving and applying it is the opener's business.
class ConfigDialog final : public QDialog {
    Q_OBJECT
public:
    using Campos = ConfigCampos;

    static constexpr int contentWidth = 720;

    explicit ConfigDialog(AppConfig config, QWidget *parent = nullptr);

    // Shows the dialog (modal) and waits for it to close; nothing when it was not closed by
    // "Guardar", or when it went away with its parent.
    static QCoro::Task<std::optional<AppConfig>> abrir(QWidget *parent, AppConfig config);

    const AppConfig &abertura() const { return _config; }
    const Campos &campos() const { return _campos; }
    // The record "Guardar" closed the dialog with.
    const std::optional<AppConfig> &resultado() const { return _resultado; }

    // The new settings from the opening ones and the dialog's state, field by field.
    static AppConfig _construir(const AppConfig &abertura, const Campos &campos);

    void _salvar();
    void _listarPortasCom();
    void _listarImpressoras();
    // The shop's CA file: checked when chosen; a file that cannot be used is refused with the
    // field's error and the previous choice stays. Kept beside the record when "Guardar" closes.
    void _escolherCaLoja();
    bool _usarCaLoja(const QString &pemFile);
    void _removerCaLoja();
    const QString &caLoja() const { return _caLoja; }

private:
    QLineEdit *_textField(const QString &name, const QString &text, bool editable);
    // A list to pick one entry from (a value, and a description shown under it when there is
    // one); the pick goes into `target`.
    void _escolherDaLista(const QString &name, const QString &listName, const QString &title,
                          const QList<QPair<QString, QString>> &entries, QLineEdit *target);
    QComboBox *_selectField(const QString &name, const QList<QPair<QString, QVariant>> &options,
                            const QVariant &current);

    AppConfig _config;
    Campos _campos;
    std::optional<AppConfig> _resultado;
    QLineEdit *_servidor = nullptr;
    QLineEdit *_impressora = nullptr;
    QLineEdit *_porta = nullptr;
    QLineEdit *_intervalo = nullptr;
    QString _caLojaAbertura;
    QString _caLoja;
    QLineEdit *_caLojaField = nullptr;
    QLabel *_caLojaInfo = nullptr;
    void _mostrarCaLoja(const QString &problem);
};
