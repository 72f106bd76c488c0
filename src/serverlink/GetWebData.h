#pragma once

#include <QByteArray>
#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <functional>

class QComboBox;
class QNetworkAccessManager;
class QNetworkReply;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class TStringList;
class TWebSafeProcs;
class TF_GetWebData;

// Told of every exchange: before its request leaves and once it has ended (reply, refusal
// or transport failure). The terminal's journal watches the money exchanges through it.
class TExchangeObserver
{
public:
    virtual ~TExchangeObserver() = default;
    virtual void ExchangeStarting(const TF_GetWebData &link) = 0;
    virtual void ExchangeEnded(const TF_GetWebData &link) = 0;
};

// The one request/reply channel to the server: a small modal progress window. A caller
// prepares a request with one of the Set...Request operations, calls ShowModal(), and reads
// the reply (ReplyList, GetReplyText, StatusCode) when it returns. The window also keeps
// the session state every request carries: session number, client key, sequence token.
class TF_GetWebData : public QDialog
{
    Q_OBJECT

public:
    // HTTP command types of Method.
    enum : short {
        MethodGet = 0,
        MethodOptions = 1,
        MethodHead = 2,
        MethodPost = 3,
        MethodPut = 4,
        MethodDelete = 8,
        MethodTrace = 11,
    };
    // StatusCode values set by the channel itself.
    enum : int {
        StatusOk = 0,
        StatusNoStatus = 101,
        StatusNoToken = 103,
        StatusHttpFailure = 1103,
        StatusHostNotFound = 1105,
        StatusAuthentication = 1106,
        StatusConnectionFailed = 1107,
        StatusPending = 65535,
    };

    TF_GetWebData(QWidget *owner, const unsigned char *keyTable);
    ~TF_GetWebData() override;

    QProgressBar *ProgBar = nullptr;
    QTimer *Timer1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

    // request
    short Method = MethodGet;
    QString RequestURL;
    QByteArray PostData;
    bool Sequenced = false;
    bool LogonMode = false;
    bool Done = false;
    int CloseResult = 1;
    QString RedirectNote;

    // reply
    QByteArray ReplyBody;
    QString ReplyText;
    TStringList *ReplyList = nullptr;
    TStringList *CookieList = nullptr;
    int StatusCode = StatusPending;
    QString StatusDesc;

    // session
    QString SessionNumber = QStringLiteral("0");
    QString ClientKey = QStringLiteral("0");
    QString SequenceToken = QStringLiteral("99999999");
    QString LogonRegionId;
    QString LogonStringsVersion;
    // A sequenced exchange ended without the next token (a lost or cut reply, a refused
    // token): the server may have used the token this terminal holds, so the session
    // cannot go on until the next successful logon.
    bool SessionLost = false;
    TWebSafeProcs *SafeProcs = nullptr;

    // "SID" + six-digit session number + client key.
    QString SessionCookie() const;

    // The session values a logon replaces (number, keys, token, region, text version). A
    // logon attempt makes new keys before it is sent; when the server refuses it, putting
    // the kept values back lets the session that was open go on.
    struct TSessionState
    {
        QString SessionNumber, ClientKey, SequenceToken, LogonRegionId, LogonStringsVersion;
        QString CipherClientKey, CipherServerKey;
    };
    TSessionState KeepSession() const;
    void RestoreSession(const TSessionState &state);

    void SetURLRequest(const QString &url);
    void SetGetRequest(const QString &url, const QString &data);
    void SetQueryRequest(const QString &url, const QString &data, bool sequenced);
    void SetPostRequest(const QString &url, const QString &data, bool sequenced);
    void SetSecurePostRequest(const QString &url, const QString &data, bool sequenced);
    void SetLogonRequest(const QString &url, const QString &userName, const QString &password,
                         const QString &seq);

    // Sends the prepared request and returns when the exchange has ended.
    int ShowModal();

    QString GetReplyText() const { return ReplyText; }
    QString GetStatusText() const { return QString::number(StatusCode); }

    // The exchange never reached the server's procedure or its answer never came back: no
    // host, no connection, an HTTP error, a request for credentials, no reply in time.
    static bool TransportFailed(int statusCode) { return statusCode >= 1100; }
    // What the operator reads when the last exchange failed: first what did not happen (the
    // caller's words, e.g. "The bet was not placed."), then why and what to do, then the
    // code, e.g. "The server did not answer within 30 s. Check the network connection and
    // try again (1107)." Empty after a success. Every screen shows link failures this way.
    QString FailureText(const QString &whatDidNotHappen = QString()) const;
    // The same for a status code and description that did not come from the last exchange.
    static QString FailureText(int statusCode, const QString &statusDesc,
                               const QString &whatDidNotHappen, int timeoutSeconds = 30);
    // The last exchange ended because it passed its time bound, or because the operator
    // closed the window before the answer came.
    bool TimedOut() const { return m_timedOut; }
    bool Cancelled() const { return m_cancelled; }
    // The window itself already showed a box for the last exchange's failure (an HTTP
    // error, a request for credentials, an unreadable reply); a caller need not show the
    // same failure again.
    bool FailureShown() const { return m_failureShown; }

    bool RequestTelCodes(TStringList *list, bool euOnly);
    void LoadTelCodes(QComboBox *items, bool euOnly);
    static QString TelCodeFromItem(const QString &item);
    // Cipher blocks announced by a DATA0 cookie value: when it is longer than two
    // characters its last two are not part of the count ("3" and "312" both give 3).
    static int ReplyBlockCount(const QString &data0);
    int SendTokenQuery(const QString &key, const QString &data, TStringList *list);

    // Upper bound of one exchange; 0 goes back to EXCHANGE_TIMEOUT of URLCFG.TXT.
    void SetExchangeTimeout(int milliseconds) { m_timeoutOverrideMs = milliseconds; }
    int ExchangeTimeoutMs() const;
    // Raw response header of the last reply, "Name: value" lines.
    QString ReceivedHeader() const { return m_header; }

    void Finish(int result);

    // One observer for every link of the process; null removes it.
    static void SetExchangeObserver(TExchangeObserver *observer);
    static TExchangeObserver *ExchangeObserver();

public slots:
    void Timer1Timer();
    void Button1Click();
    void reject() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void ReplyFinished();
    void ExchangeTimedOut();

private:
    void prepare(short method, const QString &url);
    void startExchange();
    void successEvent(QNetworkReply *reply, const QByteArray &body);
    void failureEvent(const QByteArray &body);
    void authenticationEvent();
    void invalidHostEvent(const QString &host);
    void connectionFailedEvent();
    void showFailure();
    void processReply(const QString &cookieText);
    bool acceptNextToken();
    void endExchange();
    QString methodName() const;

    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    QTimer *m_timeout = nullptr;
    QElapsedTimer m_clock;
    QString m_header;
    QString m_path;
    int m_timeoutOverrideMs = 0;
    bool m_timedOut = false;
    bool m_authRequested = false;
    bool m_cancelled = false;
    bool m_observed = false; // the observer was told this exchange started
    bool m_failureShown = false;
    bool m_unreadable = false; // the reply came but could not be read
    bool m_tokenAccepted = false;
};

extern TF_GetWebData *F_GetWebData;
// Opens the logon again, over owner, for a session that cannot go on; true once the
// terminal is logged on again. Set by the main window; empty where there is none.
extern std::function<bool(QWidget *owner)> SessionRenewal;
// The terminal's own international dialling code from the last telephone-code reply.
extern QString TermTelCode;
