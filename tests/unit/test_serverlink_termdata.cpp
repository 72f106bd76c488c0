// The text table and parameter downloads against the reference server, stored in the
// test's own settings store.

#include "unit/ServerLinkFixture.h"

#include "config/AppTextStrings.h"
#include "config/RegistrySettings.h"
#include "serverlink/TermData.h"

#include <QFile>

namespace {

// What the main window does for the downloads, counted.
struct Host : TTermDataHost
{
    // Counts SetButtonCaptions calls; tests compare the count before and after a load to tell
    // whether a download went through to the captions.
    int captions = 0;
    int quits = 0;
    int sequencedCalls = 0;
    // Starts true, so a test that finds it false knows the load called SetSequenced(false).
    bool sequenced = true;
    void SetButtonCaptions() override { ++captions; }
    void PostQuit() override { ++quits; }
    void SetSequenced(bool value) override
    {
        ++sequencedCalls;
        sequenced = value;
    }
};

// The one message the load shows when the downloaded texts cannot be written to the settings
// store.
const QString RetrievalError = QStringLiteral("Error Retrieving Registry data.");

class TermData : public ServerLinkFixture
{
protected:
    // The base SetUp runs first because the settings object is built from UrlConfig, which the
    // fixture provides; the text table comes last so that it reads its stored version from the
    // store as it is now.
    void SetUp() override
    {
        ServerLinkFixture::SetUp();
        TermRegistry = new TRegistryTermApp(UrlConfig->AppName, UrlConfig->ExeFileName,
                                            HKEY_CURRENT_USER, KEY_ALL_ACCESS);
        AppTexts = new TAppTextStrings;
    }
    // Objects are freed in the reverse order of SetUp. Owner read and write access is given back
    // to the store file, so a test that made it read-only leaves nothing behind for the next one.
    void TearDown() override
    {
        delete AppTexts;
        AppTexts = nullptr;
        delete TermRegistry;
        TermRegistry = nullptr;
        QFile::setPermissions(TRegistry::StoreFile(HKEY_CURRENT_USER),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ServerLinkFixture::TearDown();
    }

    // A new text table object, as at the next start: TextVersion is read again.
    static void Restart()
    {
        // Replaces the shared AppTexts, so the constructor reads TextVersion from the store again,
        // as a new program start would.
        delete AppTexts;
        AppTexts = new TAppTextStrings;
    }

    int TextRequests() const
    {
        // Counts only requests for the text-data procedure on the reference server; tests take
        // differences of it around a load.
        return server->RequestCount(QString::fromLatin1(ProcKey::KPXSTRDATA));
    }

    // Makes the user root refuse writes, as a registry key without write access does.
    static void MakeStoreReadOnly()
    {
        // Stores are closed first, so the next write has to reopen the file and meets the
        // read-only permission.
        TRegistry::CloseStores();
        QFile::setPermissions(TRegistry::StoreFile(HKEY_CURRENT_USER), QFileDevice::ReadOwner);
    }

    // A new Host for each test, since gtest builds a new fixture for every test.
    Host host;
};

} // namespace

TEST_F(TermData, FirstRunDownloadsRegionOneWithoutStoringVersion)
{
    // "0" is the version of an empty store, which the loads below compare against.
    ASSERT_EQ(AppTexts->TextVersion, QStringLiteral("0"));
    // nothing stored yet: the built-in table answers, with a text the server's table will
    // replace
    server->Store().SetText(1, 230, QStringLiteral("Deposit (server)"));
    ASSERT_EQ(AppTexts->GetText(230), QStringLiteral("Deposit"));
    LoadTexts(host, QStringLiteral("1"), QStringLiteral("0"));
    EXPECT_EQ(TextRequests(), 1);
    // The region handed to LoadTexts goes out as the Regionid field of the request.
    EXPECT_EQ(SentValue(ProcKey::KPXSTRDATA, QStringLiteral("Regionid")), QStringLiteral("1"));
    EXPECT_FALSE(host.sequenced);
    EXPECT_EQ(host.captions, 1);
    EXPECT_EQ(host.quits, 0);
    EXPECT_TRUE(recorder.Texts().isEmpty());

    EXPECT_EQ(AppTexts->GetText(230), QStringLiteral("Deposit (server)"));
    EXPECT_EQ(AppTexts->GetText(268), server->BaseUrl() + QStringLiteral("start.html"));
    // the escape travels as stored and is expanded on lookup
    EXPECT_EQ(
        AppTexts->GetText(13),
        QStringLiteral("Logon failed.\r\nPlease check your user name and password and try again."));
    // The reply's STATUS and STRINGSVERSION lines are not kept as texts, and an absent number
    // gives the same MissingText marker.
    EXPECT_EQ(AppTexts->GetTextByKey(QStringLiteral("STATUS")), TAppTextStrings::MissingText());
    EXPECT_EQ(AppTexts->GetTextByKey(QStringLiteral("STRINGSVERSION")),
              TAppTextStrings::MissingText());
    EXPECT_EQ(AppTexts->GetText(9999), TAppTextStrings::MissingText());

    // Version "0" is never stored, so the next logon asks again; the region is still stored.
    EXPECT_EQ(AppTexts->GetVersion(), QStringLiteral("0"));
    EXPECT_EQ(AppTexts->GetRegionID(), QStringLiteral("1"));
}

// Whether a logon's (region, version) downloads, with version 5 of region 1 stored, and
// the version and region stored afterwards.
struct RefreshCase
{
    // Label used as the parameterised test's name suffix.
    const char *name;
    const char *region;
    const char *version;
    // Whether the load must send exactly one text request and refresh the captions once.
    bool requested;
    // Version and region expected in the store after the load, given version 5 of region 1 before
    // it.
    const char *storedVersion;
    const char *storedRegion;
};

class TermDataRefresh : public TermData, public ::testing::WithParamInterface<RefreshCase>
{
};

TEST_P(TermDataRefresh, DownloadsOnlyWhenSomethingChanged)
{
    const RefreshCase &c = GetParam();
    // Stores version 5 of region 1, then Restart so TextVersion reads "5" as it would at the next
    // start.
    AppTexts->CommitVersion(QStringLiteral("5"));
    AppTexts->SetRegionID(QStringLiteral("1"));
    Restart();
    ASSERT_EQ(AppTexts->TextVersion, QStringLiteral("5"));
    // Baselines taken after setup, so only the load under test is counted.
    const int before = TextRequests();
    const int captions = host.captions;

    LoadTexts(host, QString::fromLatin1(c.region), QString::fromLatin1(c.version));
    EXPECT_EQ(TextRequests() - before, c.requested ? 1 : 0);
    EXPECT_EQ(host.captions - captions, c.requested ? 1 : 0);
    EXPECT_EQ(host.quits, 0);
    EXPECT_EQ(AppTexts->GetVersion(), QString::fromLatin1(c.storedVersion));
    EXPECT_EQ(AppTexts->GetRegionID(), QString::fromLatin1(c.storedRegion));
}

// UnknownRegion still sends a request but stores nothing new. VersionZero also sends one, and it
// does not overwrite the stored 5.
INSTANTIATE_TEST_SUITE_P(Cases, TermDataRefresh,
                         ::testing::Values(RefreshCase {"Current", "1", "5", false, "5", "1"},
                                           RefreshCase {"NewVersion", "1", "6", true, "6", "1"},
                                           // the server has no region 2: nothing came
                                           RefreshCase {"UnknownRegion", "2", "5", true, "5", "1"},
                                           RefreshCase {"VersionZero", "1", "0", true, "5", "1"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TermData, NewVersionReplacesTextAndKeepsOthers)
{
    // Texts are stored under TEXTSTRING(n) keys; 9000 is one the server does not send.
    AppTexts->PutText(QStringLiteral("TEXTSTRING(50)"), QStringLiteral("old caption"));
    AppTexts->PutText(QStringLiteral("TEXTSTRING(9000)"), QStringLiteral("kept"));
    // Stored with the \h escape; the lookup below shows it as a tab.
    server->Store().SetText(1, 50, QStringLiteral("Stakora\\hCounter"));
    // The server's own version for region 1, so the load counts as a change from the empty store's
    // "0".
    const QString version = QString::number(server->Store().StringsVersion(1));

    LoadTexts(host, QStringLiteral("1"), version);
    EXPECT_EQ(AppTexts->GetText(50), QStringLiteral("Stakora\tCounter"));
    EXPECT_EQ(AppTexts->GetText(9000), QStringLiteral("kept"));
    EXPECT_EQ(AppTexts->GetVersion(), version);
    // Committing a version changes only what GetVersion returns; TextVersion keeps the value it
    // was read at construction.
    EXPECT_EQ(AppTexts->TextVersion, QStringLiteral("0")) << "fixed for the run";
}

TEST_F(TermData, TextsAfterLogonUseTheLogonValues)
{
    // 1102 is the result this fixture's Logon gives on success; the region and version the logon
    // reply brought are then passed on as the main window would.
    ASSERT_EQ(Logon(), 1102);
    LoadTexts(host, link->LogonRegionId, link->LogonStringsVersion);
    EXPECT_EQ(AppTexts->GetVersion(), link->LogonStringsVersion);
    EXPECT_EQ(AppTexts->GetRegionID(), link->LogonRegionId);
    EXPECT_EQ(AppTexts->GetText(230), QStringLiteral("Deposit"));
}

TEST_F(TermData, FailedTextExchangeKeepsOldVersionSoNextLogonAsksAgain)
{
    ServerFault fault;
    fault.kind = ServerFault::Drop;
    // Drop applies only to the text procedure, so other exchanges still work.
    server->SetFault(QString::fromLatin1(ProcKey::KPXSTRDATA), fault);
    LoadTexts(host, QStringLiteral("1"), QStringLiteral("7"));
    // The exchange fails with status 1107 but does not quit, and neither version nor region is
    // stored.
    EXPECT_EQ(link->StatusCode, 1107);
    EXPECT_EQ(AppTexts->GetVersion(), QStringLiteral("0"));
    EXPECT_EQ(AppTexts->GetRegionID(), QStringLiteral("0"));
    EXPECT_EQ(host.quits, 0);

    server->ClearFaults();
    // With the version still "0", the same region and version are requested again after a restart.
    Restart();
    const int before = TextRequests();
    LoadTexts(host, QStringLiteral("1"), QStringLiteral("7"));
    EXPECT_EQ(TextRequests(), before + 1);
    EXPECT_EQ(AppTexts->GetVersion(), QStringLiteral("7"));
    EXPECT_EQ(AppTexts->GetText(230), QStringLiteral("Deposit"));
}

TEST_F(TermData, TextStoreFailureShowsErrorAndQuits)
{
    // Writing the texts fails, so the load shows RetrievalError once and asks the host to quit
    // without setting captions.
    MakeStoreReadOnly();
    LoadTexts(host, QStringLiteral("1"), QStringLiteral("0"));
    EXPECT_EQ(recorder.Texts(), QStringList {RetrievalError});
    EXPECT_EQ(host.quits, 1);
    EXPECT_EQ(host.captions, 0);
}

TEST_F(TermData, ParametersStoredByPrefix)
{
    // Region 0 parameters on the server; only the one whose name begins with PARAMETERS is
    // expected in the store.
    server->Store().SetParameter(0, QStringLiteral("PARAMETERS"), QStringLiteral("by prefix"));
    server->Store().SetParameter(0, QStringLiteral("OTHER"), QStringLiteral("not stored"));
    // A value stored before the download; the download leaves it in place.
    TermRegistry->SetParam(QStringLiteral("PARAM_99"), QStringLiteral("from before"));
    ASSERT_EQ(Logon(), 1102);
    // Copied before the load, so the check below can compare it with what was sent.
    const QString token = link->SequenceToken;

    LoadTermParams(host);
    EXPECT_TRUE(host.sequenced);
    // The sequence token from the logon goes out as the DATA2 field of the parameter request.
    EXPECT_EQ(SentValue(ProcKey::KPXTERMPARAMS, QStringLiteral("DATA2")), token);
    EXPECT_EQ(link->StatusCode, 0);
    EXPECT_EQ(host.quits, 0);
    EXPECT_TRUE(recorder.Texts().isEmpty());

    EXPECT_EQ(TermRegistry->GetParam(1), QStringLiteral("Stakora Betting - Demo Shop"));
    EXPECT_EQ(TermRegistry->GetParam(5), QStringLiteral("Licence BK-0042"));
    EXPECT_EQ(TermRegistry->GetParam(99), QStringLiteral("from before"));
    // Reads the parameters key directly to check value names that GetParam cannot reach: the
    // reply's STATUS and DATA2 lines are not stored.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(TermRegistry->ParametersKey()));
    EXPECT_EQ(reg.ReadString(QStringLiteral("PARAMETERS")), QStringLiteral("by prefix"));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("OTHER")));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("STATUS")));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("DATA2")));
}

TEST_F(TermData, ParametersWithoutUrlStoreNothing)
{
    QByteArray urlcfg;
    // Rebuilds URLCFG.TXT without the KPXTERMPARAMS line and joins the other lines with CRLF
    // again.
    for (const QString &line : server->UrlcfgText().split(QStringLiteral("\r\n")))
        if (!line.startsWith(QStringLiteral("KPXTERMPARAMS=")))
            urlcfg += line.toUtf8() + "\r\n";
    env->WriteProgramFile(QStringLiteral("URLCFG.TXT"), urlcfg);
    // A new TTextList reads the rewritten file, so the parameter procedure has no URL.
    delete UrlConfig;
    UrlConfig = new TTextList;
    ASSERT_TRUE(UrlConfig->GetURL(QStringLiteral("KPXTERMPARAMS")).isEmpty());

    LoadTermParams(host);
    // With no URL the load stops with status 1105 and does not quit; nothing reaches the store.
    EXPECT_EQ(link->StatusCode, 1105);
    EXPECT_EQ(host.quits, 0);
    EXPECT_TRUE(TermRegistry->GetParam(1).isEmpty());
}
