/*
 * Runs one HTTP exchange with the bookmaker's server inside a small modal progress window, and
 * turns its outcome into a status code, reply text and session state. A caller prepares a request
 * with one of the Set...Request methods, then calls ShowModal. Showing the window starts the
 * exchange. ReplyFinished, ExchangeTimedOut or a manual close then sends it through one event
 * handler into Finish, which sets Done so that the 10 ms timer closes the dialog with CloseResult.
 * GET and POST replies are read as name=value lines, deciphered when a DATA0 cookie gives a block
 * count, and in logon or sequenced mode they advance the session token. An optional module-wide
 * observer is told when each exchange starts and ends.
 */
#include "GetWebData.h"

#include "HttpCoding.h"
#include "WireCharset.h"
#include "cipher/WebSafeProcs.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/TextList.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/StringList.h"

#include <QAuthenticator>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <QUrl>

// Category for the TLS warnings, the timeout warnings and the per-exchange timing line that Finish
// writes.
Q_LOGGING_CATEGORY(lcLink, "stakora.link")

TF_GetWebData *F_GetWebData = nullptr;
std::function<bool(QWidget *owner)> SessionRenewal;
// Filled by RequestTelCodes from the reply's TERMTELCODE value.
QString TermTelCode;

namespace {
// Shared by every instance. Set through SetExchangeObserver, and checked both when an exchange
// starts and when it ends.
TExchangeObserver *exchangeObserver = nullptr;
const QString CRLF = QStringLiteral("\r\n");
const QString ConnectionFailedText
    = QStringLiteral("The connection to the internet failed, please contact Web manager");
const QString AuthenticationText = QStringLiteral(
    "A request for Authentication information has been made, please contact Web manager.");

// Without UrlConfig this gives an empty URL. startExchange then finds no host and ends with
// StatusHostNotFound, whose Cause text asks the operator to check URLCFG.TXT.
QString procedureUrl(const QString &key)
{
    return UrlConfig ? UrlConfig->GetURL(key) : QString();
}

// The one place where text becomes wire bytes and back: CHARSET of URLCFG.TXT.
TWireCharset wireCharset()
{
    // Requests and replies both go through this, so query text, POST bodies and decoded replies
    // all use the same configured charset.
    return TWireCharset::FromName(UrlConfig ? UrlConfig->Values(QStringLiteral("CHARSET"))
                                            : QString());
}

// How the exchange ended. Only Cause reads it: TimedOut and Cancelled change only the
// connection-failed text, and Unreadable changes only the HTTP-failure text.
enum class Ending { Answered, TimedOut, Cancelled, Unreadable };

// Why an exchange failed and what the operator can do about it, in the operator's words.
QString Cause(int code, const QString &desc, int timeoutSeconds, Ending ending)
{
    switch (code) {
    case TF_GetWebData::StatusConnectionFailed:
        if (ending == Ending::TimedOut)
            return QStringLiteral("The server did not answer within %1 s. Check the network "
                                  "connection and try again.")
                .arg(timeoutSeconds);
        if (ending == Ending::Cancelled)
            return QStringLiteral("The exchange was stopped before the server answered. Try "
                                  "again.");
        return QStringLiteral("The bookmaker's server cannot be reached. Check that the network "
                              "cable is in and the server is running, then try again.");
    // invalidHostEvent writes "Unable to find Host: " followed by the host. An empty host after
    // that prefix means the URL itself was empty or unusable, so the text points at the
    // configuration instead.
    case TF_GetWebData::StatusHostNotFound: {
        const QString prefix = QStringLiteral("Unable to find Host: ");
        const QString host
            = desc.startsWith(prefix) ? desc.mid(prefix.size()).trimmed() : QString();
        if (host.isEmpty())
            return QStringLiteral("No server address is set for this function. Check URLCFG.TXT "
                                  "beside the program.");
        return QStringLiteral("The server's address %1 cannot be found. Check the network "
                              "connection and the addresses in URLCFG.TXT.")
            .arg(host);
    }
    case TF_GetWebData::StatusHttpFailure:
        if (ending == Ending::Unreadable)
            return QStringLiteral("The server's reply could not be read (%1). Try again; if it "
                                  "happens again, call the bookmaker's support.")
                .arg(desc);
        return QStringLiteral("The server answered with an error. Try again; if it happens "
                              "again, call the bookmaker's support.");
    case TF_GetWebData::StatusAuthentication:
        return QStringLiteral("The server asked for a password of its own, which the terminal "
                              "does not have. Call the bookmaker's support.");
    case TF_GetWebData::StatusPending:
        return QStringLiteral("The request was not sent. Try again.");
    case TF_GetWebData::StatusNoStatus:
        return QStringLiteral("The server's reply could not be read. Try again; if it happens "
                              "again, call the bookmaker's support.");
    case TF_GetWebData::StatusNoToken:
        return QStringLiteral("The server's reply did not carry the session on. Log on again.");
    default:
        // Codes not listed above are split here. From 1100 up they get one generic text. Lower
        // codes are the server's own STATUS value, which processReply stores together with
        // STATUSDESC.
        if (code >= 1100)
            return QStringLiteral("The exchange with the server failed. Try again; if it "
                                  "happens again, call the bookmaker's support.");
        // the server's own refusal
        return desc.trimmed().isEmpty()
            ? QStringLiteral("The server refused the request.")
            : QStringLiteral("The server refused: %1").arg(desc.trimmed());
    }
}

// Joins the caller's sentence, the cause and the code. Example: "Bet not placed" with cause "The
// server refused: Closed" and code 5 gives "Bet not placed. The server refused: Closed (5)." The
// cause has no final period, so nothing is chopped.
QString Compose(const QString &whatDidNotHappen, const QString &cause, int code)
{
    QString text = whatDidNotHappen.trimmed();
    // A sentence that already ends in . ! ? or : gets no extra period.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!'))
        && !text.endsWith(QLatin1Char('?')) && !text.endsWith(QLatin1Char(':')))
        text += QLatin1Char('.');
    if (!text.isEmpty())
        text += QLatin1Char(' ');
    QString sentence = cause;
    // the code goes inside the last sentence: "... try again (1107)."
    if (sentence.endsWith(QLatin1Char('.')))
        sentence.chop(1);
    return text + sentence + QStringLiteral(" (%1).").arg(code);
}
} // namespace

