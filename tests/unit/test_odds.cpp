/*
 * Checks FormatOdds, which takes the odds text for the chosen notation out of a server reply, and
 * TOdds, which keeps a decimal value, its shown text and its notation type together. Reply wraps
 * key=value text in a TBaseStringList, and LocaleGuard sets a default locale for one test and then
 * restores the one before it. Type 1 reprints the decimal odds with two decimals, types 2 and 3
 * return the UK and US text as sent, and any other type returns the decimal text as sent. A
 * missing or empty key of the chosen notation raises an Exception that names the key.
 */
#include "betting/Odds.h"
#include "config/BaseStringList.h"
#include "platform/Exceptions.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

TBaseStringList Reply(const QString &text)
{
    TBaseStringList list;
    list.SetText(text);
    return list;
}

// Puts the default locale back when a test that changed it ends.
struct LocaleGuard
{
    // The default member initializer of saved runs before this constructor body, so saved holds
    // the locale that was the default before the change.
    explicit LocaleGuard(const QLocale &locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(saved); }
    QLocale saved = QLocale();
};

// i and j pick the key: i=1, j=1 reads the _1_1 keys, and i=4, j=0 reads the _4 keys, which have
// no second index.
struct FormatCase
{
    const char *name;
    const char *reply;
    int i, j, type;
    const char *expected;
};

class FormatOddsTest : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(FormatOddsTest, ShowsTheChosenNotation)
{
    const FormatCase &c = GetParam();
    const TBaseStringList list = Reply(QString::fromUtf8(c.reply));
    // When the notation is type 2 or 3, only the key for that notation is read. The
    // OnlyChosenKeyNeeded case has no ODDS key at all.
    EXPECT_EQ(FormatOdds(list, c.i, c.j, c.type), QString::fromUtf8(c.expected));
}

const char *const kAllNotations = "ODDS_1_1=2.5\nODDSUK_1_1=3/2\nODDSUS_1_1=+150\n"
                                  "ODDS_4=1.333\nODDSUK_4=1/3\nODDSUS_4=-300\n";

INSTANTIATE_TEST_SUITE_P(
    Notations, FormatOddsTest,
    ::testing::Values(FormatCase {"DecimalReprinted", kAllNotations, 1, 1, 1, "2.50"},
                      FormatCase {"DecimalRounded", kAllNotations, 4, 0, 1, "1.33"},
                      FormatCase {"UkAsSent", kAllNotations, 1, 1, 2, "3/2"},
                      FormatCase {"UsAsSent", kAllNotations, 4, 0, 3, "-300"},
                      FormatCase {"OtherTypeDecimalAsSent", kAllNotations, 1, 1, 0, "2.5"},
                      FormatCase {"OtherTypeNine", kAllNotations, 4, 0, 9, "1.333"},
                      FormatCase {"OnlyChosenKeyNeeded", "ODDSUK_2_3=5/2", 2, 3, 2, "5/2"}),
    [](const auto &info) { return std::string(info.param.name); });

// Under a German locale the reply's "2,5" is still read, and the result is printed with a point as
// "2.50".
TEST(FormatOdds, DecimalOddsWithACommaOnACommaLocaleShowAPoint)
{
    LocaleGuard guard(QLocale(QLocale::German, QLocale::Germany));
    const TBaseStringList list = Reply(QStringLiteral("ODDS_1_2=2,5"));
    EXPECT_EQ(FormatOdds(list, 1, 2, 1), QStringLiteral("2.50"));
}

struct MissingCase
{
    int type;
    const char *reply;
    const char *message;
};

TEST(FormatOdds, MissingKeyOfTheChosenNotationRaises)
{
    // Type 5 reads the decimal key, and an empty value counts as missing, the same as an absent
    // key.
    const MissingCase cases[] = {
        {2, "ODDS_1_2=2.5\nODDSUS_1_2=+150", "Error reading variable ODDSUK_1_2"},
        {3, "ODDS_1_2=2.5\nODDSUK_1_2=3/2", "Error reading variable ODDSUS_1_2"},
        {1, "ODDSUK_1_2=3/2", "Error reading variable ODDS_1_2"},
        {5, "ODDS_1_2=", "Error reading variable ODDS_1_2"},
    };
    for (const MissingCase &c : cases) {
        SCOPED_TRACE(c.type);
        const TBaseStringList list = Reply(QString::fromUtf8(c.reply));
        try {
            FormatOdds(list, 1, 2, c.type);
            ADD_FAILURE() << "no exception";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(TOdds, NewOddsAreUnsetDecimal)
{
    // A default TOdds has type 1, value 0 and empty text, and a type passed to the constructor
    // changes only the type.
    const TOdds plain;
    EXPECT_EQ(plain.Type, 1u);
    EXPECT_EQ(plain.Value, 0.0);
    EXPECT_TRUE(plain.Text.isEmpty());
    const TOdds uk(2);
    EXPECT_EQ(uk.Type, 2u);
    EXPECT_EQ(uk.Value, 0.0);
    EXPECT_TRUE(uk.Text.isEmpty());
}

TEST(TOdds, SettersKeepValueTextAndTypeTogether)
{
    LocaleGuard guard(QLocale(QLocale::German, QLocale::Germany));
    // SetDecimal returns the value it stores and switches the type to 1, whatever the type was
    // before. The text uses a point even on a comma locale.
    TOdds odds(3);
    EXPECT_EQ(odds.SetDecimal(1.5), 1.5);
    EXPECT_EQ(odds.Type, 1u);
    EXPECT_EQ(odds.Text, QStringLiteral("1.50"));

    // SetFromText accepts a comma as the decimal separator and also sets the type to 1.
    odds.SetFromText(QStringLiteral("3,25"));
    EXPECT_EQ(odds.Type, 1u);
    EXPECT_DOUBLE_EQ(odds.Value, 3.25);
    EXPECT_EQ(odds.Text, QStringLiteral("3.25"));

    // UK text shown, the arithmetic still on the decimal odds
    odds.SetRaw(QStringLiteral("3.5"), QStringLiteral("5/2"), 2);
    EXPECT_EQ(odds.Type, 2u);
    EXPECT_DOUBLE_EQ(odds.Value, 3.5);
    EXPECT_EQ(odds.Text, QStringLiteral("5/2"));

    odds.Set(4.0, QStringLiteral("+300"), 3);
    const TOdds copy = odds;
    EXPECT_EQ(copy.Type, 3u);
    EXPECT_EQ(copy.Value, 4.0);
    EXPECT_EQ(copy.Text, QStringLiteral("+300"));

    // Reset brings the object back to the default-constructed state, which the == comparison with
    // TOdds() confirms.
    odds.Reset();
    EXPECT_EQ(odds, TOdds());
}

} // namespace
