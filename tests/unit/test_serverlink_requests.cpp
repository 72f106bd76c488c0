// How the server link builds its requests, and its small text helpers; nothing is sent.

#include "TestEnv.h"
#include "cipher/CipherKeyTables.h"
#include "cipher/WebSafeProcs.h"
#include "platform/Exceptions.h"
#include "serverlink/GetWebData.h"
#include "serverlink/HttpCoding.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The env member is declared first, so the test environment exists before the link is built with
// no parent and the data key table.
class Requests : public ::testing::Test
{
protected:
    TestEnv env;
    TF_GetWebData link {nullptr, CipherDataKeyTable};
};

} // namespace

TEST_F(Requests, WindowAndComponents)
{
    EXPECT_EQ(link.windowTitle(), QStringLiteral("Transmitting data to/from the Server"));
    EXPECT_EQ(link.size(), QSize(336, 99));
    auto *bar = link.findChild<QProgressBar *>(QStringLiteral("ProgBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum(), 1);
    EXPECT_EQ(bar->maximum(), 10);
    auto *timer = link.findChild<QTimer *>(QStringLiteral("Timer1"));
    ASSERT_NE(timer, nullptr);
    // The 10 ms timer stays idle until an exchange starts.
    EXPECT_EQ(timer->interval(), 10);
    EXPECT_FALSE(timer->isActive());
    auto *button = link.findChild<QPushButton *>(QStringLiteral("Button1"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Close"));
    EXPECT_FALSE(button->isHidden()) << "the operator's way out of an exchange";
    ASSERT_NE(link.findChild<QPlainTextEdit *>(QStringLiteral("Memo1")), nullptr);
    // The starting values: status 65535, session "0", client key "0" and token 99999999.
    EXPECT_EQ(link.StatusCode, 65535);
    EXPECT_EQ(link.SessionNumber, QStringLiteral("0"));
    EXPECT_EQ(link.ClientKey, QStringLiteral("0"));
    EXPECT_EQ(link.SequenceToken, QStringLiteral("99999999"));
}

struct UrlCase
{
    const char *name;
    int op; // 0 URL, 1 Get, 2 Query, 3 Post, 4 SecurePost
    // The extra data passed to the setter.
    const char *data;
    bool sequenced;
    // SessionNumber and ClientKey, from which the DATA1 cookie is built.
    const char *session;
    const char *clientKey;
    const char *expected; // %T: the token
    // The expected Method value: 0 for the URL, Get and Query forms, 3 for the two posts.
    short method;
};

class RequestUrls : public Requests, public ::testing::WithParamInterface<UrlCase>
{
};

TEST_P(RequestUrls, Built)
{
    const UrlCase &c = GetParam();
    link.SessionNumber = QString::fromLatin1(c.session);
    link.ClientKey = QString::fromLatin1(c.clientKey);
    link.SequenceToken = QStringLiteral("123456789");
    // Starts with the opposite of the case's flag, so a setter that takes the flag visibly changes
    // it.
    link.Sequenced = !c.sequenced; // to see whether the operation sets it
    const bool before = link.Sequenced;
    // Done and the note are set beforehand, so the checks show that each setter clears them.
    link.Done = true;
    link.RedirectNote = QStringLiteral("old note");
    const QString url = QStringLiteral("http://h/p.asp");
    const QString data = QString::fromLatin1(c.data);
    switch (c.op) {
    case 0:
        link.SetURLRequest(url);
        break;
    case 1:
        link.SetGetRequest(url, data);
        break;
    case 2:
        link.SetQueryRequest(url, data, c.sequenced);
        break;
    case 3:
        link.SetPostRequest(url, data, c.sequenced);
        break;
    default:
        link.SetSecurePostRequest(url, data, c.sequenced);
        break;
    }
    EXPECT_EQ(link.RequestURL,
              QString::fromLatin1(c.expected).replace(QStringLiteral("%T"), "123456789"));
    EXPECT_EQ(link.Method, c.method);
    EXPECT_EQ(link.StatusCode, 65535);
    EXPECT_FALSE(link.Done);
    EXPECT_TRUE(link.RedirectNote.isEmpty());
    // The URL and Get forms take no sequenced flag.
    if (c.op <= 1) {
        EXPECT_EQ(link.Sequenced, before) << "URL and Get requests keep the last value";
    } else {
        EXPECT_EQ(link.Sequenced, c.sequenced);
    }
    // A plain post sends its data unchanged as the body.
    if (c.op == 3) {
        EXPECT_EQ(link.PostData, QByteArray(c.data));
    }
}

// Cookie examples: session 17 with key "123456789" gives SID000017123456789; 1234567 with an empty
// key gives SID1234567; 42 with key "9" gives SID0000429. Get adds no DATA2, and Post adds DATA2
// even when it is not sequenced.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestUrls,
    ::testing::Values(
        UrlCase {"Url", 0, "", false, "0", "0", "http://h/p.asp", 0},
        UrlCase {"GetFirst", 1, "", false, "0", "0", "http://h/p.asp?DATA1=SID0000000", 0},
        UrlCase {"GetData", 1, "A=1&B=2", true, "17", "123456789",
                 "http://h/p.asp?DATA1=SID000017123456789&A=1&B=2", 0},
        UrlCase {"QueryPlain", 2, "Regionid=1", false, "0", "0",
                 "http://h/p.asp?DATA1=SID0000000&Regionid=1", 0},
        UrlCase {"QuerySequenced", 2, "", true, "0", "0",
                 "http://h/p.asp?DATA1=SID0000000&DATA2=%T", 0},
        UrlCase {"QuerySequencedData", 2, "X=y z", true, "1234567", "",
                 "http://h/p.asp?DATA1=SID1234567&DATA2=%T&X=y z", 0},
        UrlCase {"Post", 3, "A=1", false, "42", "9", "http://h/p.asp?DATA1=SID0000429&DATA2=%T", 3},
        UrlCase {"SecurePost", 4, "AMOUNT=10.00", true, "42", "9",
                 "http://h/p.asp?DATA0=1&DATA2=%T&DATA1=SID0000429", 3}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Requests, SecurePostEnciphersDataAndKeepsPlainCopy)
{
    QString data;
    // 30 pairs of ten characters each, for 300 characters in all.
    for (int i = 0; i < 30; ++i)
        data += QStringLiteral("LEG_%1=ok&").arg(i, 2, 10, QLatin1Char('0'));
    ASSERT_GT(data.size(), 216); // three blocks
    link.SetSecurePostRequest(QStringLiteral("http://h/place.tlx"), data, true);
    EXPECT_TRUE(link.RequestURL.startsWith(QStringLiteral("http://h/place.tlx?DATA0=3&")));
    // The body is three whole 256-byte blocks, matching DATA0=3 in the URL.
    EXPECT_EQ(link.PostData.size(), 3 * 256);
    // The plain text stays in Memo1, while only the cipher text is sent.
    EXPECT_EQ(link.Memo1->toPlainText(), data);
    // A separate TWebSafeProcs built on the same key table must get the text back from 3 blocks.
    TWebSafeProcs other(CipherDataKeyTable);
    EXPECT_EQ(other.Decipher(link.PostData, 3), data.toUtf8());
}

TEST_F(Requests, LogonEnciphersCredentialsAndMakesKeys)
{
    // The '&' in the password is not escaped; it appears as-is in the enciphered body.
    link.SetLogonRequest(QStringLiteral("http://h/login.asp"), QStringLiteral("ann"),
                         QStringLiteral("p&ss"), QStringLiteral("45000.5"));
    EXPECT_TRUE(link.LogonMode);
    EXPECT_TRUE(link.Sequenced);
    EXPECT_EQ(link.Method, TF_GetWebData::MethodPost);
    // The logon URL carries only DATA0=1, with no cookie and no token.
    EXPECT_EQ(link.RequestURL, QStringLiteral("http://h/login.asp?DATA0=1"));
    EXPECT_EQ(link.ClientKey, link.SafeProcs->GetClientKey());
    EXPECT_EQ(link.ClientKey.size(), 9);
    TWebSafeProcs other(CipherDataKeyTable);
    EXPECT_EQ(QString::fromUtf8(other.Decipher(link.PostData, 1)),
              QStringLiteral("username=ann&password=p&ss&SEQ=45000.5&CKey=")
                  + link.SafeProcs->GetClientKey() + QStringLiteral("&SKey=")
                  + link.SafeProcs->GetServerKey());
    EXPECT_TRUE(link.Memo1->toPlainText().isEmpty()) << "the password is never kept in view";
}

// Surrounding blanks are trimmed; "1242" without a comma comes back whole, while "United Kingdom
// (44)" gives " (44)", not a bare code.
TEST(TelCodeFromItem, TakesCodeAfterComma)
{
    const struct
    {
        const char *item;
        const char *code;
    } cases[] = {
        {"Ireland ,353", "353"},
        {"Bahamas ,1242", "1242"},
        {"United States ,1", "1"},
        {"  Malta ,356  ", "356"},
        {"Germany ,49", "49"},
        {"Spain,34", "34"},
        {"1242", "1242"},
        {"", ""},
        {"United Kingdom (44)", " (44)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TF_GetWebData::TelCodeFromItem(QString::fromLatin1(c.item)),
                  QString::fromLatin1(c.code))
            << c.item;
}

// '+' becomes a space, and %XX decodes with either letter case; "100%", "%zz" and a cut-off "%4"
// stay as they are.
TEST(HttpCoding, DecodeTable)
{
    const struct
    {
        QByteArray in, out;
    } cases[] = {
        {"A%3DB", "A=B"}, {"a+b", "a b"},     {"%25%2B", "%+"}, {"%e9%FF", "\xe9\xff"},
        {"100%", "100%"}, {"%zz%4", "%zz%4"}, {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HTTPDecode(c.in), c.out) << c.in.constData();
}

TEST(HttpCoding, EncodeRoundTripsEveryByte)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    // Every byte from 0 to 255 is encoded and must decode back to the same bytes.
    const QByteArray encoded = HTTPEncode(all);
    for (const char c : encoded)
        EXPECT_TRUE(QByteArray("%+*@._-").contains(c) || QChar(c).isLetterOrNumber()) << int(c);
    EXPECT_EQ(HTTPDecode(encoded), all);
    // A space becomes '+' and '&' becomes %26.
    EXPECT_EQ(HTTPEncode("a b&c"), QByteArray("a+b%26c"));
}

TEST_F(Requests, NonNumericSessionNumberRaises)
{
    // Building the cookie reads SessionNumber as a number, so "abc" raises EConvertError.
    link.SessionNumber = QStringLiteral("abc");
    EXPECT_THROW(link.SetQueryRequest(QStringLiteral("http://h/x.asp"), QString(), false),
                 EConvertError);
}