// Static form for callers that only hold a code and a description. It always passes
// Ending::Answered, so it never gives the timeout or cancel wording.
QString TF_GetWebData::FailureText(int statusCode, const QString &statusDesc,
                                   const QString &whatDidNotHappen, int timeoutSeconds)
{
    if (statusCode == StatusOk)
        return QString();
    return Compose(whatDidNotHappen,
                   Cause(statusCode, statusDesc, timeoutSeconds, Ending::Answered), statusCode);
}

QString TF_GetWebData::FailureText(const QString &whatDidNotHappen) const
{
    if (StatusCode == StatusOk)
        return QString();
    // When several flags are set, timeout wins over cancel, and cancel wins over unreadable.
    const Ending ending = m_timedOut ? Ending::TimedOut
        : m_cancelled                ? Ending::Cancelled
        : m_unreadable               ? Ending::Unreadable
                                     : Ending::Answered;
    // The bound is rounded up to whole seconds: 1500 ms is reported as 2 s.
    return Compose(whatDidNotHappen,
                   Cause(StatusCode, StatusDesc, (ExchangeTimeoutMs() + 999) / 1000, ending),
                   StatusCode);
}

// keyTable, when given, seeds the cipher. Otherwise TWebSafeProcs is built with its default
// constructor.
TF_GetWebData::TF_GetWebData(QWidget *owner, const unsigned char *keyTable)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("F_GetWebData"));
    setWindowTitle(QStringLiteral("Transmitting data to/from the Server"));
    setFixedSize(336, 99);
    setCursor(Qt::WaitCursor);

    ProgBar = new QProgressBar(this);
    ProgBar->setObjectName(QStringLiteral("ProgBar"));
    // Timer1Timer cycles the bar through this range as a busy sign, because the exchange gives no
    // progress figures.
    ProgBar->setRange(1, 10);
    ProgBar->setValue(1);
    ProgBar->setTextVisible(false);
    ProgBar->setGeometry(16, 24, 304, 20);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Every 10 ms tick both moves the bar and checks Done. That check is what closes the window
    // once an exchange has finished.
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, &TF_GetWebData::Timer1Timer);

    Button1 = new QPushButton(QStringLiteral("Close"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(130, 60, 75, 25);
    // Keeps Close from becoming the dialog's default button for Enter.
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TF_GetWebData::Button1Click);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->hide();

    // Owned by raw pointer and deleted in the destructor.
    ReplyList = new TStringList;
    CookieList = new TStringList;
    SafeProcs = keyTable ? new TWebSafeProcs(keyTable) : new TWebSafeProcs();

    m_manager = new QNetworkAccessManager(this);
    // Redirects are not followed. A 3xx reply reaches ReplyFinished with no error and is recorded
    // in RedirectNote.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // no credentials are ever supplied: the request then ends with an authentication error
    connect(m_manager, &QNetworkAccessManager::authenticationRequired, this,
            [this](QNetworkReply *, QAuthenticator *) { m_authRequested = true; });
    connect(m_manager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            [this](const QNetworkProxy &, QAuthenticator *) { m_authRequested = true; });

    // Single shot, armed at the end of startExchange with ExchangeTimeoutMs.
    m_timeout = new QTimer(this);
    m_timeout->setSingleShot(true);
    connect(m_timeout, &QTimer::timeout, this, &TF_GetWebData::ExchangeTimedOut);
}

