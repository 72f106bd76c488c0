/*
 * Unit tests for how the terminal gets its texts. TAppTextStrings expands the backslash escapes
 * \n, \r and \h, and reads numbered TEXTSTRING(n) values from the TextItems registry key. It falls
 * back to the built-in TDefaultTexts table only while that key holds no text. Each test that
 * touches the store creates a TestEnv first, so it starts from an empty store, and tests that set
 * the UrlConfig global reset it to nullptr before they return. The last test covers
 * TRegistryTermApp's server parameters, which are stored under the key ParametersKey returns.
 */
#include "TestEnv.h"
#include "config/AppTextStrings.h"
#include "config/DefaultTexts.h"
#include "config/Globals.h"
#include "config/TextList.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// GetText returns this exact string for a number with no usable text, whether the entry is absent,
// empty or stored with the wrong type.
const QString kMissing = QStringLiteral("!* Unable to find String value!");

// One ExpandEscapes case: the text as it is stored, and the text the terminal should show for it.
struct EscapeCase
{
    const char *stored;
    const char *shown;
};

// Lets gtest name a failing parameter by its stored text in quotes.
inline std::ostream &operator<<(std::ostream &os, const EscapeCase &c)
{
    return os << '"' << c.stored << '"';
}

} // namespace

class ExpandEscapesTest : public ::testing::TestWithParam<EscapeCase>
{
};

TEST_P(ExpandEscapesTest, Expands)
{
    EXPECT_EQ(TAppTextStrings::ExpandEscapes(QString::fromUtf8(GetParam().stored)),
              QString::fromUtf8(GetParam().shown));
}

// \n becomes CR LF, \r becomes CR and \h becomes TAB. Any other escaped character is dropped
// together with its backslash, and a final lone backslash disappears. In "a\\\\nb" the first
// backslash escapes the second, both vanish, and the n that follows stays literal, giving "anb".
// The last case checks that non-ASCII characters pass through unchanged.
INSTANTIATE_TEST_SUITE_P(Texts, ExpandEscapesTest,
                         ::testing::Values(EscapeCase {"no escapes", "no escapes"},
                                           EscapeCase {"two\\nwords", "two\r\nwords"},
                                           EscapeCase {"a\\rb", "a\rb"},
                                           EscapeCase {"a\\hb", "a\tb"}, EscapeCase {"a\\qb", "ab"},
                                           EscapeCase {"a\\Nb", "ab"}, // case-sensitive
                                           EscapeCase {"a\\\\nb", "anb"}, // never rescanned
                                           EscapeCase {"\\n\\h\\r", "\r\n\t\r"},
                                           EscapeCase {"ends in\\", "ends in"},
                                           EscapeCase {"\\", ""}, EscapeCase {"", ""},
                                           EscapeCase {"Kč \\n€", "Kč \r\n€"}));

// 200000 \h escapes in a row must all come back as TABs. An expansion whose call depth grows with
// the number of escapes would overflow the stack at this length.
TEST(ExpandEscapes, LongTextDoesNotExhaustTheStack)
{
    QString text;
    for (int i = 0; i < 200000; ++i)
        text += QStringLiteral("\\h");
    EXPECT_EQ(TAppTextStrings::ExpandEscapes(text), QString(200000, QLatin1Char('\t')));
}

TEST(AppTextStrings, ConstructorCreatesTheItemsKeyOnAnEmptyStore)
{
    TestEnv env;
    // On an empty store, construction sets TextVersion to "0" and creates the TextItems key, which
    // a separate TRegistry can then see.
    TAppTextStrings texts;
    EXPECT_EQ(texts.TextVersion, "0");
    TRegistry reg;
    EXPECT_TRUE(reg.KeyExists(RegKeys::TextItems));
    // nothing downloaded yet: the built-in table answers
    EXPECT_EQ(texts.GetText(230), "Deposit");
}

