/*
 * Accepts connections itself and keeps each one from the HTTP server until a whole request within
 * the limits has been buffered. Each socket gets a Held child object, found by its object name.
 * Held carries the time-bound timer, the readyRead connection and, once the head is parsed, the
 * total byte count needed. Check only peeks, so every buffered byte is still there for the HTTP
 * server. A connection leaves the held state through HandOver, Refuse or the timer, and Check
 * returns at once for a socket without Held.
 */
#include "RequestGuard.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace {

// Per connection while it is held: its time bound and what is known of its request.
struct Held : QObject
{
    using QObject::QObject;
    QTimer timer;
    QMetaObject::Connection reading;
    // Stays -1 while the head is incomplete; after that, it is the buffer size the socket must
    // reach before the hand-over.
    qint64 needed = -1; // head + body once the head has been read
};

// The object name by which HeldOf finds a connection's Held among the socket's direct children.
const char HeldName[] = "stakora-held";

Held *HeldOf(QTcpSocket *socket)
{
    return socket->findChild<Held *>(QLatin1String(HeldName), Qt::FindDirectChildrenOnly);
}

// The reason phrase for each status Refuse sends; any other status gets "Error".
QByteArray Reason(int status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Error";
    }
}

} // namespace

RequestGuard::RequestGuard(const Limits &limits, QObject *parent)
    : QTcpServer(parent), m_limits(limits)
{
    setListenBacklogSize(limits.listenBacklog);
}

void RequestGuard::SetTls(const QSslConfiguration &configuration)
{
    m_tls = true;
    m_tlsConfiguration = configuration;
}

void RequestGuard::incomingConnection(qintptr handle)
{
    QTcpSocket *socket = nullptr;
    if (m_tls) {
        // With TLS the socket is watched before the handshake, so the time bound covers it too.
        // Check runs only after encrypted(), and any certificate error aborts the connection.
        auto *ssl = new QSslSocket(this);
        if (!ssl->setSocketDescriptor(handle)) {
            delete ssl;
            return;
        }
        ssl->setSslConfiguration(m_tlsConfiguration);
        socket = ssl;
        Watch(socket);
        connect(ssl, &QSslSocket::encrypted, this, [this, ssl] { Check(ssl); });
        connect(ssl, &QSslSocket::sslErrors, ssl,
                [ssl](const QList<QSslError> &) { ssl->abort(); });
        ssl->startServerEncryption();
        return;
    }
    socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    Watch(socket);
    // bytes may already be waiting
    QTimer::singleShot(0, socket, [this, socket] { Check(socket); });
}

void RequestGuard::Watch(QTcpSocket *socket)
{
    // Held is a child of the socket and is deleted with it; while it exists, the connection counts
    // as held.
    auto *held = new Held(socket);
    held->setObjectName(QLatin1String(HeldName));
    held->timer.setSingleShot(true);
    // If the request is not whole within the time bound, the connection is dropped without a reply
    // and reported as status 0 with the bytes seen so far.
    connect(&held->timer, &QTimer::timeout, socket, [this, socket] {
        const qint64 bytes = socket->bytesAvailable();
        socket->abort();
        socket->deleteLater();
        emit Refused(0, bytes);
    });
    held->timer.start(m_limits.wholeWithinMs);
    held->reading
        = connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Check(socket); });
    // A client that disconnects while still held is deleted here; after the hand-over Held is
    // gone, so this handler deletes nothing.
    connect(socket, &QTcpSocket::disconnected, socket, [socket] {
        if (HeldOf(socket))
            socket->deleteLater(); // gone before its request was whole
    });
}

void RequestGuard::Check(QTcpSocket *socket)
{
    Held *held = HeldOf(socket);
    // Returns at once for a connection that was handed over or refused, or that is no longer
    // connected.
    if (!held || socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (auto *ssl = qobject_cast<QSslSocket *>(socket); ssl && !ssl->isEncrypted())
        return;
    const qint64 available = socket->bytesAvailable();
    if (held->needed < 0) {
        // At most maxHeadBytes + 4 bytes are peeked, so the blank line ending a head of the
        // largest allowed size is still found.
        const QByteArray data = socket->peek(qMin(available, m_limits.maxHeadBytes + 4));
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0) {
            // No blank line yet: wait for more bytes, unless more than maxHeadBytes have already
            // arrived without one.
            if (available > m_limits.maxHeadBytes)
                Refuse(socket, 431);
            return;
        }
        // end + 2 counts the head with its last line's CR LF. Example: with maxHeadBytes 16384, a
        // terminator found at index 16383 gives 16385 and is refused.
        if (end + 2 > m_limits.maxHeadBytes) {
            Refuse(socket, 431);
            return;
        }
        qint64 length = -1;
        bool chunked = false;
        const QList<QByteArray> lines = data.left(end).split('\n');
        // Index 0 is the request line and is skipped; header names are compared in lower case.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            // Any Transfer-Encoding header counts as a body without a stated length and is refused
            // with 411.
            if (name == "transfer-encoding") {
                chunked = true;
            } else if (name == "content-length") {
                bool ok = false;
                const qint64 v = value.toLongLong(&ok);
                const bool digits = !value.isEmpty()
                    && std::all_of(value.begin(), value.end(),
                                   [](char c) { return c >= '0' && c <= '9'; });
                // Only plain digits are accepted, so signs and blanks inside the value are
                // refused. A repeated Content-Length must carry the same value, else 400.
                if (!ok || !digits || v < 0 || (length >= 0 && v != length)) {
                    Refuse(socket, 400);
                    return;
                }
                length = v;
            }
        }
        if (chunked) {
            Refuse(socket, 411);
            return;
        }
        if (length > m_limits.maxBodyBytes) {
            Refuse(socket, 413);
            return;
        }
        // Example: a head whose terminator starts at index 100, with Content-Length 20, needs 100
        // + 4 + 20 = 124 bytes; without the header the body counts as 0.
        held->needed = end + 4 + qMax<qint64>(length, 0);
    }
    if (available >= held->needed)
        HandOver(socket);
}

void RequestGuard::Refuse(QTcpSocket *socket, int status)
{
    // Held is removed first, so no later readyRead runs Check on this socket again.
    Held *held = HeldOf(socket);
    const qint64 bytes = socket->bytesAvailable();
    if (held) {
        disconnect(held->reading);
        delete held;
    }
    const QByteArray body = Reason(status) + "\r\n";
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + Reason(status)
                  + "\r\nContent-Type: text/plain\r\nContent-Length: "
                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    // what the client still sends is read and dropped until the reply is out
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    // Bytes already buffered are dropped, so nothing of the refused request is left to read.
    socket->readAll();
    socket->disconnectFromHost();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // If the client neither reads the reply nor closes, the connection is aborted after one more
    // time bound.
    QTimer::singleShot(m_limits.wholeWithinMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    emit Refused(status, bytes);
}

void RequestGuard::HandOver(QTcpSocket *socket)
{
    Held *held = HeldOf(socket);
    // Deleting Held also stops its timer, so the time bound no longer applies after the hand-over.
    disconnect(held->reading);
    delete held;
    // the HTTP server takes the connection from the pending queue and reads what is
    // already buffered when it hears readyRead
    addPendingConnection(socket);
    emit newConnection();
    // Without this, a request already buffered whole would wait for a readyRead that no new bytes
    // would trigger.
    if (socket->bytesAvailable() > 0)
        emit socket->readyRead();
}