TF_GetWebData::~TF_GetWebData()
{
    // Disconnecting before abort keeps the finished signal from running ReplyFinished on an object
    // being destroyed.
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    delete ReplyList;
    delete CookieList;
    delete SafeProcs;
    // Clears the global pointer only if it still refers to this instance.
    if (F_GetWebData == this)
        F_GetWebData = nullptr;
}

QString TF_GetWebData::SessionCookie() const
{
    // Example: SessionNumber "42" gives "SID000042" followed by ClientKey. %06d only pads to six
    // digits; larger numbers are printed in full.
    return QStringLiteral("SID") + QString::asprintf("%06d", StrToInt(SessionNumber)) + ClientKey;
}

TF_GetWebData::TSessionState TF_GetWebData::KeepSession() const
{
    // Includes both cipher keys, so that RestoreSession brings back a session the server will
    // still accept.
    return {SessionNumber,
            ClientKey,
            SequenceToken,
            LogonRegionId,
            LogonStringsVersion,
            SafeProcs->GetClientKey(),
            SafeProcs->GetServerKey()};
}

void TF_GetWebData::RestoreSession(const TSessionState &state)
{
    SessionNumber = state.SessionNumber;
    ClientKey = state.ClientKey;
    SequenceToken = state.SequenceToken;
    LogonRegionId = state.LogonRegionId;
    LogonStringsVersion = state.LogonStringsVersion;
    SafeProcs->SetKeys(state.CipherClientKey, state.CipherServerKey);
}

int TF_GetWebData::ExchangeTimeoutMs() const
{
    // A positive override wins. Otherwise the configured seconds are used, or 30 s when there is
    // no configuration.
    if (m_timeoutOverrideMs > 0)
        return m_timeoutOverrideMs;
    return (UrlConfig ? UrlConfig->ExchangeTimeoutSeconds() : 30) * 1000;
}

// ---- request preparation ----

void TF_GetWebData::prepare(short method, const QString &url)
{
    // Resets the per-request fields. StatusPending marks a request that is prepared but not sent,
    // and FailureText words it that way.
    RedirectNote.clear();
    Done = false;
    StatusCode = StatusPending;
    Method = method;
    RequestURL = url;
    PostData.clear();
}

void TF_GetWebData::SetURLRequest(const QString &url)
{
    prepare(MethodGet, url);
}

void TF_GetWebData::SetGetRequest(const QString &url, const QString &data)
{
    // Example: url ".../p" and data "A=1" give ".../p?DATA1=<session cookie>&A=1". No sequence
    // token is added.
    QString full = url + QStringLiteral("?DATA1=") + SessionCookie();
    if (!data.isEmpty())
        full += QLatin1Char('&') + data;
    prepare(MethodGet, full);
}

void TF_GetWebData::SetQueryRequest(const QString &url, const QString &data, bool sequenced)
{
    QString full = url + QStringLiteral("?DATA1=") + SessionCookie();
    // DATA2 is added only for sequenced queries. processReply then expects a next token in the
    // reply.
    if (sequenced)
        full += QStringLiteral("&DATA2=") + SequenceToken;
    if (!data.isEmpty())
        full += QLatin1Char('&') + data;
    prepare(MethodGet, full);
    Sequenced = sequenced;
}

void TF_GetWebData::SetPostRequest(const QString &url, const QString &data, bool sequenced)
{
    // POST always carries the sequence token in DATA2, whether or not the exchange is sequenced.
    // The body is only charset-encoded, not enciphered.
    prepare(MethodPost,
            url + QStringLiteral("?DATA1=") + SessionCookie() + QStringLiteral("&DATA2=")
                + SequenceToken);
    PostData = wireCharset().Encode(data);
    Sequenced = sequenced;
}

void TF_GetWebData::SetSecurePostRequest(const QString &url, const QString &data, bool sequenced)
{
    // Keeps the plain text in the hidden memo before enciphering.
    Memo1->clear();
    Memo1->appendPlainText(data);
    int count = 0;
    // Encipher also returns a count, and DATA0 sends that count with the enciphered body.
    const QByteArray cipher = SafeProcs->Encipher(wireCharset().Encode(data), count);
    prepare(MethodPost,
            url + QStringLiteral("?DATA0=") + QString::number(count) + QStringLiteral("&DATA2=")
                + SequenceToken + QStringLiteral("&DATA1=") + SessionCookie());
    PostData = cipher;
    Sequenced = sequenced;
}

