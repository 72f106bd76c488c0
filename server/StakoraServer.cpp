/*
 * Serves terminal procedure requests over HTTP or TLS on top of QAbstractHttpServer, with a
 * ServerStore behind it. handleRequest turns the path into a procedure key, deciphers the body and
 * records the request for inspection. It then either applies a configured test fault or passes the
 * request to Answer. Answer runs Dispatch, which does the session-token check, the handler and the
 * next token in one store transaction and retries lost races. Encode then shapes the reply, Record
 * buffers a log row and Send writes a one-request HTTP response. Log rows go to the store once a
 * second or every 1000 rows, and old rows are pruned hourly. Loopback-only /__admin/ commands
 * change faults, enciphering and store values at run time.
 */
#include "StakoraServer.h"

#include "BettingStore.h"
#include "MoneyStore.h"
#include "ReplyCoding.h"
#include "config/ProcedureKeys.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServerRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcServer, "stakora.server")

namespace {

// Maps a status code to the phrase on the response line; any code not listed gets "Status", so 418
// goes out as "HTTP/1.1 418 Status".
QByteArray ReasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 413:
        return "Content Too Large";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// A refusal of the dispatcher, worded in ERRMSG as well: the money procedures show
// ERRMSG to the operator when they do not succeed.
ProcReply Refusal(int status, const QString &description)
{
    ProcReply reply = ProcReply::Status(status, description);
    reply.Add(QStringLiteral("ERRMSG"), description);
    return reply;
}

// Matches the admin "kind" value case-insensitively, so "Delay" and "delay" both give Delay. An
// unknown name returns false and leaves kind as it was.
bool ParseFaultKind(const QString &text, ServerFault::Kind &kind)
{
    static const QHash<QString, ServerFault::Kind> kinds = {
        {QStringLiteral("none"), ServerFault::None},
        {QStringLiteral("delay"), ServerFault::Delay},
        {QStringLiteral("httperror"), ServerFault::HttpError},
        {QStringLiteral("drop"), ServerFault::Drop},
        {QStringLiteral("malformed"), ServerFault::Malformed},
        {QStringLiteral("truncated"), ServerFault::Truncated},
        {QStringLiteral("removekeys"), ServerFault::RemoveKeys},
        {QStringLiteral("redirect"), ServerFault::Redirect},
        {QStringLiteral("auth"), ServerFault::AuthRequest},
    };
    const auto it = kinds.constFind(text.toLower());
    if (it == kinds.constEnd())
        return false;
    kind = *it;
    return true;
}

} // namespace

// m_clock is built from *m_store in the initializer list, so m_store must be declared before
// m_clock in the class, or the clock would see an unset pointer.
StakoraServer::StakoraServer(const QString &dbPath, const Options &options, QObject *parent)
    : QAbstractHttpServer(parent), m_options(options),
      m_store(std::make_unique<ServerStore>(dbPath, options.store)), m_clock(*m_store)
{
    // Logon replies are enciphered from the start, in the short DATA0 cookie form;
    // SetEncipherReplies can replace this mode.
    m_encipher.insert(QString::fromLatin1(ProcKey::KPXLOGIN), EncipherMode {true, false});
    // log rows are written together once a second, so a request that only reads does
    // not wait for a disk sync of its log row
    m_logTimer.setInterval(1000);
    connect(&m_logTimer, &QTimer::timeout, this, &StakoraServer::FlushRequestLog);
    m_logTimer.start();
    // Pruning runs once now and then hourly. A closed store is skipped and a database error is
    // only logged, so neither stops the server from being built.
    auto prune = [this] {
        try {
            if (m_store->IsOpen())
                m_store->PruneRequests(m_options.logRetentionDays);
        } catch (const std::exception &e) {
            qCWarning(lcServer, "cannot prune the request log: %s", e.what());
        }
    };
    prune();
    m_pruneTimer.setInterval(3600 * 1000);
    connect(&m_pruneTimer, &QTimer::timeout, this, prune);
    m_pruneTimer.start();
}

// Writes out rows still buffered since the last timer tick, so the last second of requests is not
// lost on shutdown.
StakoraServer::~StakoraServer()
{
    FlushRequestLog();
}