TEST(AppTextStrings, BuiltInTableAnswersOnlyUntilATableIsStored)
{
    TestEnv env;
    env.WriteProgramFile("URLCFG.TXT",
                         "WEBSERVER_URL=http://127.0.0.1:4711/tlx/\r\n"
                         "ASPSERVER_URL=http://127.0.0.1:4711/asp/\r\n");
    TTextList urls;
    // The built-in address text depends on this global, so it is cleared at the end to keep it
    // from reaching later tests.
    UrlConfig = &urls;
    TAppTextStrings texts;
    struct Case
    {
        int n;
        QString shown;
    };
    // the captions the main window and the logon need, a message with an escape, the start
    // page on the server of URLCFG.TXT
    const Case builtIn[] = {
        {8, "Close"},
        {52, "Log In"},
        {47, "User Name:"},
        {13, "Logon failed.\r\nPlease check your user name and password and try again."},
        {268, "http://127.0.0.1:4711/start.html"},
        {9999, kMissing},
    };
    for (const Case &c : builtIn) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(texts.GetText(c.n), c.shown);
    }

    // a downloaded table wins, also where it lacks a text the built-in one has
    texts.PutText("TEXTSTRING(8)", "Schliessen");
    EXPECT_EQ(texts.GetText(8), "Schliessen");
    // Once any TEXTSTRING is stored, the built-in table is no longer consulted, so even the
    // derived address 268 reads as kMissing.
    EXPECT_EQ(texts.GetText(52), kMissing);
    EXPECT_EQ(texts.GetText(268), kMissing);
    UrlConfig = nullptr;
}

TEST(DefaultTexts, BaseAddressIsTheFolderAboveTheProcedures)
{
    // The base address drops the last path segment, with or without a trailing slash, so .../tlx/
    // and .../tlx both give the host root. A URL already at the root, and an empty URL, come back
    // unchanged.
    const std::pair<const char *, const char *> cases[] = {
        {"http://127.0.0.1:4711/tlx/", "http://127.0.0.1:4711/"},
        {"http://127.0.0.1:4711/tlx", "http://127.0.0.1:4711/"},
        {"https://shop.example/bookie/tlx/", "https://shop.example/bookie/"},
        {"http://host/", "http://host/"},
        {"", ""},
    };
    for (const auto &[url, base] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(TDefaultTexts::BaseAddress(QString::fromLatin1(url)), QString::fromLatin1(base));
    }
    // the table the terminal carries is the one in assets/, read the server's way
    QFile f(AssetsDir() + "/texts-en.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int lines = 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        int n = 0;
        QString text;
        if (!ParseTextTableLine(QString::fromUtf8(line), n, text))
            continue;
        ++lines;
        EXPECT_EQ(TDefaultTexts::Table().value(n), text) << n;
    }
    EXPECT_EQ(TDefaultTexts::Table().size(), lines);
    // The lower bound keeps an empty or nearly empty asset from passing the size comparison.
    EXPECT_GT(lines, 150);
}

TEST(AppTextStrings, PutTextThenGetTextAndMissingTexts)
{
    TestEnv env;
    TAppTextStrings texts;
    texts.PutText("TEXTSTRING(50)", "Counter\\hTerminal");
    // An empty stored text reads the same as no text at all.
    texts.PutText("TEXTSTRING(51)", "");
    texts.PutText("TEXTSTRING(60)", "2,5");
    texts.PutText("TEXTSTRING(61)", "12");
    texts.PutText("TEXTSTRING(62)", "twelve");
    EXPECT_EQ(texts.GetText(50), "Counter\tTerminal");
    // Lookup by key ignores case, so "textstring(50)" finds TEXTSTRING(50), and escapes are
    // expanded on this path as well.
    EXPECT_EQ(texts.GetTextByKey("textstring(50)"), "Counter\tTerminal");
    EXPECT_EQ(texts.GetText(51), kMissing);
    EXPECT_EQ(texts.GetText(9999), kMissing);
    // The numeric getters convert the stored text; a non-numeric text makes GetTextInt throw
    // EConvertError instead of returning zero.
    EXPECT_DOUBLE_EQ(texts.GetTextFloat(61), 12.0);
    EXPECT_EQ(texts.GetTextInt(61), 12);
    EXPECT_THROW(texts.GetTextInt(62), EConvertError);

    texts.PutText("TEXTSTRING(50)", "Replaced");
    TAppTextStrings other; // every lookup reads the store
    EXPECT_EQ(texts.GetText(50), "Replaced");
    EXPECT_EQ(other.GetText(50), "Replaced");
}

