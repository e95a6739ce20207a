#pragma once

#include <QDialog>

// "Acerca de Zerna": the version, the build date, the toolkit's version, the service address in
// use and where this user's settings, send journal and log file are, with a button that opens
// the log's folder.
class AcercaDialog final : public QDialog {
    Q_OBJECT
public:
    AcercaDialog(const QString &servidorSoap, QWidget *parent);

    // Opens it modal over `parent` and returns at once; it deletes itself when closed.
    static AcercaDialog *mostrar(QWidget *parent, const QString &servidorSoap);
};
