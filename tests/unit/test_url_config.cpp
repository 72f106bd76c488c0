/*
 * Tests TTextList, which reads URLCFG.TXT from the program folder that TestEnv prepares. It
 * exposes named lines as fields and through Values(), and its GetURL puts a base address in front
 * of a procedure value, choosing the base by the value's extension. Each test makes a fresh
 * TestEnv and writes the file before it constructs TTextList.
 */
#include "TestEnv.h"
#include "config/TextList.h"

#include <QDir>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// These are the base addresses; the tests also run without them to show that GetURL then returns
// the bare value.
const QByteArray kBases = "ASPSERVER_URL=http://asp.example/app/\r\n"
                          "WEBSERVER_URL=http://web.example/tlx/\r\n";

// TLX and AsP use mixed case to show that extension matching ignores case, and the query after
// time.AsP shows that trailing text does not block the match.
const QByteArray kProcedures = "APPNAME=Counter\r\n"
                               "APPID=17\r\n"
                               "EXENAME=Counter.exe\r\n"
                               "KPXLOGIN=logon.asp\r\n"
                               "KPXSTRDATA=texts.TLX\r\n"
                               "KPXGETTIME=time.AsP?x=1\r\n"
                               "KPXPLACE=bets/place.tlx\r\n"
                               "KPXFULL=http://other.example/full.php\r\n"
                               "KPXNODOT=asp\r\n"
                               "KPXEMPTY=\r\n"
                               "TERMINAL_UPD_URL=http://upd.example/version.txt\r\n";

// One key, with the GetURL result expected when the file has base lines and when it lacks them.
struct UrlCase
{
    const char *key;
    const char *withBases;
    const char *withoutBases;
};

// Printing only the key keeps the names of failing cases readable.
inline std::ostream &operator<<(std::ostream &os, const UrlCase &c)
{
    return os << '"' << c.key << '"';
}

} // namespace

class GetURLTest : public ::testing::TestWithParam<UrlCase>
{
};

TEST_P(GetURLTest, PutsTheBaseForTheExtensionInFront)
{
    const UrlCase &c = GetParam();
    // Each pass builds its own environment, so the two file contents never mix.
    for (bool bases : {true, false}) {
        SCOPED_TRACE(bases ? "with base addresses" : "without base addresses");
        TestEnv env;
        env.WriteProgramFile("URLCFG.TXT", (bases ? kBases : QByteArray()) + kProcedures);
        TTextList urls;
        EXPECT_EQ(urls.GetURL(c.key), QString::fromUtf8(bases ? c.withBases : c.withoutBases));
    }
}

// The lowercase key shows that lookup ignores case, and KPXEMPTY and KPXMISSING both give an empty
// string, so an empty value and an absent key look the same.
INSTANTIATE_TEST_SUITE_P(
    Keys, GetURLTest,
    ::testing::Values(
        UrlCase {"KPXLOGIN", "http://asp.example/app/logon.asp", "logon.asp"},
        UrlCase {"kpxlogin", "http://asp.example/app/logon.asp", "logon.asp"},
        UrlCase {"KPXSTRDATA", "http://web.example/tlx/texts.TLX", "texts.TLX"},
        UrlCase {"KPXGETTIME", "http://asp.example/app/time.AsP?x=1", "time.AsP?x=1"},
        UrlCase {"KPXPLACE", "http://web.example/tlx/bets/place.tlx", "bets/place.tlx"},
        // neither asp nor tlx: a complete address, unchanged
        UrlCase {"KPXFULL", "http://other.example/full.php", "http://other.example/full.php"},
        // no point: the first three characters decide
        UrlCase {"KPXNODOT", "http://asp.example/app/asp", "asp"}, UrlCase {"KPXEMPTY", "", ""},
        UrlCase {"KPXMISSING", "", ""}));

TEST(TextList, ReadsTheNamedLines)
{
    TestEnv env;
    env.WriteProgramFile("URLCFG.TXT", kBases + kProcedures);
    TTextList urls;
    EXPECT_EQ(urls.AppName, "Counter");
    EXPECT_EQ(urls.AppID, "17");
    EXPECT_EQ(urls.ExeFileName, "Counter.exe");
    EXPECT_EQ(urls.AspServerURL, "http://asp.example/app/");
    EXPECT_EQ(urls.WebServerURL, "http://web.example/tlx/");
    EXPECT_EQ(urls.Values("TERMINAL_UPD_URL"), "http://upd.example/version.txt");
    // BaseFolder is the program directory with a trailing slash, and KeyboardProgram is osk.exe
    // although the file has no line for it.
    EXPECT_EQ(urls.BaseFolder, env.ProgramDir() + "/");
    EXPECT_EQ(urls.KeyboardProgram, "osk.exe");
}

TEST(TextList, MissingFileLeavesEverythingEmpty)
{
    TestEnv env;
    TTextList urls;
    EXPECT_EQ(urls.Count(), 0);
    EXPECT_TRUE(urls.AppName.isEmpty());
    EXPECT_TRUE(urls.AspServerURL.isEmpty());
    EXPECT_TRUE(urls.GetURL("KPXLOGIN").isEmpty());
    EXPECT_EQ(urls.ExeFileName, "stakora"); // the running program's name stays
    // With no file, the timeout falls back to 30 seconds.
    EXPECT_EQ(urls.ExchangeTimeoutSeconds(), 30);
}

TEST(TextList, SetBaseFolderAddsTheSubFolder)
{
    TestEnv env;
    TTextList urls;
    // An empty subfolder yields just the program directory and one slash, with no doubled
    // separator.
    EXPECT_EQ(urls.SetBaseFolder("logos"), env.ProgramDir() + "/logos/");
    EXPECT_EQ(urls.SetBaseFolder(""), env.ProgramDir() + "/");
}

TEST(TextList, ExchangeTimeoutTakesOnlyAPositiveInteger)
{
    // Spaces around the number are trimmed, while zero, negative, non-numeric and empty values all
    // give the default of 30.
    const struct
    {
        const char *line;
        int seconds;
    } cases[]
        = {{"EXCHANGE_TIMEOUT=45", 45}, {"EXCHANGE_TIMEOUT= 5 ", 5},  {"EXCHANGE_TIMEOUT=0", 30},
           {"EXCHANGE_TIMEOUT=-3", 30}, {"EXCHANGE_TIMEOUT=ten", 30}, {"EXCHANGE_TIMEOUT=", 30}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        TestEnv env;
        env.WriteProgramFile("URLCFG.TXT", QByteArray(c.line) + "\r\n");
        TTextList urls;
        EXPECT_EQ(urls.ExchangeTimeoutSeconds(), c.seconds);
    }
}
