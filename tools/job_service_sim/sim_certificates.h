#pragma once

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// The simulator's own throwaway CA, made with the openssl command line the first time the state
// folder is used and kept there (ca.pem is what the app is told to trust), and a server
// certificate for the address it listens on, issued at every start.
struct SimIdentity {
    QSslCertificate certificate;
    QSslKey key;
    QString caPem; // path of the CA certificate
};

// False with `erro` (one line) when the folder cannot be used or openssl fails.
bool prepararIdentidade(const QString &pastaEstado, const QHostAddress &endereco, SimIdentity &identidade,
                        QString &erro);
