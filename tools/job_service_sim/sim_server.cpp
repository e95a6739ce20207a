/*
 * Takes each TLS connection from handshake to a delayed reply, all on the Qt event loop. aceitar
 * hooks up the socket, ler gathers bytes over as many readyRead signals as it takes to complete
 * the request, and responder asks the simulator at once but sends the answer later from a timer.
 * State per connection lives in two dynamic properties of the socket, "buffer" for the bytes so
 * far and "respondido" once a reply is scheduled, so the server keeps no table of connections.
 */
#include "sim_server.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <cstdio>

namespace {

constexpr qsizetype kMaxCabecalho = 64 * 1024;
// Compared with the length the client declares, so an oversized body is refused without waiting
// for it to arrive.
constexpr qsizetype kMaxCorpo = 16 * 1024 * 1024;

// Any status not listed gets the 500 phrase, so a new status from the simulator needs its own case
// here.
QByteArray razao(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 413:
        return "Payload Too Large";
    default:
        return "Internal Server Error";
    }
}

void escreverLinha(const QString &texto)
{
    std::fprintf(stdout, "%s %s\n", qPrintable(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"))),
                 qPrintable(texto));
    // Without the flush, lines would sit in the buffer when stdout is a pipe or a file.
    std::fflush(stdout);
}

} // namespace

SimServer::SimServer(JobServiceSimulator &simulador, std::chrono::milliseconds atraso, QObject *parent)
    : QObject(parent)
    , _simulador(simulador)
    , _atraso(atraso)
{
}

bool SimServer::listen(const QHostAddress &endereco, quint16 porta, const SimIdentity &identidade)
{
    _server = new QSslServer(this);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(identidade.certificate);
    tls.setPrivateKey(identidade.key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // no client certificates
    // A client that offers several protocols through ALPN settles on HTTP/1.1, the one ler can
    // parse.
    tls.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
    _server->setSslConfiguration(tls);
    if (!_server->listen(endereco, porta)) {
        _erro = _server->errorString();
        return false;
    }
    // Connecting after listen() loses nothing: connections are handled from the event loop, which
    // runs again only after this returns.
    connect(_server, &QSslServer::pendingConnectionAvailable, this, &SimServer::aceitar);
    connect(_server, &QSslServer::errorOccurred, this, [](QSslSocket *socket, QAbstractSocket::SocketError) {
        escreverLinha(
            QStringLiteral("%1 ligação falhou: %2").arg(socket->peerAddress().toString(), socket->errorString()));
    });
    return true;
}

void SimServer::aceitar()
{
    // One signal may stand for several waiting connections, so the queue is drained.
    while (_server->hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(_server->nextPendingConnection());
        if (socket == nullptr) {
            continue;
        }
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { ler(socket); });
        // Bytes that arrived before readyRead was connected raise no new signal; without this call
        // a request already received whole would wait forever.
        if (socket->bytesAvailable() > 0) {
            ler(socket);
        }
    }
}

void SimServer::ler(QSslSocket *socket)
{
    // Bytes that follow a complete request are ignored, so a connection never gets a second reply.
    if (socket->property("respondido").toBool()) {
        return;
    }
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    // For "POST / HTTP/1.1", "Content-Length: 5" and the body "hello", fim is 34, the body starts
    // at 38 and the buffer is complete at 43 bytes.
    const qsizetype fim = buffer.indexOf("\r\n\r\n");
    if (fim < 0) {
        if (buffer.size() > kMaxCabecalho) {
            responder(socket, "(cabeçalho demasiado longo)", {});
        } else {
            socket->setProperty("buffer", buffer);
        }
        return;
    }
    const QList<QByteArray> linhas = buffer.left(fim).split('\n');
    qsizetype tamanho = 0;
    // The split leaves a '\r' on the lines, which trimmed() removes. A missing or unreadable
    // length counts as 0, and the last one wins when the header is repeated.
    for (const QByteArray &l : linhas) {
        const qsizetype dois = l.indexOf(':');
        if (dois > 0 && l.left(dois).trimmed().compare("content-length", Qt::CaseInsensitive) == 0) {
            tamanho = l.mid(dois + 1).trimmed().toLongLong();
        }
    }
    if (tamanho < 0 || tamanho > kMaxCorpo) {
        // The empty body sends this down the 400 branch of responder.
        responder(socket, linhas.value(0).trimmed(), QByteArray());
        return;
    }
    if (buffer.size() - fim - 4 < tamanho) {
        socket->setProperty("buffer", buffer);
        return;
    }
    responder(socket, linhas.value(0).trimmed(), buffer.mid(fim + 4, tamanho));
}

// Called once per connection. The simulator runs now, so its state changes in the order requests
// complete, whatever delay each reply then gets.
void SimServer::responder(QSslSocket *socket, const QByteArray &linhaPedido, const QByteArray &corpo)
{
    socket->setProperty("respondido", true);
    socket->setProperty("buffer", QVariant());
    QElapsedTimer relogio;
    relogio.start();

    JobServiceSimulator::Reply reply;
    QString pedido;
    if (!linhaPedido.startsWith("POST ") || corpo.isEmpty()) {
        reply.status = 400;
        reply.body = JobServiceSimulator::envelopeFault(QStringLiteral("Pedido inválido."));
        pedido = QString::fromUtf8(linhaPedido);
    } else {
        const qsizetype antes = _simulador.jobs().size();
        reply = _simulador.responder(corpo);
        const QList<JobServiceSimulator::Job> jobs = _simulador.jobs();
        // A longer list means this request added a job, and the newest is last. Otherwise the log
        // line falls back to a label taken from the body.
        if (jobs.size() > antes) {
            const JobServiceSimulator::Job &job = jobs.constLast();
            pedido = job.action + QLatin1Char(' ') + job.operacao;
            for (const char *campo : {"Mesa", "ProcessoId", "ChapaNo", "Resultado"}) {
                const QString nome = QString::fromLatin1(campo);
                if (job.campos.contains(nome)) {
                    pedido += QLatin1Char(' ') + nome + QLatin1Char('=') + job.campos.value(nome);
                }
            }
        } else {
            pedido = corpo.contains("Access") ? QStringLiteral("Access") : QStringLiteral("(sem job)");
        }
    }
    // The longer delay wins, they are not added: 200 ms from the reply and 500 ms from the server
    // give 500 ms.
    const std::chrono::milliseconds atraso = std::max(reply.atraso, _atraso);
    QByteArray resposta = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + razao(reply.status) + "\r\n";
    resposta += "Content-Type: " + reply.contentType + "\r\n";
    resposta += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    resposta += reply.body;
    const QString linha = QStringLiteral("%1 %2 -> %3").arg(socket->peerAddress().toString(), pedido).arg(reply.status);

    // The socket deletes itself on disconnect, which can happen during the delay; the guarded
    // pointer then reads as null.
    QPointer<QSslSocket> guarda(socket);
    QTimer::singleShot(atraso, this, [guarda, resposta, linha, relogio] {
        if (!guarda) {
            escreverLinha(linha + QStringLiteral(" (cliente desligou antes da resposta)"));
            return;
        }
        guarda->write(resposta);
        // Closes only after the bytes just queued by write() have gone out.
        guarda->disconnectFromHost();
        escreverLinha(linha + QStringLiteral(" (%1 ms)").arg(relogio.elapsed()));
    });
}