TEST(AppTextStrings, WrongTypedTextReadsAsMissing)
{
    TestEnv env;
    TAppTextStrings texts;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(RegKeys::TextItems, true));
    // A value stored as an integer under a TEXTSTRING name is treated as missing, not converted.
    reg.WriteInteger("TEXTSTRING(7)", 7);
    EXPECT_EQ(texts.GetText(7), kMissing);
}

TEST(AppTextStrings, CommitVersionStoresButTextVersionStaysFixed)
{
    TestEnv env;
    TAppTextStrings texts;
    ASSERT_EQ(texts.TextVersion, "0");
    // CommitVersion writes to the store at once, which GetVersion reads back. TextVersion keeps
    // the value read at construction until a new instance is created.
    texts.CommitVersion("14");
    EXPECT_EQ(texts.TextVersion, "0");
    EXPECT_EQ(texts.GetVersion(), "14");
    texts.PutText("TEXTSTRING(1)", "Exit"); // the table is still usable
    EXPECT_EQ(texts.GetText(1), "Exit");

    TAppTextStrings next;
    // A fresh instance loads the committed "14" into both TextVersion and Version.
    EXPECT_EQ(next.TextVersion, "14");
    EXPECT_EQ(next.Version, "14");
}

TEST(AppTextStrings, StoreWithoutWriteAccessReportsInsteadOfLosingTexts)
{
    TestEnv env;
    {
        // The inner scope destroys the first instance before the stores are closed and the file is
        // made read-only.
        TAppTextStrings texts;
        texts.PutText("TEXTSTRING(1)", "Exit");
    }
    TRegistry::CloseStores();
    const QString file = TRegistry::StoreFile(HKEY_CURRENT_USER);
    // With the store file read-only, reads still succeed and every write throws
    // ERegistryException. Write permission is restored afterwards.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner));
    TAppTextStrings texts;
    EXPECT_EQ(texts.GetText(1), "Exit");
    EXPECT_THROW(texts.PutText("TEXTSTRING(2)", "Cancel"), ERegistryException);
    EXPECT_THROW(texts.CommitVersion("3"), ERegistryException);
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST(ServerParameters, SetParamStoresUnderTheNameAndGetParamReadsPARAM_n)
{
    TestEnv env;
    // SetParam stores each value under exactly the name given, and GetParam(n) reads PARAM_n,
    // giving an empty string when that name is absent.
    TRegistryTermApp app("Counter", "stakora", HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
    EXPECT_EQ(app.GetParam(1), ""); // never logged on: receipts fall back to text 251
    const struct
    {
        const char *name;
        const char *value;
    } params[] = {{"PARAM_1", "Stakora Shop 12"}, {"PARAM_2", "x=y"}, {"PARAMETERS", "all"}};
    for (const auto &p : params)
        app.SetParam(p.name, p.value);
    EXPECT_EQ(app.GetParam(1), "Stakora Shop 12");
    EXPECT_EQ(app.GetParam(2), "x=y");
    EXPECT_EQ(app.GetParam(3), "");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(app.ParametersKey()));
    EXPECT_EQ(reg.ReadString("PARAMETERS"), "all");
    // Only the three names set exist, so SetParam adds no other values to the key.
    EXPECT_EQ(reg.GetValueNames().size(), 3);
}
