#pragma once

#include "job_service_simulator.h"
#include "sim_certificates.h"

#include <QHostAddress>
#include <QObject>

#include <chrono>

class QSslServer;
class QSslSocket;

// HTTP/1.1 over TLS in front of the simulated service: one request per connection, answered by
// the simulator after its delay, then closed. Each request is one line on stdout.
class SimServer final : public QObject {
    Q_OBJECT
public:
    SimServer(JobServiceSimulator &simulador, std::chrono::milliseconds atraso, QObject *parent = nullptr);

    // False with errorString() when the address cannot be bound.
    bool listen(const QHostAddress &endereco, quint16 porta, const SimIdentity &identidade);
    QString errorString() const { return _erro; }

private:
    void aceitar();
    void ler(QSslSocket *socket);
    void responder(QSslSocket *socket, const QByteArray &linhaPedido, const QByteArray &corpo);

    JobServiceSimulator &_simulador;
    std::chrono::milliseconds _atraso;
    QSslServer *_server = nullptr;
    QString _erro;
};
