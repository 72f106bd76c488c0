/*
 * Checks TStringList: text splits on CR, LF or CRLF and is written back with CRLF; lookups by name
 * take the first matching line without regard to case, for non-ASCII letters too; and the name
 * index stays right after adds, value changes and deletes.
 */
#include "platform/StringList.h"

#include <gtest/gtest.h>

TEST(StringList, TextSplitsOnEveryLineBreakAndJoinsWithCrLf)
{
    TStringList list;
    // The final CRLF ends line D without adding an empty fifth line.
    list.SetText("A=1\r\nB=2\nC=3\rD\r\n");
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list[3], "D");
    EXPECT_EQ(list.Text(), "A=1\r\nB=2\r\nC=3\r\nD\r\n");
    list.SetText("");
    EXPECT_EQ(list.Count(), 0);
}

TEST(StringList, ValuesTakeTheFirstMatchWithoutRegardToCase)
{
    TStringList list;
    // A line without '=' has an empty value, and "Eq==b" splits at its first '=', giving the value
    // "=b".
    list.SetText("Odds_3=2.5\nODDS_3=9\nÄrger=x\nnovalue\n=empty name\nEq==b");
    struct Case
    {
        const char *name;
        const char *value;
    };
    const Case cases[] = {{"ODDS_3", "2.5"}, {"odds_3", "2.5"}, {"ärger", "x"}, {"ÄRGER", "x"},
                          {"novalue", ""},   {"", ""},          {"Eq", "=b"},   {"missing", ""}};
    for (const Case &c : cases)
        EXPECT_EQ(list.Values(QString::fromUtf8(c.name)), QString::fromUtf8(c.value)) << c.name;
    EXPECT_EQ(list.Names(3), "");
    EXPECT_EQ(list.IndexOfName("odds_3"), 0);
}

TEST(StringList, IndexFollowsAddsAndReplacedLines)
{
    TStringList list;
    list.SetText("A=1\nB=2");
    EXPECT_EQ(list.Values("a"), "1"); // builds the index
    list.Add("C=3");
    list.Add("a=ignored"); // a later duplicate never wins
    EXPECT_EQ(list.Values("c"), "3");
    EXPECT_EQ(list.Values("A"), "1");
    list.SetValue("b", "22");
    EXPECT_EQ(list.Values("B"), "22");
    EXPECT_EQ(list.Values("C"), "3");
    list.Delete(0);
    EXPECT_EQ(list.Values("A"), "ignored");
}
