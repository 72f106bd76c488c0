/*
 * Serves the money screen tests with two pieces: ScriptedServer, an HTTP server whose replies per
 * procedure are set in advance, and MoneyFixture, which starts the reference server, rewrites its
 * URLCFG.TXT so each procedure in Scripted points at the scripted server, and logs on. A
 * procedure's key is its request path without the leading slash; a test scripts replies under a
 * key, works the screen, then reads back the requests recorded under that key. Logon, texts and
 * dialling codes stay on the reference server.
 */
#pragma once

// Shared by the money screen tests: a small scripted HTTP server that answers chosen
// procedures with set replies (every branch of a screen, also those no real server makes
// on demand), beside the reference server for logon, texts and dialling codes.

#include "BetTestSupport.h"
#include "ModalHelpers.h"
#include "TestEnv.h"
#include "cipher/CipherKeyTables.h"
#include "config/ProcedureKeys.h"
#include "platform/Messages.h"
#include "server/StakoraServer.h"
#include "serverlink/GetWebData.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QHttpServerRequest>
#include <QPlainTextEdit>
#include <QTcpSocket>
#include <QUrlQuery>
#include <gtest/gtest.h>

// Answers each procedure from its script: the replies are used in order and the last one
// repeats. A reply "<drop>" closes the connection after the request was taken, as a reply
// lost on the way does. Every request is recorded.
class ScriptedServer : public QAbstractHttpServer
{
public:
    struct Request
    {
        QUrlQuery query;
        QByteArray body;
    };

    // Scripting a key again restarts it from its first reply.
    void Script(const QString &key, const QStringList &replies)
    {
        m_scripts[key] = replies;
        m_next[key] = 0;
    }
    void Script(const char *key, const QStringList &replies)
    {
        Script(QString::fromLatin1(key), replies);
    }
    QList<Request> Requests(const char *key) const
    {
        return m_requests.value(QString::fromLatin1(key));
    }
    int Count(const char *key) const { return int(Requests(key).size()); }
    // QList::value gives a default Request when nothing was recorded, so Last of an unused key is
    // an empty query and body rather than an out-of-range read.
    Request Last(const char *key) const { return Requests(key).value(Count(key) - 1); }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        // The key is the path without its leading slash, which matches the URLs SetUp writes: a
        // request to /X is recorded and answered under key X.
        const QString key = request.url().path().mid(1);
        // Recorded before any reply is chosen, so unscripted and dropped requests are counted too.
        m_requests[key].append({QUrlQuery(request.url()), request.body()});
        const QStringList script = m_scripts.value(key);
        QString reply = QStringLiteral("STATUS=98\r\nSTATUSDESC=not scripted\r\n");
        if (!script.isEmpty()) {
            int &next = m_next[key];
            // The index stops at the last reply: with a script of two replies, requests 1, 2 and 3
            // get replies 1, 2 and 2.
            reply = script.at(std::min<int>(next, int(script.size()) - 1));
            ++next;
        }
        if (reply == QLatin1String("<drop>")) {
            // abort closes the socket at once, so the client gets no HTTP reply at all.
            socket->abort();
            return true;
        }
        const QByteArray body = reply.toUtf8();
        // Content-Length is the UTF-8 byte count of the body, not the QString length; Connection:
        // close agrees with the disconnect that follows the write.
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
                          "Content-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
        socket->write(head + body);
        socket->disconnectFromHost();
        return true;
    }
    // Any request the base class routes here gets its connection closed with no reply.
    void missingHandler(const QHttpServerRequest &, QTcpSocket *socket) override
    {
        socket->abort();
    }

private:
    QHash<QString, QStringList> m_scripts;
    QHash<QString, int> m_next;
    QHash<QString, QList<Request>> m_requests;
};

// A logged-on terminal whose money procedures go to the scripted server.
class MoneyFixture : public ::testing::Test
{
protected:
    // Only these procedures are sent to the scripted server; every other key in URLCFG.TXT stays
    // on the reference server.
    static constexpr const char *Scripted[] = {
        ProcKey::KPXGETWIN,        ProcKey::KPXINSPAY,       ProcKey::KPXOPENAC,
        ProcKey::KPXPLACE,         ProcKey::KPXUBPLACE,      ProcKey::KPXAYOUTPARAMS,
        ProcKey::KPXREQUESTPAYOUT, ProcKey::KPXEFFECTPAYOUT, ProcKey::SMSRECEIPT,
    };