// All buffered rows go to the store in one LogRequests call. The buffer is cleared even when that
// call fails, so the same rows are not offered again; a closed store returns before clearing and
// keeps them.
void StakoraServer::FlushRequestLog()
{
    if (m_log.isEmpty() || !m_store->IsOpen())
        return;
    try {
        m_store->LogRequests(m_log);
    } catch (const std::exception &e) {
        qCWarning(lcServer, "cannot record %lld requests: %s", static_cast<long long>(m_log.size()),
                  e.what());
    }
    m_log.clear();
}

// Reads a PEM certificate chain and a PEM key, trying RSA and then EC; no passphrase is given, so
// an encrypted key is refused. On failure error says why and the TLS state is left as it was. Only
// listeners made by later Listen calls use the new configuration.
bool StakoraServer::SetTls(const QString &certificateFile, const QString &keyFile, QString &error)
{
    QFile certFile(certificateFile);
    if (!certFile.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the certificate '%1'").arg(certificateFile);
        return false;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    if (chain.isEmpty()) {
        error = QStringLiteral("no PEM certificate in '%1'").arg(certificateFile);
        return false;
    }
    QFile keyIn(keyFile);
    if (!keyIn.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the key '%1'").arg(keyFile);
        return false;
    }
    const QByteArray keyData = keyIn.readAll();
    QSslKey key(keyData, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyData, QSsl::Ec, QSsl::Pem);
    if (key.isNull()) {
        error = QStringLiteral("no PEM private key (RSA or EC, unencrypted) in '%1'").arg(keyFile);
        return false;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone); // terminals show no certificate
    config.setProtocol(QSsl::TlsV1_2OrLater);
    m_tlsConfiguration = config;
    m_tls = true;
    return true;
}

bool StakoraServer::IsReady() const
{
    return m_store->IsOpen();
}

QString StakoraServer::ErrorString() const
{
    return m_store->ErrorString();
}

// Returns 0 when the store is not open or the socket cannot be bound, else the bound port; with
// port 0 the system chooses one, and that chosen port is returned and used in BaseUrl.
quint16 StakoraServer::Listen(const QHostAddress &address, quint16 port)
{
    if (!IsReady())
        return 0;
    // Qt's own listen() would read requests of any size for ever: the guard holds each
    // connection until its request is whole and within bounds
    auto *guard = new RequestGuard(m_options.limits, this);
    if (m_tls)
        guard->SetTls(m_tlsConfiguration);
    // Requests the guard refuses never reach handleRequest, so they are logged here with "-" as
    // key and method: "http N" for a refusal status, or "timeout" when the status is 0.
    connect(guard, &RequestGuard::Refused, this, [this](int status, qint64 bytes) {
        qCInfo(lcServer, "request refused: status %d after %lld bytes", status,
               static_cast<long long>(bytes));
        m_log.append({QDateTime::currentDateTimeUtc(), QStringLiteral("-"), QStringLiteral("-"), 0,
                      status ? QStringLiteral("http %1").arg(status) : QStringLiteral("timeout"),
                      bytes, 0, 0});
    });
    if (!guard->listen(address, port)) {
        delete guard;
        return 0;
    }
    // Hands the guard to QAbstractHttpServer, so each request the guard lets through arrives at
    // handleRequest.
    bind(guard);
    m_port = guard->serverPort();
    m_address = address;
    // the page addresses in the texts change with the port
    for (int attempt = 1;; ++attempt) {
        try {
            m_store->NoteBaseAddress(BaseUrl());
            break;
        } catch (const StoreConflict &e) {
            if (attempt < MaxConflictAttempts)
                continue;
            qCWarning(lcServer, "cannot note the texts' address: %s", e.what());
            break;
        } catch (const std::exception &e) {
            qCWarning(lcServer, "cannot note the texts' address: %s", e.what());
            break;
        }
    }
    return m_port;
}

// A configured public address wins over the listening one; a missing trailing slash is added so
// that paths such as "tlx/" can be appended directly.
QString StakoraServer::BaseUrl() const
{
    if (m_options.publicUrl.isEmpty())
        return ListenUrl();
    return m_options.publicUrl.endsWith(QLatin1Char('/')) ? m_options.publicUrl
                                                          : m_options.publicUrl + QLatin1Char('/');
}

QString StakoraServer::ListenUrl() const
{
    QString host = QStringLiteral("127.0.0.1");
    if (m_address == QHostAddress::LocalHostIPv6)
        host = QStringLiteral("[::1]");
    else if (!m_address.isNull() && m_address != QHostAddress::Any
             && m_address != QHostAddress::AnyIPv4 && m_address != QHostAddress::AnyIPv6
             && m_address != QHostAddress::LocalHost)
        host = m_address.protocol() == QAbstractSocket::IPv6Protocol
            ? QLatin1Char('[') + m_address.toString() + QLatin1Char(']')
            : m_address.toString();
    return QStringLiteral("%1://%2:%3/")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"), host)
        .arg(m_port);
}

// Lines are joined with CRLF and the text also ends with CRLF. After the fixed lines comes one
// KEY=page line for each key in ProcKey::All.
QString StakoraServer::UrlcfgText() const
{
    const QString base = BaseUrl();
    QStringList lines = {
        QStringLiteral("APPNAME=Stakora"),
        QStringLiteral("APPID=STAKORA-DEMO"),
        QStringLiteral("EXENAME=stakora"),
        QStringLiteral("WEBSERVER_URL=") + base + QStringLiteral("tlx/"),
        QStringLiteral("ASPSERVER_URL=") + base + QStringLiteral("asp/"),
        QStringLiteral("TERMINAL_UPD_URL=") + base + QLatin1String(UpdatePath),
    };
    for (const char *key : ProcKey::All)
        lines.append(QLatin1String(key) + QLatin1Char('=') + PageName(QLatin1String(key)));
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// QSaveFile writes to a temporary file and only replaces the target on commit, so a failed write
// leaves the old file whole; false when open or commit fails.
bool StakoraServer::WriteUrlcfg(const QString &path) const
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(UrlcfgText().toUtf8());
    return f.commit();
}

// Setting the None kind removes the procedure's entry instead of storing it.
void StakoraServer::SetFault(const QString &procKey, const ServerFault &fault)
{
    if (fault.kind == ServerFault::None)
        m_faults.remove(procKey);
    else
        m_faults.insert(procKey, fault);
}

void StakoraServer::ClearFaults()
{
    m_faults.clear();
}

// Replaces any earlier mode for the key, including the logon default set in the constructor.
void StakoraServer::SetEncipherReplies(const QString &procKey, bool on, bool longCountForm)
{
    m_encipher.insert(procKey, EncipherMode {on, longCountForm});
}

void StakoraServer::SetNewestVersion(const QString &text)
{
    m_newestVersion = text;
}

QSqlDatabase StakoraServer::Database() const
{
    return m_store->Database();
}

// Zero for a key that was never requested.
int StakoraServer::RequestCount(const QString &procKey) const
{
    return m_counts.value(procKey);
}

QString StakoraServer::LastQuery(const QString &procKey) const
{
    return m_last.value(procKey).query;
}

QByteArray StakoraServer::LastBody(const QString &procKey) const
{
    return m_last.value(procKey).body;
}

QByteArray StakoraServer::LastPlainBody(const QString &procKey) const
{
    return m_last.value(procKey).plain;
}

// "/" and the start page path (any letter case) give the start page key, and the update path gives
// TERMINAL_UPD_URL. Other paths are looked up by their last segment only, so "/a/b" and "/b" route
// alike. An empty result makes handleRequest decline the request.
QString StakoraServer::RouteKey(const QString &path) const
{
    if (path == QLatin1String("/")
        || path.compare(QLatin1Char('/') + QLatin1String(StartPagePath), Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(StartPageKey);
    if (path.compare(QLatin1Char('/') + QLatin1String(UpdatePath), Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(ProcKey::TERMINAL_UPD_URL);
    return PageKey(path.section(QLatin1Char('/'), -1));
}

// plain starts as the raw body, so GETs and POSTs without DATA0 pass through unchanged. DATA0 is
// the block count and the body must be exactly count × 256 bytes: DATA0=3 needs 768 bytes. A body
// of another size that contains '%' is percent-decoded first and checked again. Problems are
// stored in decipherError instead of being thrown.
void StakoraServer::DecipherRequest(ProcRequest &r)
{
    r.plain = r.body;
    const QString data0 = r.Value(QStringLiteral("DATA0"));
    if (!r.post || data0.isEmpty())
        return;
    r.enciphered = true;
    bool ok = false;
    const int count = data0.toInt(&ok);
    QByteArray cipher = r.body;
    // tolerate a body that was percent-encoded on the way
    if (ok && count > 0 && cipher.size() != qsizetype(count) * 256 && cipher.contains('%'))
        cipher = QByteArray::fromPercentEncoding(cipher);
    if (!ok || count <= 0 || cipher.size() != qsizetype(count) * 256) {
        r.decipherError = QStringLiteral("DATA0 does not match the body");
        return;
    }
    try {
        r.plain = m_procs.Decipher(cipher, count);
    } catch (const std::exception &e) {
        r.decipherError = QString::fromUtf8(e.what());
    }
}

// An unknown key is answered without touching the store, with ERRCODE and ERRMSG both set.
ProcReply StakoraServer::Dispatch(const ProcRequest &r, int &sessionNumber)
{
    const ProcedureEntry *entry = FindProcedure(r.key);
    if (!entry) {
        const QString text
            = QStringLiteral("Procedure %1 is not available on this server").arg(r.key);
        ProcReply reply = ProcReply::Status(ServerStatus::NotAvailable, text);
        reply.Add(QStringLiteral("ERRCODE"), ServerStatus::NotAvailable);
        reply.Add(QStringLiteral("ERRMSG"), text);
        return reply;
    }
    // a request that lost a race with another server process on a shared database is run
    // again from the start: its transaction left nothing behind
    QElapsedTimer racing;
    racing.start();
    for (int attempt = 1;; ++attempt) {
        // The context and sessionNumber are rebuilt on every attempt, so nothing from a
        // rolled-back attempt carries over into the next.
        ProcContext ctx {*m_store, r, BaseUrl(), m_newestVersion, std::nullopt, &m_clock};
        sessionNumber = 0;
        try {
            // the token, the handler's writes and the next token commit together or not at all
            StoreTransaction t(*m_store);
            // Each refusal below returns before t.Commit(), so the StoreTransaction destructor
            // rolls back and nothing is written. A refused token also gets no new DATA2, so the
            // terminal cannot continue on it.
            if (entry->sequence == Sequence::Checked) {
                int number = 0;
                QString clientKey;
                if (!Sessions::ParseCookie(r.Value(QStringLiteral("DATA1")), number, clientKey))
                    return Refusal(ServerStatus::NoSession, QStringLiteral("No session cookie"));
                const auto session = m_store->FindSession(number);
                if (!session || !session->open || session->clientKey != clientKey)
                    return Refusal(ServerStatus::NoSession,
                                   QStringLiteral("No open session for this terminal"));
                sessionNumber = number;
                const QString token = r.Value(QStringLiteral("DATA2"));
                if (token.isEmpty() || token != session->expectedToken
                    || m_store->TokenUsed(number, token))
                    return Refusal(ServerStatus::TokenRefused,
                                   QStringLiteral("Sequence token refused"));
                // The token is marked used before the handler runs, in the same transaction. A
                // handler that fails therefore rolls the mark back too, so the same token can be
                // sent again.
                m_store->MarkTokenUsed(number, token);
                ctx.session = session;
            }
            ProcReply reply = entry->handler(ctx);
            // A new DATA2 is added only when the handler left a session in the context: for
            // checked procedures, and for opening ones whose STATUS is "0". Raw replies such as
            // pages never get a token.
            const bool opened = entry->sequence == Sequence::Opens
                && reply.Value(QStringLiteral("STATUS")) == QLatin1String("0");
            if (!reply.raw && ctx.session && (entry->sequence == Sequence::Checked || opened)) {
                reply.Add(QStringLiteral("DATA2"), Sessions::Issue(*m_store, *ctx.session));
                sessionNumber = ctx.session->number;
            }
            t.Commit();
            return reply;
        } catch (const StoreConflict &e) {
            // Retries stop after MaxConflictAttempts or MaxConflictMs, whichever comes first. The
            // pause is random below min(attempt, 8) ms, so attempt 3 sleeps 0 to 2999 µs and
            // attempts from 8 on sleep less than 8 ms.
            if (attempt < MaxConflictAttempts && racing.elapsed() < MaxConflictMs) {
                qCInfo(lcServer, "%s ran into another server process (attempt %d): %s",
                       qPrintable(r.key), attempt, e.what());
                // a moment apart, so that the same two do not meet again at once
                QThread::usleep(
                    QRandomGenerator::global()->bounded(1000u * uint(qMin(attempt, 8))));
                continue;
            }
            qCWarning(lcServer, "%s gave up after %d attempts: %s", qPrintable(r.key), attempt,
                      e.what());
            return Refusal(ServerStatus::ServerError,
                           QStringLiteral("Server busy: the request was not carried out"));
        } catch (const std::exception &e) {
            qCWarning(lcServer, "%s failed: %s", qPrintable(r.key), e.what());
            return Refusal(ServerStatus::ServerError,
                           QStringLiteral("Server error: the request was not carried out"));
        }
    }
}

// Raw replies keep their body and content type and are neither enciphered nor URL-encoded. Keys
// are removed before enciphering, so the deciphered reply lacks them. A Malformed body replaces
// the result after enciphering, and on a POST it is still URL-encoded. Truncated halves the final
// size: 101 bytes gives sendBytes 50.
StakoraServer::Response StakoraServer::Encode(const ProcRequest &r, const ProcReply &reply,
                                              const ServerFault &fault)
{
    Response out;
    if (reply.raw) {
        out.body = reply.rawBody;
        out.contentType = reply.contentType;
    } else {
        QStringList lines = reply.lines;
        if (fault.kind == ServerFault::RemoveKeys) {
            lines.removeIf([&](const QString &line) {
                const QString name = line.section(QLatin1Char('='), 0, 0);
                return fault.removeKeys.contains(name, Qt::CaseInsensitive);
            });
        }
        out.body = ReplyCoding::JoinLines(lines);
        const EncipherMode mode = m_encipher.value(r.key);
        if (mode.on) {
            int count = 0;
            out.body = m_procs.Encipher(out.body, count);
            out.headers.append(qMakePair(QByteArray("Set-Cookie"),
                                         ReplyCoding::Data0Cookie(count, mode.longForm)));
        }
    }
    if (fault.kind == ServerFault::Malformed)
        out.body
            = QByteArray("<html><body>Internal fault \x01\xfe no reply here</body></html>\r\n");
    if (r.post && !reply.raw)
        out.body = ReplyCoding::UrlEncode(out.body);
    if (fault.kind == ServerFault::Truncated)
        out.sendBytes = out.body.size() / 2;
    return out;
}

// Content-Length always gives the full body size, so a truncated reply announces more bytes than
// it sends. Every response closes the connection after the write, so each connection carries one
// request.
void StakoraServer::Send(QTcpSocket *socket, const Response &response)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + ReasonPhrase(response.status) + "\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n";
    for (const auto &h : response.headers)
        head += h.first + ": " + h.second + "\r\n";
    head += "\r\n";
    socket->write(head);
    socket->write(response.sendBytes >= 0 ? response.body.left(response.sendBytes) : response.body);
    socket->disconnectFromHost();
}

// Besides the one-second timer, the buffer is written out as soon as it reaches 1000 rows.
void StakoraServer::Record(const ProcRequest &r, int sessionNumber, const QString &status,
                           qint64 ms, qint64 bytesOut)
{
    qCInfo(lcServer, "%s %s status %s %lld bytes in %lld ms", r.post ? "POST" : "GET",
           qPrintable(r.key), qPrintable(status), static_cast<long long>(r.body.size()),
           static_cast<long long>(ms));
    m_log.append({QDateTime::currentDateTimeUtc(), r.key, QLatin1String(r.post ? "POST" : "GET"),
                  sessionNumber, status, r.body.size(), bytesOut, ms});
    if (m_log.size() >= 1000)
        FlushRequestLog();
}

// Only a logon whose body was deciphered without error and names a user can be held. The wait
// comes from the failure count and the time of the last failure. If reading those fails, there is
// no wait.
qint64 StakoraServer::LogonHold(const ProcRequest &r, QString &user) const
{
    if (r.key != QLatin1String(ProcKey::KPXLOGIN) || !r.decipherError.isEmpty())
        return 0;
    user = LogonUserName(r.plain);
    if (user.isEmpty())
        return 0;
    try {
        const auto failures = m_store->FailedLogons(user);
        return LogonWaitMs(failures.first, failures.second, QDateTime::currentMSecsSinceEpoch());
    } catch (const std::exception &) {
        return 0;
    }
}

// Runs a request with no socket: no fault, no counting, no log row and no logon hold. It is
// encoded with an empty ServerFault only when encoded is given.
ProcReply StakoraServer::Serve(ProcRequest r, QByteArray *encoded)
{
    DecipherRequest(r);
    int sessionNumber = 0;
    ProcReply reply = Dispatch(r, sessionNumber);
    if (encoded)
        *encoded = Encode(r, reply, ServerFault()).body;
    return reply;
}

// The log row is written before sending, so a delayed reply is logged with the time it took to
// run, not the delay. The QPointer skips the send when the socket has gone away during the delay.
void StakoraServer::Answer(const ProcRequest &r, QTcpSocket *socket, const ServerFault &fault,
                           const QElapsedTimer &timer)
{
    int sessionNumber = 0;
    const ProcReply reply = Dispatch(r, sessionNumber);
    const Response out = Encode(r, reply, fault);
    Record(r, sessionNumber,
           reply.raw ? QStringLiteral("page") : reply.Value(QStringLiteral("STATUS")),
           timer.elapsed(), out.body.size());
    if (fault.kind == ServerFault::Delay && fault.delayMs > 0) {
        QTimer::singleShot(fault.delayMs, this, [socket = QPointer<QTcpSocket>(socket), out] {
            if (socket && socket->state() == QAbstractSocket::ConnectedState)
                Send(socket, out);
        });
    } else {
        Send(socket, out);
    }
}

// Returning false tells QAbstractHttpServer the request was not handled, so it goes to
// missingHandler.
bool StakoraServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QElapsedTimer timer;
    timer.start();
    const QString path = request.url().path();
    // With admin off these paths are treated as unknown, so they get a 404 like any other missing
    // page.
    if (path.startsWith(QLatin1String("/__admin/"))) {
        if (!m_options.admin)
            return false; // not a page of this server
        try {
            HandleAdmin(request, socket);
        } catch (const std::exception &e) {
            // a database failure (or a lost race) of an admin switch ends that switch only
            qCWarning(lcServer, "admin %s failed: %s", qPrintable(path), e.what());
            Response out;
            out.status = 500;
            out.body = "The admin command failed: " + QByteArray(e.what()) + "\r\n";
            Send(socket, out);
        }
        return true;
    }
    ProcRequest r;
    r.key = RouteKey(path);
    if (r.key.isEmpty())
        return false;
    r.post = request.method() == QHttpServerRequest::Method::Post;
    r.query = request.query();
    r.body = request.body();
    DecipherRequest(r);
    // The count and last request are updated before any fault applies, so dropped or refused
    // requests still show in RequestCount and LastBody.
    ++m_counts[r.key];
    m_last.insert(r.key, LastRequest {request.url().query(), r.body, r.plain});

    const ServerFault fault = m_faults.value(r.key);
    Response out;
    // Drop, HttpError, Redirect and AuthRequest answer without running the procedure, so no
    // session token is used. Every other kind, Delay, Malformed, Truncated and RemoveKeys
    // included, runs it through Answer.
    switch (fault.kind) {
    case ServerFault::Drop:
        socket->abort();
        Record(r, 0, QStringLiteral("dropped"), timer.elapsed(), 0);
        return true;
    case ServerFault::HttpError:
        out.status = fault.httpStatus;
        out.body = "HTTP error " + QByteArray::number(fault.httpStatus) + "\r\n";
        break;
    case ServerFault::Redirect:
        out.status = 302;
        out.headers.append(qMakePair(QByteArray("Location"), fault.redirectTo.toUtf8()));
        break;
    case ServerFault::AuthRequest:
        out.status = 401;
        out.headers.append(
            qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"Stakora\"")));
        break;
    default: {
        // after wrong passwords a user's logon waits before its password is checked; one
        // at a time, so parallel guesses gain nothing
        QString user;
        // Only one held logon per user, compared in lower case: a second logon arriving while one
        // waits is refused at once with LogonRefused. The waiting entry is removed when its timer
        // fires, even if its socket has closed.
        const qint64 hold = LogonHold(r, user);
        if (hold > 0) {
            const QString key = user.toLower();
            if (m_heldLogons.contains(key)) {
                ProcReply refused = ProcReply::Status(
                    ServerStatus::LogonRefused,
                    QStringLiteral("Too many wrong passwords: a logon of this user is waiting"));
                out = Encode(r, refused, fault);
                Record(r, 0, QStringLiteral("1"), timer.elapsed(), out.body.size());
                Send(socket, out);
                return true;
            }
            m_heldLogons.insert(key);
            // r and timer are copied into the callback because the caller's r is gone when it
            // fires; the copied timer keeps running, so the logged time includes the hold.
            QTimer::singleShot(hold, this,
                               [this, r, key, fault, timer, socket = QPointer<QTcpSocket>(socket)] {
                                   m_heldLogons.remove(key);
                                   if (socket && socket->state() == QAbstractSocket::ConnectedState)
                                       Answer(r, socket, fault, timer);
                               });
            return true;
        }
        Answer(r, socket, fault, timer);
        return true;
    }
    }
    // Synthetic replies are logged with session 0 and "http N" as their status.
    Record(r, 0, QStringLiteral("http %1").arg(out.status), timer.elapsed(), out.body.size());
    Send(socket, out);
    return true;
}

void StakoraServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    qCInfo(lcServer, "no page %s", qPrintable(request.url().path()));
    Response out;
    out.status = 404;
    out.body = "Not found\r\n";
    Send(socket, out);
}