void TF_GetWebData::SetLogonRequest(const QString &url, const QString &userName,
                                    const QString &password, const QString &seq)
{
    // New keys are made for each logon. The client key becomes ClientKey, so every later
    // SessionCookie carries it. Both keys travel only inside the enciphered body.
    QString clientKey, serverKey;
    SafeProcs->MakeKeys(clientKey, serverKey);
    ClientKey = clientKey;
    const QString text = QStringLiteral("username=") + userName + QStringLiteral("&password=")
        + password + QStringLiteral("&SEQ=") + seq + QStringLiteral("&CKey=") + clientKey
        + QStringLiteral("&SKey=") + serverKey;
    int count = 0;
    const QByteArray cipher = SafeProcs->Encipher(wireCharset().Encode(text), count);
    // The logon URL carries only DATA0: no session cookie and no token, because the session does
    // not exist yet.
    prepare(MethodPost, url + QStringLiteral("?DATA0=") + QString::number(count));
    PostData = cipher;
    // LogonMode makes processReply take the region, session number and strings version from the
    // reply. done() and failureEvent clear it again.
    Sequenced = true;
    LogonMode = true;
}

// ---- the exchange ----

int TF_GetWebData::ShowModal()
{
    return exec();
}

void TF_GetWebData::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restore. Only the show
    // from exec starts an exchange, and only when none is running.
    if (!event->spontaneous() && !m_reply)
        startExchange();
}

void TF_GetWebData::startExchange()
{
    // Started here and again in Finish. An exchange that fails before sending still gets its tick
    // to close the window.
    Timer1->start();
    ReplyList->Clear();
    CookieList->Clear();
    ReplyText.clear();
    ReplyBody.clear();
    StatusDesc.clear();
    m_header.clear();
    StatusCode = StatusOk;
    // Finish may replace this default, but never with 0.
    CloseResult = 1;
    // a second ShowModal without a new request must not close on the old exchange's flag
    Done = false;
    m_timedOut = m_authRequested = m_cancelled = m_unreadable = m_failureShown = false;
    m_tokenAccepted = false;
    // Timing for the status line that Finish logs.
    m_clock.start();
    // the observer's record of the exchange is written before anything leaves
    m_observed = exchangeObserver != nullptr;
    if (m_observed)
        exchangeObserver->ExchangeStarting(*this);

    // The query is data appended by the caller: parsed with the rest, a '#' in a value would
    // start a fragment and everything after it would never be sent.
    const qsizetype queryAt = RequestURL.indexOf(QLatin1Char('?'));
    QUrl url(queryAt < 0 ? RequestURL : RequestURL.left(queryAt), QUrl::TolerantMode);
    if (queryAt >= 0)
        url.setQuery(wireCharset().EncodeQuery(RequestURL.mid(queryAt + 1)), QUrl::TolerantMode);
    m_path = url.path();
    const QString scheme = url.scheme().toLower();
    // Any address without a host or with a scheme other than http or https ends at once as
    // StatusHostNotFound. No request is sent.
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // an empty or unusable address has no host to reach
        invalidHostEvent(url.host());
        return;
    }

    QNetworkRequest request(url);
    if (scheme == QLatin1String("https") && UrlConfig) {
        // a server whose certificate the shop made itself: its certificate (or the shop's
        // own authority) is trusted besides the system's; verification stays on
        QString ca = UrlConfig->Values(QStringLiteral("TLS_CA_FILE")).trimmed();
        if (!ca.isEmpty()) {
            // A relative path is prefixed with UrlConfig->BaseFolder.
            if (QFileInfo(ca).isRelative())
                ca = UrlConfig->BaseFolder + ca;
            QSslConfiguration tls = request.sslConfiguration();
            // If the file cannot be read, a warning is logged and the request goes on with the
            // system's authorities only.
            if (!tls.addCaCertificates(ca))
                qCWarning(lcLink).noquote() << "no certificate read from TLS_CA_FILE" << ca;
            request.setSslConfiguration(tls);
        }
    }
    // The manager's cookie jar neither supplies nor stores cookies. processReply collects them
    // from the headers into CookieList.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // PostData is sent only by POST, PUT and TRACE. The other methods ignore it.
    switch (Method) {
    case MethodPost:
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded"));
        m_reply = m_manager->post(request, PostData);
        break;
    case MethodOptions:
        m_reply = m_manager->sendCustomRequest(request, "OPTIONS");
        break;
    case MethodHead:
        m_reply = m_manager->head(request);
        break;
    case MethodPut:
        m_reply = m_manager->put(request, PostData);
        break;
    case MethodDelete:
        m_reply = m_manager->deleteResource(request);
        break;
    case MethodTrace:
        m_reply = m_manager->sendCustomRequest(request, "TRACE", PostData);
        break;
    default:
        m_reply = m_manager->get(request);
        break;
    }
    connect(m_reply, &QNetworkReply::finished, this, &TF_GetWebData::ReplyFinished);
    // The errors are only logged and not ignored, so a certificate that fails verification ends
    // the reply with an error. ReplyFinished then reports it as a failed connection.
    connect(m_reply, &QNetworkReply::sslErrors, this, [](const QList<QSslError> &errors) {
        for (const QSslError &e : errors)
            qCWarning(lcLink).noquote() << "TLS:" << e.errorString();
    });
    m_timeout->start(ExchangeTimeoutMs());
}

