#pragma once

// A reference server on 127.0.0.1 with a free port, a URLCFG.TXT that points at it, and a
// fresh server link, for the tests of the link and of the downloads built on it.

#include "TestEnv.h"
#include "cipher/CipherKeyTables.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/TextList.h"
#include "platform/Messages.h"
#include "platform/StringList.h"
#include "server/StakoraServer.h"
#include "serverlink/GetWebData.h"

#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

class ServerLinkFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env = std::make_unique<TestEnv>();
        ASSERT_TRUE(env->StartServer(server));
        UrlConfig = new TTextList;
        F_GetWebData = new TF_GetWebData(nullptr, CipherDataKeyTable);
        link = F_GetWebData;
    }

    void TearDown() override
    {
        delete F_GetWebData;
        F_GetWebData = nullptr;
        link = nullptr;
        delete UrlConfig;
        UrlConfig = nullptr;
        server.reset();
        env.reset();
    }

    static QString Url(const char *key) { return UrlConfig->GetURL(QString::fromLatin1(key)); }

    // The two logon exchanges as the logon dialog makes them; returns the logon's result.
    int Logon(const QString &user = QStringLiteral("demo"),
              const QString &password = QStringLiteral("demo"))
    {
        link->SetQueryRequest(Url(ProcKey::KPXGETTIME), QString(), false);
        link->ShowModal();
        const QString serverTime = link->ReplyList->Values(QStringLiteral("SERVTIME"));
        link->SetLogonRequest(Url(ProcKey::KPXLOGIN), user, password, serverTime);
        return link->ShowModal();
    }

    // A query value of the last request the server received for key.
    QString SentValue(const char *key, const QString &name) const
    {
        return QUrlQuery(server->LastQuery(QString::fromLatin1(key))).queryItemValue(name);
    }

    Messages::Recorder recorder;
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<StakoraServer> server;
    TF_GetWebData *link = nullptr;
};
