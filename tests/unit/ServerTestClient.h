#pragma once

// A raw HTTP client for the reference server's tests, and a small stand-in for the
// terminal's side of the session (keys, tokens, reply decoding). Everything runs in the
// caller's event loop, as the server does.

#include "cipher/WebSafeProcs.h"
#include "platform/StringList.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <vector>

struct RawReply
{
    bool connected = false;
    bool closedByServer = false;
    bool timedOut = false;
    QByteArray raw; // every byte received
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    qint64 contentLength = -1;
    qint64 elapsedMs = 0;

    QByteArray Header(const QByteArray &name) const
    {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return QByteArray();
    }
};

struct RawRequest
{
    quint16 port = 0;
    QByteArray method;
    QByteArray target;
    QByteArray body;
};

// Sends the requests at once, each on its own connection, and reads each until its server
// closes the connection (or timeoutMs passes). The replies are in the order of the requests.
inline QList<RawReply> ExchangeAll(const QList<RawRequest> &requests, int timeoutMs = 5000)
{
    QList<RawReply> replies(requests.size());
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    std::vector<char> ended(requests.size(), 0);
    QEventLoop loop;
    int open = int(requests.size());
    auto done = [&] {
        if (--open == 0)
            loop.quit();
    };
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
        for (qsizetype i = 0; i < replies.size(); ++i)
            if (!ended[i])
                replies[i].timedOut = true;
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    for (qsizetype i = 0; i < requests.size(); ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket *socket = sockets.back().get();
        RawReply &r = replies[i];
        const RawRequest &q = requests[i];
        char &over = ended[i];
        QObject::connect(socket, &QTcpSocket::connected, &loop, [&r, &q, socket] {
            r.connected = true;
            QByteArray request = q.method + ' ' + q.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
            if (q.method == "POST")
                request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                    + QByteArray::number(q.body.size()) + "\r\n";
            request += "\r\n" + q.body;
            socket->write(request);
        });
        QObject::connect(socket, &QTcpSocket::readyRead, &loop,
                         [&r, socket] { r.raw += socket->readAll(); });
        QObject::connect(socket, &QTcpSocket::disconnected, &loop,
                         [&r, &over, &clock, socket, done] {
                             r.raw += socket->readAll();
                             r.closedByServer = true;
                             if (!over) {
                                 over = 1;
                                 r.elapsedMs = clock.elapsed();
                                 done();
                             }
                         });
        QObject::connect(socket, &QTcpSocket::errorOccurred, &loop,
                         [&r, &over, &clock, done](QAbstractSocket::SocketError e) {
                             if (e != QAbstractSocket::RemoteHostClosedError && !over) {
                                 over = 1;
                                 r.elapsedMs = clock.elapsed();
                                 done();
                             }
                         });
    }
    timeout.start(timeoutMs);
    for (qsizetype i = 0; i < requests.size(); ++i)
        sockets[i]->connectToHost(QStringLiteral("127.0.0.1"), requests[i].port);
    if (open > 0)
        loop.exec();

    for (qsizetype i = 0; i < replies.size(); ++i) {
        RawReply &r = replies[i];
        if (!ended[i])
            r.elapsedMs = clock.elapsed();
        const int end = r.raw.indexOf("\r\n\r\n");
        if (end < 0)
            continue;
        const QList<QByteArray> head = r.raw.left(end).split('\n');
        const QList<QByteArray> statusLine = head.value(0).trimmed().split(' ');
        r.status = statusLine.value(1).toInt();
        for (int i = 1; i < head.size(); ++i) {
            const int colon = head[i].indexOf(':');
            if (colon > 0)
                r.headers.append({head[i].left(colon).trimmed(), head[i].mid(colon + 1).trimmed()});
        }
        r.body = r.raw.mid(end + 4);
        const QByteArray length = r.Header("Content-Length");
        if (!length.isEmpty())
            r.contentLength = length.toLongLong();
    }
    return replies;
}

// Sends one request and reads until the server closes the connection.
inline RawReply Exchange(quint16 port, const QByteArray &method, const QByteArray &target,
                         const QByteArray &body = QByteArray(), int timeoutMs = 5000)
{
    return ExchangeAll({RawRequest {port, method, target, body}}, timeoutMs).first();
}

// SERVTIME of the server's KPXGETTIME, which a logon sends back as its SEQ.
inline QString ServerTime(quint16 port)
{
    const RawReply r = Exchange(port, "GET", "/gettime.asp?DATA1=SID0000000");
    const qsizetype at = r.body.indexOf("SERVTIME=");
    if (at < 0)
        return QString();
    return QString::fromLatin1(r.body.mid(at + 9, 14));
}

// The terminal's HTTP decoding of a POST reply: %XX to a byte, '+' to a blank.
inline QByteArray HttpDecode(const QByteArray &text)
{
    QByteArray t = text;
    t.replace('+', ' ');
    return QByteArray::fromPercentEncoding(t);
}

// The terminal's side of a session, done the way the terminal does it.
class TerminalSide
{
public:
    TWebSafeProcs Procs;
    QString SessionNumber = QStringLiteral("0");
    QString ClientKey = QStringLiteral("0");
    QString SequenceToken = QStringLiteral("99999999");

    QString Cookie() const
    {
        return QString::asprintf("SID%06d", SessionNumber.toInt()) + ClientKey;
    }

    // The logon body and its block count; seq is a time the server handed out.
    QByteArray LogonBody(const QString &user, const QString &password, int &count,
                         const QString &seq)
    {
        QString ck, sk;
        Procs.MakeKeys(ck, sk);
        ClientKey = ck;
        const QString text = QStringLiteral("username=") + user + QStringLiteral("&password=")
            + password + QStringLiteral("&SEQ=") + seq + QStringLiteral("&CKey=") + ck
            + QStringLiteral("&SKey=") + sk;
        count = 0;
        return Procs.Encipher(text.toUtf8(), count);
    }

    // Reply processing: the cookie lines, the DATA0 count, deciphering.
    TStringList Read(const RawReply &reply, bool post)
    {
        const QByteArray body = post ? HttpDecode(reply.body) : reply.body;
        QString v;
        for (const auto &h : reply.headers) {
            const QByteArray line = h.first + ": " + h.second;
            if (!line.contains("Cookie:"))
                continue;
            QByteArray cookie = line.mid(line.indexOf(": ") + 2);
            if (cookie.indexOf(';') >= 0)
                cookie = cookie.left(cookie.indexOf(';'));
            if (cookie.startsWith("DATA0="))
                v = QString::fromLatin1(cookie.mid(6));
        }
        TStringList list;
        if (v.isEmpty()) {
            list.SetText(QString::fromUtf8(body));
        } else {
            int length = v.size();
            if (length > 2)
                length -= 2;
            LastCount = v.left(length).toInt();
            list.SetText(QString::fromUtf8(Procs.Decipher(body, LastCount)));
        }
        return list;
    }

    // Accepting the next token; false when the reply brings no DATA2.
    bool Accept(const TStringList &list, bool logon)
    {
        if (logon)
            SessionNumber = list.Values(QStringLiteral("DATA1"));
        const QString d = list.Values(QStringLiteral("DATA2"));
        if (d.isEmpty())
            return false;
        ClientKey = Procs.GetClientKey();
        SequenceToken
            = Procs.NextToken(QString::number(d.toLongLong() - SessionNumber.toLongLong()));
        return true;
    }

    int LastCount = 0;
};