void TF_GetWebData::ReplyFinished()
{
    QNetworkReply *reply = m_reply;
    // A reply that was cancelled or timed out has already been cleared from m_reply, so a late
    // signal from it is dropped here.
    if (!reply || sender() != reply)
        return;
    // Cleared before the handlers run, so that done() will not take the exchange as still running
    // and cancel it.
    m_reply = nullptr;
    m_timeout->stop();
    // deleteLater lets this method read the status, body and headers before the reply goes away.
    reply->deleteLater();

    // This is 0 when no HTTP response arrived, for example when the host was not found or the
    // connection failed.
    const int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const QByteArray body = reply->readAll();

    QStringList headerLines;
    for (const auto &pair : reply->rawHeaderPairs()) {
        // several Set-Cookie headers arrive joined by line feeds
        const QList<QByteArray> values = pair.second.split('\n');
        for (const QByteArray &value : values)
            headerLines << QString::fromLatin1(pair.first + ": " + value);
    }
    m_header = headerLines.join(CRLF);

    try {
        // The order matters. Authentication is checked first. Then any error-free reply, including
        // 3xx, counts as success. Next comes an HTTP error of 400 or above, then an unknown host.
        // Everything else is a failed connection. Example: a 404 comes with a network error and
        // http 404, so it goes to failureEvent.
        if (m_authRequested || http == 401 || http == 407
            || error == QNetworkReply::AuthenticationRequiredError
            || error == QNetworkReply::ProxyAuthenticationRequiredError) {
            authenticationEvent();
        } else if (error == QNetworkReply::NoError) {
            if (http >= 300 && http < 400)
                RedirectNote = QStringLiteral("Redirection -->>") + CRLF + m_header;
            successEvent(reply, body);
        } else if (http >= 400) {
            failureEvent(body);
        } else if (error == QNetworkReply::HostNotFoundError) {
            invalidHostEvent(reply->url().host());
        } else {
            connectionFailedEvent();
        }
    } catch (const std::exception &e) {
        // a reply that cannot be read (cipher text, counts, status) ends the exchange as
        // failed; the window must still close
        const QString message = dynamic_cast<const Exception *>(&e)
            ? static_cast<const Exception &>(e).Message()
            : QString::fromUtf8(e.what());
        // Cleared so that no caller reads a partly filled reply list after a failure.
        ReplyList->Clear();
        StatusCode = StatusHttpFailure;
        StatusDesc = message;
        m_unreadable = true;
        showFailure();
        Finish(StatusHttpFailure);
    }
}

void TF_GetWebData::ExchangeTimedOut()
{
    // The reply has already finished or been cancelled, so the timeout comes too late to act.
    if (!m_reply)
        return;
    qCWarning(lcLink).noquote() << "exchange" << m_path << "passed its time bound of"
                                << ExchangeTimeoutMs() << "ms";
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    m_timedOut = true;
    // Disconnected before abort, so the finished signal that abort raises does not reach
    // ReplyFinished.
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
    // m_timedOut is already set, so FailureText picks the "did not answer within N s" wording.
    connectionFailedEvent();
}

