#pragma once

#include <QSslConfiguration>
#include <QTcpServer>

class QTcpSocket;

// The listening socket of the server. Qt's HTTP server reads a request of any size and
// waits for it for ever; this one holds each new connection until its request has
// arrived whole, within bounds, and only then hands it to the HTTP server:
// - the request line and headers at most maxHeadBytes (else 431 and close),
// - a body of at most maxBodyBytes, announced by Content-Length (else 413 and close;
//   a body without a length, 411),
// - everything within wholeWithinMs of the connection (else the connection is closed).
// Nothing of a refused request reaches a procedure. With a TLS configuration the
// handshake comes first and counts against the same time bound.
class RequestGuard : public QTcpServer
{
    Q_OBJECT

public:
    struct Limits
    {
        qint64 maxHeadBytes = 16 * 1024;
        qint64 maxBodyBytes = 1024 * 1024;
        int wholeWithinMs = 10000;
        int listenBacklog = 1024;
    };

    explicit RequestGuard(const Limits &limits, QObject *parent = nullptr);

    // Serve TLS on every connection from now on.
    void SetTls(const QSslConfiguration &configuration);
    bool IsTls() const { return m_tls; }

signals:
    // A request refused before it was handed on: the HTTP status sent (0 when the
    // connection was closed without a reply) and the bytes received.
    void Refused(int status, qint64 bytes);

protected:
    void incomingConnection(qintptr handle) override;

private:
    void Watch(QTcpSocket *socket);
    void Check(QTcpSocket *socket);
    void Refuse(QTcpSocket *socket, int status);
    void HandOver(QTcpSocket *socket);

    Limits m_limits;
    bool m_tls = false;
    QSslConfiguration m_tlsConfiguration;
};
