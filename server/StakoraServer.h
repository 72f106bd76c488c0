#pragma once

#include "Procedures.h"
#include "RequestGuard.h"
#include "ServerStore.h"
#include "cipher/WebSafeProcs.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QSet>
#include <QSqlDatabase>
#include <QSslConfiguration>
#include <QStringList>
#include <QTimer>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcServer)

class QTcpSocket;

// A failure the server acts out for one procedure, so the terminal's failure paths can be
// exercised against a real server.
struct ServerFault
{
    enum Kind {
        None,
        Delay, // the procedure runs at once, its reply leaves after delayMs
        HttpError, // status httpStatus, the procedure does not run
        Drop, // the connection is closed without a reply, the procedure does not run
        Malformed, // the procedure runs, its body is replaced by text that is no reply
        Truncated, // the procedure runs, half the body arrives and the connection closes
        RemoveKeys, // the procedure runs, the lines named in removeKeys are left out
        Redirect, // 302 to redirectTo, the procedure does not run
        AuthRequest, // 401 asking for credentials, the procedure does not run
    } kind
        = None;
    int delayMs = 0;
    int httpStatus = 500;
    QStringList removeKeys;
    QString redirectTo;
};

// The reference bookmaker server: serves the procedures of URLCFG.TXT over HTTP from a
// SQLite store. It runs in the caller's thread; a delayed reply is sent from a timer, so
// a test can run it beside the terminal in one event loop.
//
// The same switches are reachable over HTTP from loopback for a server run as a program:
//   /__admin/fault?proc=KEY&kind=delay&ms=3000     (kinds: delay httperror drop malformed
//   /__admin/fault?proc=KEY&kind=httperror&status=503    truncated removekeys redirect auth)
//   /__admin/fault?proc=KEY&kind=removekeys&keys=STATUS,DATA2
//   /__admin/fault?proc=KEY&kind=redirect&to=http://...
//   /__admin/clear   /__admin/version?v=15.5   /__admin/encipher?proc=KEY&on=1&long=0
//   /__admin/tax?rate=0.05                          (tax on the stakes of confirmed bets)
//   /__admin/settle?fixid=N&ht=1-0&ft=2-1   /__admin/settle?evid=N&winner=COMPID
//   /__admin/payoutrequest?user=NAME&amount=40.00[&charge=1.00][&nocode=1]
//   /__admin/forced                                 (forced payouts for an administrator)
//   /__admin/demo                                   (the demo's receipts and codes)
class StakoraServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    struct Options
    {
        ServerStore::Options store; // storage mode, demo data in a new file
        bool admin = false; // the /__admin/ switches answer (loopback only)
        int logRetentionDays = 30; // request log rows older than this are removed
        RequestGuard::Limits limits;
        // The address terminals are given (texts, pages, URLCFG.TXT) when several server
        // processes sit behind one address; empty: this process's own.
        QString publicUrl;
    };
    // What the tests and benchmarks start: demo data, the admin switches, and passwords
    // hashed at a low cost so that each test's server starts at once.
    static Options TestOptions()
    {
        Options o;
        o.store.demo = true;
        o.store.passwordIterations = 1000;
        o.admin = true;
        return o;
    }

    StakoraServer(const QString &dbPath, const Options &options, QObject *parent = nullptr);
    ~StakoraServer() override;

    // False when the database could not be opened; ErrorString() says why.
    bool IsReady() const;
    QString ErrorString() const;

    // Serve https with this certificate (chain) and private key, both PEM files; call
    // before Listen. False with the reason in error when either cannot be read.
    bool SetTls(const QString &certificateFile, const QString &keyFile, QString &error);
    // 0 picks a free port. Returns the port, 0 on failure.
    quint16 Listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 Port() const { return m_port; }
    // What terminals are given: the public address when set, else ListenUrl().
    QString BaseUrl() const;
    // "http://127.0.0.1:PORT/" ("https://..." with TLS): where this process listens.
    QString ListenUrl() const;
    // Writes the request log rows not yet stored (they are stored once a second).
    void FlushRequestLog();
    // A request run through deciphering and the dispatcher without a connection (the fuzz
    // target drives every procedure this way); its body bytes the reply would carry.
    ProcReply Serve(ProcRequest request, QByteArray *encoded = nullptr);

    // URLCFG.TXT for a terminal that talks to this server.
    QString UrlcfgText() const;
    bool WriteUrlcfg(const QString &path) const;

    void SetFault(const QString &procKey, const ServerFault &fault);
    void ClearFaults();
    // Replies of procKey are enciphered (on by default for KPXLOGIN); the DATA0 cookie
    // carries the block count, in the long form with two extra characters.
    void SetEncipherReplies(const QString &procKey, bool on, bool longCountForm = false);
    // First line of the update check; "15.4" unless set.
    void SetNewestVersion(const QString &text);

    QSqlDatabase Database() const;
    ServerStore &Store() { return *m_store; }

    // What the terminal sent, per procedure key (START_PAGE and TERMINAL_UPD_URL included).
    int RequestCount(const QString &procKey) const;
    QString LastQuery(const QString &procKey) const;
    QByteArray LastBody(const QString &procKey) const;
    // The deciphered body of an enciphered request, else the body as received.
    QByteArray LastPlainBody(const QString &procKey) const;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Response
    {
        int status = 200;
        QByteArray contentType = "text/plain; charset=utf-8";
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        qsizetype sendBytes = -1; // fewer than the body: the connection closes early
    };
    struct LastRequest
    {
        QString query;
        QByteArray body;
        QByteArray plain;
    };
    struct EncipherMode
    {
        bool on = false;
        bool longForm = false;
    };

    QString RouteKey(const QString &path) const;
    void DecipherRequest(ProcRequest &request);
    ProcReply Dispatch(const ProcRequest &request, int &sessionNumber);
    Response Encode(const ProcRequest &request, const ProcReply &reply, const ServerFault &fault);
    void HandleAdmin(const QHttpServerRequest &request, QTcpSocket *socket);
    static void Send(QTcpSocket *socket, const Response &response);
    void Record(const ProcRequest &request, int sessionNumber, const QString &status, qint64 ms,
                qint64 bytesOut);
    void Answer(const ProcRequest &request, QTcpSocket *socket, const ServerFault &fault,
                const QElapsedTimer &timer);
    // Milliseconds a logon of this user must still wait after wrong passwords.
    qint64 LogonHold(const ProcRequest &request, QString &user) const;

    // runs of one request that lost a race with another server process
    static constexpr int MaxConflictAttempts = 8;

    Options m_options;
    std::unique_ptr<ServerStore> m_store;
    LogonClock m_clock;
    QSet<QString> m_heldLogons; // users with a logon waiting out its delay
    QList<ServerStore::RequestLogRow> m_log;
    QTimer m_logTimer;
    QTimer m_pruneTimer;
    bool m_tls = false;
    QSslConfiguration m_tlsConfiguration;
    TWebSafeProcs m_procs;
    QHostAddress m_address;
    quint16 m_port = 0;
    QString m_newestVersion = QStringLiteral("15.4");
    QHash<QString, ServerFault> m_faults;
    QHash<QString, EncipherMode> m_encipher;
    QHash<QString, int> m_counts;
    QHash<QString, LastRequest> m_last;
};