// The command is the path after "/__admin/" (nine characters), so "/__admin/fault" gives "fault".
// Requests that do not come from the loopback address get 403 and change nothing.
void StakoraServer::HandleAdmin(const QHttpServerRequest &request, QTcpSocket *socket)
{
    Response out;
    const QUrlQuery q = request.query();
    const QString command = request.url().path().mid(9);
    auto fail = [&](const QByteArray &why) {
        out.status = 400;
        out.body = why + "\r\n";
    };
    if (!request.remoteAddress().isLoopback()) {
        out.status = 403;
        out.body = "Forbidden\r\n";
    } else if (command == QLatin1String("clear")) {
        ClearFaults();
    } else if (command == QLatin1String("version")) {
        SetNewestVersion(q.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded));
    } else if (command == QLatin1String("tax")) {
        // The rate must lie in [0, 1): 0.2 is stored, while 1 or "abc" gets 400.
        bool ok = false;
        const double rate = q.queryItemValue(QStringLiteral("rate")).toDouble(&ok);
        if (!ok || rate < 0.0 || rate >= 1.0)
            fail("rate must be a number from 0 up to 1");
        else
            BettingStore(*m_store).SetTaxRate(rate);
    } else if (command == QLatin1String("encipher")) {
        const QString proc = q.queryItemValue(QStringLiteral("proc"));
        if (proc.isEmpty())
            fail("proc is missing");
        else
            SetEncipherReplies(proc, q.queryItemValue(QStringLiteral("on")) == QLatin1String("1"),
                               q.queryItemValue(QStringLiteral("long")) == QLatin1String("1"));
    } else if (command == QLatin1String("fault")) {
        ServerFault fault;
        const QString proc = q.queryItemValue(QStringLiteral("proc"));
        if (proc.isEmpty()) {
            fail("proc is missing");
        } else if (!ParseFaultKind(q.queryItemValue(QStringLiteral("kind")), fault.kind)) {
            fail("unknown kind");
        } else {
            // A missing or non-numeric ms gives 0, which Answer treats as no delay. status is set
            // only when given, and keys is split on commas with empty parts dropped, so "A,,B"
            // gives A and B.
            fault.delayMs = q.queryItemValue(QStringLiteral("ms")).toInt();
            if (q.hasQueryItem(QStringLiteral("status")))
                fault.httpStatus = q.queryItemValue(QStringLiteral("status")).toInt();
            const QString keys = q.queryItemValue(QStringLiteral("keys"), QUrl::FullyDecoded);
            fault.removeKeys = keys.split(QLatin1Char(','), Qt::SkipEmptyParts);
            fault.redirectTo = q.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded);
            SetFault(proc, fault);
        }
    } else if (MoneyAdminCommand(*m_store, command, q, out.status, out.body)) {
        // settle, payoutrequest, demo: NAME=value lines
        Send(socket, out);
        return;
    } else {
        out.status = 404;
        out.body = "Unknown admin command\r\n";
    }
    // Any command that did not set another status has its body replaced by OK, while the 400, 403
    // and 404 texts are kept.
    if (out.status == 200)
        out.body = "OK\r\n";
    Send(socket, out);
}