void TF_GetWebData::successEvent(QNetworkReply *reply, const QByteArray &body)
{
    const QString host = reply->url().host();
    QString cookieText;
    // Only the name=value part of each Set-Cookie is kept. processReply reads DATA0 from these.
    const auto cookies
        = reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    if (!cookies.isEmpty()) {
        QStringList parts;
        for (const QNetworkCookie &cookie : cookies)
            parts << QString::fromLatin1(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
        cookieText = QStringLiteral("Cookie: ") + parts.join(QStringLiteral("; "));
    }

    // Only GET and POST read the body. POST bodies are HTTP-decoded first, GET bodies are taken as
    // they came. The other methods only set a description.
    switch (Method) {
    case MethodGet:
        StatusDesc = QStringLiteral("Successful access to ") + host;
        ReplyBody = body;
        processReply(cookieText);
        break;
    case MethodPost:
        StatusDesc = QStringLiteral("HTTP Post Successful") + host;
        ReplyBody = HTTPDecode(body);
        processReply(cookieText);
        break;
    case MethodOptions:
        StatusDesc = QStringLiteral("HTTP OPTIONS Successful");
        break;
    case MethodHead:
        StatusDesc = QStringLiteral("HTTP HEAD Successful");
        break;
    case MethodPut:
        StatusDesc = QStringLiteral("HTTP PUT Successful");
        break;
    case MethodDelete:
        StatusDesc = QStringLiteral("HTTP Delete Successful");
        break;
    case MethodTrace:
        StatusDesc = QStringLiteral("HTTP TRACE Successful");
        break;
    default:
        break;
    }
    // Every success closes the window with 1102, even when processReply has set a server refusal
    // or StatusNoToken. Callers must check StatusCode, not the dialog result.
    Finish(1102);
}

void TF_GetWebData::processReply(const QString &cookieText)
{
    ReplyText.clear();
    QStringList lines = QString::fromUtf8(HTTPDecode(m_header.toUtf8())).split(CRLF);
    if (!cookieText.isEmpty())
        lines << cookieText;
    for (const QString &line : std::as_const(lines)) {
        // Every header line containing "Cookie:" counts, Set-Cookie included. Example:
        // "Set-Cookie: DATA0=123ab; path=/" gives "DATA0=123ab". A cookie already in the list is
        // not added again.
        if (!line.contains(QLatin1String("Cookie:"), Qt::CaseInsensitive))
            continue;
        QString cookie = line.mid(line.indexOf(QLatin1Char(':')) + 1);
        if (cookie.startsWith(QLatin1Char(' ')))
            cookie.remove(0, 1);
        const int semicolon = cookie.indexOf(QLatin1Char(';'));
        if (semicolon >= 0)
            cookie.truncate(semicolon);
        if (!cookie.isEmpty() && !CookieList->Lines().contains(cookie))
            CookieList->Add(cookie);
    }
    StatusCode = StatusOk;

    if (!RedirectNote.isEmpty())
        ReplyText = RedirectNote + CRLF + CRLF;

    // A DATA0 cookie marks an enciphered body, and its value carries the block count that Decipher
    // needs.
    const QString v = CookieList->Values(QStringLiteral("DATA0"));
    if (v.isEmpty()) {
        ReplyText += wireCharset().Decode(ReplyBody);
        ReplyList->SetText(ReplyText);
    } else {
        const int blocks = ReplyBlockCount(v);
        // The exception ends in ReplyFinished's catch, which reports the reply as unreadable.
        if (blocks < 0)
            throw Exception(QStringLiteral("Invalid block count in the reply: ") + v);
        const QString plain = wireCharset().Decode(SafeProcs->Decipher(ReplyBody, blocks));
        ReplyList->SetText(plain);
        ReplyText += plain;
    }

    if (LogonMode) {
        // On a refused logon these are read from whatever the reply holds, and may be empty.
        LogonRegionId = ReplyList->Values(QStringLiteral("REGIONID"));
        // a refused logon brings no session: keep a number the next request can still carry
        const QString session = ReplyList->Values(QStringLiteral("DATA1"));
        if (!session.isEmpty())
            SessionNumber = session;
        LogonStringsVersion = ReplyList->Values(QStringLiteral("STRINGSVERSION"));
        if (!acceptNextToken())
            StatusCode = StatusNoToken;
    } else if (Sequenced) {
        if (!acceptNextToken())
            StatusCode = StatusNoToken;
    }

    // Read only when the token step passed. An empty STATUS becomes StatusNoStatus, "0" stays OK,
    // and any other value becomes the code with STATUSDESC as its text.
    if (StatusCode == StatusOk) {
        const QString s = ReplyList->Values(QStringLiteral("STATUS"));
        if (s.isEmpty()) {
            StatusCode = StatusNoStatus;
        } else if (s != QLatin1String("0")) {
            StatusCode = StrToInt(s);
            StatusDesc = ReplyList->Values(QStringLiteral("STATUSDESC"));
        }
    }
}

// Drops the last two characters before converting. "12345" gives 123. A value of two characters or
// fewer is converted whole, so "12" gives 12.
int TF_GetWebData::ReplyBlockCount(const QString &data0)
{
    int length = int(data0.length());
    if (length > 2)
        length -= 2; // the last two characters are not part of the count
    return StrToInt(data0.left(length));
}

bool TF_GetWebData::acceptNextToken()
{
    const QString d = ReplyList->Values(QStringLiteral("DATA2"));
    if (d.isEmpty())
        return false;
    // Widened to 64 bits so the subtraction cannot overflow. Example: DATA2 "1050" with session
    // "1000" passes "50" to NextToken.
    const qint64 difference = qint64(StrToInt(d)) - qint64(StrToInt(SessionNumber));
    const QString token = SafeProcs->NextToken(QString::number(difference));
    // NextToken can change the client key, so ClientKey is refreshed to keep SessionCookie in step
    // with the cipher.
    ClientKey = SafeProcs->GetClientKey();
    SequenceToken = token;
    m_tokenAccepted = true;
    return true;
}

// Used only in the timing log line.
QString TF_GetWebData::methodName() const
{
    switch (Method) {
    case MethodPost:
        return QStringLiteral("POST");
    case MethodOptions:
        return QStringLiteral("OPTIONS");
    case MethodHead:
        return QStringLiteral("HEAD");
    case MethodPut:
        return QStringLiteral("PUT");
    case MethodDelete:
        return QStringLiteral("DELETE");
    case MethodTrace:
        return QStringLiteral("TRACE");
    default:
        return QStringLiteral("GET");
    }
}

void TF_GetWebData::failureEvent(const QByteArray &body)
{
    StatusCode = StatusHttpFailure;
    ReplyBody = HTTPDecode(body);
    QString message;
    switch (Method) {
    case MethodPost:
        message = QStringLiteral("ERROR: access request Failed ");
        break;
    case MethodOptions:
        message = QStringLiteral("HTTP OPTIONS Failed");
        break;
    case MethodHead:
        message = QStringLiteral("HTTP HEAD Failed");
        break;
    case MethodPut:
        message = QStringLiteral("HTTP PUT Failed");
        break;
    case MethodDelete:
        message = QStringLiteral("HTTP Delete Failed");
        break;
    case MethodTrace:
        message = QStringLiteral("HTTP TRACE Failed");
        break;
    default:
        message = QStringLiteral("ERROR: Access Request Failed");
        break;
    }
    StatusDesc = message;
    showFailure();
    Finish(StatusHttpFailure);
    // Cleared after Finish on purpose. Finish still sees the logon, so a failed logon does not set
    // SessionLost.
    LogonMode = false;
}

void TF_GetWebData::authenticationEvent()
{
    // reported as a failure too, so that no caller takes the empty reply for a success
    StatusCode = StatusAuthentication;
    StatusDesc = AuthenticationText;
    showFailure();
    Finish(StatusAuthentication);
}

void TF_GetWebData::showFailure()
{
    // StatusDesc keeps the transport's own text; the operator reads what it means
    m_failureShown = true;
    Messages::ShowError(FailureText());
}

void TF_GetWebData::invalidHostEvent(const QString &host)
{
    StatusDesc = QStringLiteral("Unable to find Host: ") + host;
    StatusCode = StatusHostNotFound;
    // Finish(0) leaves CloseResult alone, so the window still closes with 2.
    CloseResult = 2;
    Finish(0);
}

void TF_GetWebData::connectionFailedEvent()
{
    StatusDesc = ConnectionFailedText;
    StatusCode = StatusConnectionFailed;
    // Used for timeouts, manual cancels and other transport errors alike. The flags set beforehand
    // decide the wording.
    Finish(2);
}

void TF_GetWebData::Finish(int result)
{
    // A result of 0 keeps the CloseResult set earlier.
    if (result != 0)
        CloseResult = result;
    Done = true;
    // A logon only ever clears SessionLost, and only with a new token and an OK status. A
    // sequenced non-logon exchange without a token always sets it. Other exchanges leave it as it
    // was.
    if (LogonMode) {
        if (m_tokenAccepted && StatusCode == StatusOk)
            SessionLost = false;
    } else if (Sequenced && !m_tokenAccepted) {
        SessionLost = true;
        qCWarning(lcLink) << "sequenced exchange ended without a next token: logon needed";
    }
    // The next tick sees Done and closes the dialog. This also works when the exchange failed
    // inside showEvent before exec's loop started.
    Timer1->start();
    // m_observed makes sure ExchangeEnded runs once per started exchange, even if Finish is
    // reached again.
    if (m_observed) {
        m_observed = false;
        if (exchangeObserver)
            exchangeObserver->ExchangeEnded(*this);
    }
    qCInfo(lcLink).noquote() << methodName() << (m_path.isEmpty() ? QStringLiteral("-") : m_path)
                             << "status" << StatusCode << "in" << m_clock.elapsed() << "ms";
}

void TF_GetWebData::Timer1Timer()
{
    const int next = ProgBar->value() + 1;
    // The bar runs 1 to 9 and wraps. At 9 the next value is 10, which equals the maximum, so it
    // goes back to 1.
    ProgBar->setValue(next >= ProgBar->maximum() ? ProgBar->minimum() : next);
    if (Done) {
        Timer1->stop();
        done(CloseResult);
    }
}

void TF_GetWebData::Button1Click()
{
    // Goes through done(), which cancels an exchange still running.
    done(2);
}

void TF_GetWebData::done(int result)
{
    // The cancel goes through connectionFailedEvent, whose Finish(2) sets CloseResult. The dialog
    // still closes with the result passed in here.
    if (m_reply) {
        // closing by hand ends the exchange as failed rather than leaving it looking done
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        m_timeout->stop();
        m_cancelled = true;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
        connectionFailedEvent();
    }
    LogonMode = false;
    Timer1->stop();
    QDialog::done(result);
}

void TF_GetWebData::reject()
{
    // Escape must not abandon an exchange that is under way
    if (Done)
        QDialog::reject();
}

void TF_GetWebData::closeEvent(QCloseEvent *event)
{
    // Title-bar close is refused in the same way until Done is set.
    if (!Done) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TF_GetWebData::SetExchangeObserver(TExchangeObserver *observer)
{
    // One observer is shared by every TF_GetWebData.
    exchangeObserver = observer;
}

TExchangeObserver *TF_GetWebData::ExchangeObserver()
{
    return exchangeObserver;
}

// ---- services built on the exchange ----

bool TF_GetWebData::RequestTelCodes(TStringList *list, bool euOnly)
{
    bool result = false;
    try {
        // An unsequenced query, so it needs no token and cannot mark the session lost.
        SetQueryRequest(procedureUrl(QString::fromLatin1(ProcKey::KPXINTTELCODES)),
                        euOnly ? QStringLiteral("EU=1") : QStringLiteral("EU=0"), false);
        ShowModal();
        list->SetText(GetReplyText());
        // A nonzero ERRCODE shows the server's ERRMSG and returns false. Exceptions show their
        // text and also return false.
        if (StrToInt(list->Values(QStringLiteral("ERRCODE"))) != 0) {
            Messages::ShowMessage(list->Values(QStringLiteral("ERRMSG")));
            return false;
        }
        TermTelCode = list->Values(QStringLiteral("TERMTELCODE"));
        result = true;
    } catch (const Exception &e) {
        Messages::ShowMessage(QStringLiteral("Exception: ") + e.Message());
    } catch (const std::exception &e) {
        Messages::ShowMessage(QStringLiteral("Exception: ") + QString::fromUtf8(e.what()));
    }
    return result;
}

void TF_GetWebData::LoadTelCodes(QComboBox *items, bool euOnly)
{
    TStringList list;
    // The result is ignored. The box is cleared and filled from whatever the list holds.
    RequestTelCodes(&list, euOnly);
    items->clear();
    const int count = StrToInt(list.Values(QStringLiteral("ITEM_COUNT")));
    // Items are numbered from 1 to ITEM_COUNT. The full list shows "Name (code)". The EU list
    // keeps only entries whose EU_n is nonzero and shows them as "Name ,code".
    for (int i = 1; i <= count; ++i) {
        const QString n = QString::number(i);
        const QString name = list.Values(QStringLiteral("NAME_") + n);
        const QString code = list.Values(QStringLiteral("TELCODE_") + n);
        if (!euOnly)
            items->addItem(name + QStringLiteral(" (") + code + QLatin1Char(')'));
        else if (StrToInt(list.Values(QStringLiteral("EU_") + n)) != 0)
            items->addItem(name + QStringLiteral(" ,") + code);
    }
}

QString TF_GetWebData::TelCodeFromItem(const QString &item)
{
    // Reads only the last five characters. "France ,33" gives tail "e ,33" and returns "33". An
    // item without a comma comes back as those five characters unchanged.
    const QString tail = item.trimmed().right(5);
    const int comma = tail.indexOf(QLatin1Char(','));
    return comma < 0 ? tail : tail.mid(comma + 1);
}

int TF_GetWebData::SendTokenQuery(const QString &key, const QString &data, TStringList *list)
{
    // Not sequenced. The current token goes as DATA5 in the data instead. The result is the
    // reply's ERRCODE as a number.
    SetQueryRequest(procedureUrl(key), data + QStringLiteral("&DATA5=") + SequenceToken, false);
    ShowModal();
    list->SetText(GetReplyText());
    return StrToInt(list->Values(QStringLiteral("ERRCODE")));
}
