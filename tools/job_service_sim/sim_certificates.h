#pragma once

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

class SimStateFolder;

// The simulator's own throwaway CA, made with the openssl command line the first time the state
// folder is used and kept there (ca.pem is what the app is told to trust), and a server
// certificate for the address it listens on, issued at every start. Files are made in a private
// folder inside the state folder and moved into place by name.
struct SimIdentity {
    QSslCertificate certificate;
    QSslKey key;
    QString caPem; // path of the CA certificate
};

// False with `erro` (one line) when the folder's files cannot be used or openssl fails.
bool prepararIdentidade(const SimStateFolder &estado, const QHostAddress &endereco, SimIdentity &identidade,
                        QString &erro);