    void SetUp() override
    {
        env = std::make_unique<TestEnv>();
        env->InstallPictures();
        ASSERT_TRUE(env->StartServer(server));
        // Port 0 lets the system pick a free port; listen returns 0 when it fails.
        const quint16 port = scripted.listen(QHostAddress::LocalHost, 0);
        ASSERT_NE(port, 0);
        QStringList lines = server->UrlcfgText().split(QStringLiteral("\r\n"));
        for (QString &line : lines)
            for (const char *key : Scripted)
                if (line.startsWith(QLatin1String(key) + QLatin1Char('=')))
                    line = QLatin1String(key) + QStringLiteral("=http://127.0.0.1:%1/").arg(port)
                        + QLatin1String(key);
        env->WriteProgramFile(QStringLiteral("URLCFG.TXT"), lines.join("\r\n").toUtf8());

        UrlConfig = new TTextList;
        F_GetWebData = new TF_GetWebData(nullptr, CipherDataKeyTable);
        link = F_GetWebData;
        // Bounds how long each exchange may wait, so a script that never answers cannot hold a
        // test up.
        link->SetExchangeTimeout(5000);
        TPrinter *p = Printer();
        p->Abort();
        p->SetSimulatedPrinters({});
        p->SetPrinterIndex(-1);
        TermRegistry = new TRegistryTermApp(UrlConfig->AppName, AppPaths::ExeFileName(),
                                            HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
        TermRegistry->ReadPrinters();
        TermRegistry->ReadData();
        TermRegistry->SetLogoFileName(env->ProgramDir() + QStringLiteral("/Logo01.jpg"));
        AppTexts = new TAppTextStrings;
        // Logon goes through the time and login procedures, which are not in Scripted, so it
        // reaches the reference server.
        ASSERT_EQ(Logon(), 1102);
        TextsHost host;
        LoadTexts(host, link->LogonRegionId, QStringLiteral("0"));
        ASSERT_EQ(host.Quits, 0);
        CurrencyCode = QStringLiteral("EUR");
        ChooseReceiptPrinter(TermRegistry, true);
        recorder.Clear();
    }

    // The link is deleted before UrlConfig, and the server before env, which holds its program
    // directory.
    void TearDown() override
    {
        SetTouchScreen(false);
        delete AppTexts;
        AppTexts = nullptr;
        delete TermRegistry;
        TermRegistry = nullptr;
        CurrencyCode.clear();
        delete F_GetWebData;
        F_GetWebData = nullptr;
        link = nullptr;
        delete UrlConfig;
        UrlConfig = nullptr;
        Printer()->Abort();
        Printer()->SetPrinterIndex(-1);
        server.reset();
        env.reset();
    }

    static QString Url(const char *key) { return UrlConfig->GetURL(QString::fromLatin1(key)); }

    // SERVTIME from the time procedure's reply is passed into the login request; the second
    // ShowModal's result is the logon result that SetUp expects to be 1102.
    int Logon()
    {
        link->SetQueryRequest(Url(ProcKey::KPXGETTIME), QString(), false);
        link->ShowModal();
        const QString serverTime = link->ReplyList->Values(QStringLiteral("SERVTIME"));
        link->SetLogonRequest(Url(ProcKey::KPXLOGIN), QStringLiteral("demo"),
                              QStringLiteral("demo"), serverTime);
        return link->ShowModal();
    }

    static void SetTouchScreen(bool on)
    {
        if (TermRegistry)
            TermRegistry->IsTouchScreen = on;
    }

    // The plain text of the last enciphered request.
    QString LastSecurePost() const { return link->Memo1->toPlainText(); }

    Messages::Recorder recorder;
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<StakoraServer> server;
    ScriptedServer scripted;
    TF_GetWebData *link = nullptr;
};
