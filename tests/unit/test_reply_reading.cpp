/*
 * Checks how TBaseStringList reads a server reply made of NAME=value lines, with either CRLF or LF
 * line endings. GetVar builds the name from a base and up to two indexes, matches it
 * case-insensitively and raises when the value is missing or empty. GetIntVar and GetFloatVar
 * convert the value, and GetIntVar raises EConvertError on text that is not an integer.
 * ParseDecimal reads a leading decimal number on the C locale and on a comma locale, never
 * returning a non-finite value. replyOf wraps text in a list, and LocaleGuard sets a locale for
 * one test.
 */
#include "config/BaseStringList.h"
#include "platform/Exceptions.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>

namespace {

TBaseStringList replyOf(const char *text)
{
    TBaseStringList list;
    list.SetText(QString::fromUtf8(text));
    return list;
}

// Resets the default locale when a test ends, whatever it set.
struct LocaleGuard
{
    explicit LocaleGuard(const QLocale &loc) { QLocale::setDefault(loc); }
    // The guard always resets to the C locale rather than to the previous default, so later tests
    // start from C.
    ~LocaleGuard() { QLocale::setDefault(QLocale::c()); }
};

} // namespace

struct VarCase
{
    const char *name;
    int i, j;
    const char *expected;
};

TEST(GetVar, ReadsPlainAndIndexedNames)
{
    const TBaseStringList reply = replyOf("ITEM_COUNT=4\r\nODDS=plain\r\nODDS_3=three\r\n"
                                          "ODDS_3_2=three-two\r\nODDS_-1=negative\r\n");
    // i=3 reads ODDS_3, i=3 with j=2 reads ODDS_3_2, and i=0 reads the plain name even when j=2. A
    // negative index is kept in the name (ODDS_-1), and a lower-case base still matches.
    const VarCase cases[] = {
        {"ODDS", 3, 0, "three"}, {"ODDS", 3, 2, "three-two"}, {"ITEM_COUNT", 0, 0, "4"},
        {"ODDS", 0, 2, "plain"}, {"ODDS", -1, 0, "negative"}, {"odds", 3, 2, "three-two"},
    };
    for (const VarCase &c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 %2 %3").arg(QLatin1String(c.name)).arg(c.i).arg(c.j).toStdString());
        EXPECT_EQ(reply.GetVar(c.name, c.i, c.j), QString::fromUtf8(c.expected));
    }
}

TEST(GetVar, ValueNamesIgnoreCase)
{
    const TBaseStringList reply = replyOf("odds_3=2.5\nOdds_3=second\n");
    EXPECT_EQ(reply.GetVar("ODDS", 3), "2.5"); // the first matching line wins
    EXPECT_DOUBLE_EQ(reply.GetFloatVar("ODDS", 3), 2.5);
    // Case folding also covers non-ASCII letters, so "äquote" finds ÄQUOTE_1.
    const TBaseStringList accented = replyOf("ÄQUOTE_1=x\n");
    EXPECT_EQ(accented.GetVar("äquote", 1), "x");
}

TEST(GetVar, MissingOrEmptyValueRaisesWithTheValueName)
{
    // An absent value and an empty value raise the same way, and the message carries the full
    // indexed name.
    for (const char *text : {"ODDS_2=1\r\n", "ODDS_3=\r\nODDS_2=1\r\n"}) {
        const TBaseStringList reply = replyOf(text);
        try {
            reply.GetVar("ODDS", 3);
            ADD_FAILURE() << "no exception for " << text;
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), "Error reading variable ODDS_3");
        }
        EXPECT_THROW(reply.GetIntVar("ODDS", 3), Exception);
        EXPECT_THROW(reply.GetFloatVar("ODDS", 3), Exception);
    }
}

TEST(GetIntVar, ConvertsOrRaisesConvertError)
{
    // Spaces around " -7 " are trimmed. "4x" raises EConvertError with the text quoted in the
    // message, and "2.5" is not accepted as an integer either.
    const TBaseStringList reply = replyOf("N_1=42\nN_2= -7 \nN_3=4x\nN_4=2.5\n");
    EXPECT_EQ(reply.GetIntVar("N", 1), 42);
    EXPECT_EQ(reply.GetIntVar("N", 2), -7);
    try {
        reply.GetIntVar("N", 3);
        ADD_FAILURE() << "no conversion error";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), "'4x' is not a valid integer value");
    }
    EXPECT_THROW(reply.GetIntVar("N", 4), EConvertError);
}

struct DecimalCase
{
    const char *text;
    double onC;
    double onComma;
};

// Lets gtest print a failing case as its quoted text instead of raw bytes.
inline std::ostream &operator<<(std::ostream &os, const DecimalCase &c)
{
    return os << '"' << c.text << '"';
}

class ParseDecimalTest : public ::testing::TestWithParam<DecimalCase>
{
};

TEST_P(ParseDecimalTest, OnTheCLocale)
{
    LocaleGuard guard(QLocale::c());
    EXPECT_DOUBLE_EQ(ParseDecimal(QString::fromUtf8(GetParam().text)), GetParam().onC);
}

TEST_P(ParseDecimalTest, OnACommaLocale)
{
    LocaleGuard guard(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_DOUBLE_EQ(ParseDecimal(QString::fromUtf8(GetParam().text)), GetParam().onComma);
}

// On the C locale only the digits before a comma count ("1,75" gives 1), while the comma locale
// accepts both separators. Trailing text is ignored ("12abc" gives 12). Empty text, a lone point,
// nan, inf and overflow ("1.5e999") give 0, and an exponent is read ("2e3" gives 2000).
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseDecimalTest,
    ::testing::Values(DecimalCase {"1.75", 1.75, 1.75}, // comma locale: through the point fallback
                      DecimalCase {"1,75", 1.0, 1.75}, // C locale: the leading digits
                      DecimalCase {"12abc", 12.0, 12.0}, DecimalCase {".5", 0.5, 0.5},
                      DecimalCase {"1.5.3", 1.5, 1.5}, DecimalCase {"abc", 0.0, 0.0},
                      DecimalCase {"", 0.0, 0.0},
                      DecimalCase {"1.500", 1.5, 1.5}, // never fifteen hundred
                      DecimalCase {"1,500", 1.0, 1.5}, DecimalCase {"-12.50", -12.5, -12.5},
                      DecimalCase {" 3.25 ", 3.25, 3.25}, DecimalCase {"-1,5", -1.0, -1.5},
                      DecimalCase {".", 0.0, 0.0}, DecimalCase {"nan", 0.0, 0.0},
                      DecimalCase {"inf", 0.0, 0.0}, DecimalCase {"1.5e999", 0.0, 0.0},
                      DecimalCase {"2e3", 2000.0, 2000.0}));

TEST(ParseDecimal, NeverReturnsANonFiniteValue)
{
    LocaleGuard guard(QLocale::c());
    // Four hundred nines exceed the range of a double, and so does 1e400. Each of these texts must
    // still give a finite result.
    const QString huge = QString(400, QLatin1Char('9'));
    for (const QString &t : {huge, huge + QStringLiteral("x"), huge + QStringLiteral(".5"),
                             QStringLiteral("-inf"), QStringLiteral("1e400")}) {
        SCOPED_TRACE(t.left(20).toStdString());
        EXPECT_TRUE(std::isfinite(ParseDecimal(t)));
    }
}
