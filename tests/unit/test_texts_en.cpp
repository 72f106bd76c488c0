// The English text table that the reference server hands to the terminal
// (assets/texts-en.txt): its file format, the numbers the terminal asks for, the numeric
// limits, the page addresses and the captions that have to fit on a button.

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <vector>

namespace {

// Result of one parse: the accepted texts by number, with their escapes still unexpanded, plus one
// message per rejected line, each prefixed with its 1-based line number.
struct ParsedTexts
{
    std::map<int, QString> texts;
    QStringList problems;
};

// Reads the table the way the server does and collects every line that would reach the
// terminal damaged: a missing TAB or number, numbers out of order, an empty text, a
// backslash that is not one of the escapes the terminal expands.
ParsedTexts ParseTextTable(const QByteArray &data)
{
    ParsedTexts result;
    QList<QByteArray> lines = data.split('\n');
    // Splitting on LF leaves one empty last element when the data ends in a newline. Only that
    // element is dropped, so a blank line inside the table is still checked and reported for its
    // missing TAB.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the newline that ends the last line
    int previous = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &raw = lines.at(i);
        const QString where = QStringLiteral("line %1: ").arg(i + 1);
        // Comment lines are tested on the raw bytes before any other check, so they may hold
        // anything, even bytes that are not UTF-8.
        if (raw.startsWith('#'))
            continue;
        const QString line = QString::fromUtf8(raw);
        // Invalid bytes decode to U+FFFD and do not re-encode to the same bytes, so either test
        // catches them. For example, "5\tOne\xff" fails here.
        if (line.toUtf8() != raw || line.contains(QChar::ReplacementCharacter)) {
            result.problems << where + QStringLiteral("not valid UTF-8");
            continue;
        }
        // Splitting on LF leaves the CR of a CRLF line end at the end of the text, where it would
        // reach the terminal.
        if (line.contains(QLatin1Char('\r'))) {
            result.problems << where + QStringLiteral("carriage return in the line");
            continue;
        }
        // Only the first TAB separates the number; any later TABs belong to the text.
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0) {
            result.problems << where + QStringLiteral("no TAB after the number");
            continue;
        }
        const QString number = line.left(tab);
        // Accepts 0, or one to nine digits without a leading zero. This rejects 07, +7, -7 and x1,
        // and the largest accepted value, 999999999, still fits in an int for toInt.
        static const QRegularExpression decimal(QStringLiteral("^(0|[1-9][0-9]{0,8})$"));
        if (!decimal.match(number).hasMatch()) {
            result.problems << where
                    + QStringLiteral("'%1' is not a plain decimal number").arg(number);
            continue;
        }
        const int n = number.toInt();
        // Numbers must rise strictly. A duplicate or descending line does not update previous, so
        // after 5 then 3, the next line is compared with 5 again.
        if (n == previous) {
            result.problems << where + QStringLiteral("number %1 appears twice").arg(n);
            continue;
        }
        if (n < previous) {
            result.problems << where
                    + QStringLiteral("number %1 after %2: not ascending").arg(n).arg(previous);
            continue;
        }
        // previous moves before the text is checked, so a line rejected only for its text still
        // sets the order for the numbers after it.
        previous = n;
        const QString text = line.mid(tab + 1);
        // A text of blanks only counts as empty, while trailing blanks on a real text are kept.
        if (text.trimmed().isEmpty()) {
            result.problems << where + QStringLiteral("text %1 is empty").arg(n);
            continue;
        }
        // After each backslash the scan resumes two characters on, so the character an escape
        // covers is never taken as the start of another. Only the first bad escape in a text is
        // reported, and the text is stored anyway.
        for (qsizetype p = text.indexOf(QLatin1Char('\\')); p >= 0;
             p = text.indexOf(QLatin1Char('\\'), p + 2)) {
            if (p + 1 >= text.size()) {
                result.problems << where
                        + QStringLiteral("text %1 ends in a lone backslash").arg(n);
                break;
            }
            const QChar c = text.at(p + 1);
            if (c != QLatin1Char('n') && c != QLatin1Char('r') && c != QLatin1Char('h')) {
                result.problems << where
                        + QStringLiteral("text %1 has the unknown escape \\%2").arg(n).arg(c);
                break;
            }
        }
        result.texts[n] = text;
    }
    return result;
}

const ParsedTexts &EnglishTable()
{
    static const ParsedTexts table = [] {
        // The file is parsed once, on first use, and every later call shares the result. If the
        // file cannot be opened, the result holds that single problem and no texts, so the table
        // tests fail with the file name.
        QFile file(QStringLiteral(STAKORA_SOURCE_DIR "/assets/texts-en.txt"));
        if (!file.open(QIODevice::ReadOnly)) {
            ParsedTexts missing;
            missing.problems << QStringLiteral("cannot open ") + file.fileName();
            return missing;
        }
        return ParseTextTable(file.readAll());
    }();
    return table;
}

QString Text(int n)
{
    const auto &texts = EnglishTable().texts;
    const auto it = texts.find(n);
    // A number the table lacks gives an empty string, so checks on a missing text fail on an empty
    // value instead of throwing.
    return it == texts.end() ? QString() : it->second;
}

// Every text number the terminal looks up: captions, labels, prompts, messages, limits
// and page addresses.
const std::vector<int> kNumbersInUse = {
    1,   2,   3,   4,   8,   11,  13,  16,  18,  21,  22,  23,  24,  25,  27,  37,  38,  40,  41,
    42,  45,  46,  47,  50,  52,  56,  63,  66,  69,  72,  73,  75,  79,  80,  81,  82,  85,  86,
    87,  90,  95,  96,  97,  102, 106, 107, 108, 116, 121, 123, 126, 129, 170, 173, 174, 175, 177,
    178, 179, 180, 181, 182, 183, 184, 187, 192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202,
    203, 204, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 224, 225, 226, 227,
    228, 229, 230, 231, 232, 234, 235, 237, 238, 239, 240, 242, 243, 244, 246, 247, 250, 251, 252,
    253, 254, 255, 256, 257, 258, 259, 260, 262, 263, 264, 265, 266, 267, 268, 269, 270, 271, 272,
    273, 274, 275, 277, 278, 279, 280, 281, 286, 288, 289, 290, 291, 292, 294, 296, 297, 298, 299,
    300, 301, 302, 303, 304, 305, 306, 307, 308, 311, 312, 316, 319, 320, 321, 325, 330, 332, 335,
    338, 340, 341, 342, 343, 344, 345, 348, 349, 350, 351, 356, 359, 360, 361, 362, 363,
};

// --- the format check itself, on small samples

struct BadSample
{
    // name labels the generated test, data is a whole table, and problem is a fragment that the
    // one reported message must contain.
    const char *name;
    QByteArray data;
    const char *problem;
};

// Prints only the name, keeping raw sample bytes, which may not be UTF-8, out of test names and
// failure output.
void PrintTo(const BadSample &s, std::ostream *os)
{
    *os << s.name;
}

class TextTableFormat : public ::testing::TestWithParam<BadSample>
{
};

TEST_P(TextTableFormat, RejectsDamagedLine)
{
    const ParsedTexts parsed = ParseTextTable(GetParam().data);
    // Exactly one problem is allowed, so a damaged line must not also disturb the lines that
    // follow it.
    ASSERT_EQ(parsed.problems.size(), 1) << parsed.problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(parsed.problems.first().contains(QLatin1String(GetParam().problem)))
        << parsed.problems.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Samples, TextTableFormat,
    ::testing::Values(BadSample {"NoTab", "1\tExit\n2 Cancel\n", "no TAB"},
                      BadSample {"BlankLine", "1\tExit\n\n2\tCancel\n", "no TAB"},
                      BadSample {"NotANumber", "x1\tExit\n", "not a plain decimal"},
                      BadSample {"LeadingZero", "07\tExit\n", "not a plain decimal"},
                      BadSample {"Duplicate", "5\tA\n5\tB\n", "appears twice"},
                      BadSample {"Descending", "5\tA\n3\tB\n", "not ascending"},
                      BadSample {"EmptyText", "5\tA\n6\t\n", "is empty"},
                      BadSample {"BlankText", "5\t   \n", "is empty"},
                      BadSample {"LoneBackslash", "5\tPath C:\\\n", "lone backslash"},
                      BadSample {"UnknownEscape", "5\tOne\\qTwo\n", "unknown escape"},
                      BadSample {"CarriageReturn", "5\tOne\r\n", "carriage return"},
                      BadSample {"BadUtf8", "5\tOne\xff\n", "UTF-8"}),
    [](const ::testing::TestParamInfo<BadSample> &info) { return std::string(info.param.name); });

TEST(TextTableFormat, KeepsEscapesTrailingBlanksAndSkipsComments)
{
    // Comments are skipped, escapes are kept exactly as written, and text 24 keeps its trailing
    // blank.
    const ParsedTexts parsed
        = ParseTextTable("# heading\n1\tFirst\\nSecond\\h\n# note\n24\tStake \n");
    ASSERT_TRUE(parsed.problems.isEmpty()) << parsed.problems.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(parsed.texts.size(), 2u);
    EXPECT_EQ(parsed.texts.at(1), QStringLiteral("First\\nSecond\\h"));
    EXPECT_EQ(parsed.texts.at(24), QStringLiteral("Stake "));
}

// --- the English table

TEST(EnglishTexts, FileIsWellFormed)
{
    const ParsedTexts &table = EnglishTable();
    // This also fails when the file could not be opened, because that is recorded as a problem.
    EXPECT_TRUE(table.problems.isEmpty()) << table.problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(table.texts.empty());
}

TEST(EnglishTexts, HoldsEveryNumberTheTerminalUses)
{
    QStringList missing;
    for (int n : kNumbersInUse)
        if (!EnglishTable().texts.count(n))
            missing << QString::number(n);
    EXPECT_TRUE(missing.isEmpty())
        << "missing: " << missing.join(QStringLiteral(", ")).toStdString();
}

// The reverse of the previous check; together they make the table's numbers exactly the set in
// kNumbersInUse.
TEST(EnglishTexts, HoldsNoNumberTheTerminalNeverAsksFor)
{
    QStringList extra;
    for (const auto &[n, text] : EnglishTable().texts)
        if (std::find(kNumbersInUse.begin(), kNumbersInUse.end(), n) == kNumbersInUse.end())
            extra << QString::number(n);
    EXPECT_TRUE(extra.isEmpty()) << "not used: " << extra.join(QStringLiteral(", ")).toStdString();
}

struct LimitGroup
{
    const char *name;
    // Text numbers holding one bet type's maximum stake, minimum stake and a third limit, listed
    // per group because the numbering differs between groups.
    int maxStake, minStake, third;
};

void PrintTo(const LimitGroup &g, std::ostream *os)
{
    *os << g.name << " (" << g.maxStake << ", " << g.minStake << ", " << g.third << ")";
}

class StakeLimits : public ::testing::TestWithParam<LimitGroup>
{
};

// A limit is read with the locale-tolerant decimal reading; a plain number with a point
// reads the same everywhere.
bool ReadLimit(int n, double *value)
{
    static const QRegularExpression plain(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    const QString text = Text(n);
    if (!plain.match(text).hasMatch())
        return false;
    *value = text.toDouble();
    return true;
}

TEST_P(StakeLimits, ArePositiveNumbersWithMaximumNotBelowMinimum)
{
    const LimitGroup &g = GetParam();
    double maxStake = 0, minStake = 0, third = 0;
    // Each ASSERT stops at the first unreadable limit and prints its number and text. For readable
    // ones, all three must be positive and the maximum at least the minimum, so 100 and 100 pass
    // while 50 and 100 fail.
    ASSERT_TRUE(ReadLimit(g.maxStake, &maxStake))
        << g.maxStake << ": " << Text(g.maxStake).toStdString();
    ASSERT_TRUE(ReadLimit(g.minStake, &minStake))
        << g.minStake << ": " << Text(g.minStake).toStdString();
    ASSERT_TRUE(ReadLimit(g.third, &third)) << g.third << ": " << Text(g.third).toStdString();
    EXPECT_GT(maxStake, 0.0);
    EXPECT_GT(minStake, 0.0);
    EXPECT_GT(third, 0.0);
    EXPECT_GE(maxStake, minStake);
}

INSTANTIATE_TEST_SUITE_P(BetTypeGroups, StakeLimits,
                         ::testing::Values(LimitGroup {"MatchBets", 192, 193, 194},
                                           LimitGroup {"WinnerBets", 199, 198, 197},
                                           LimitGroup {"CorrectScore", 200, 203, 195},
                                           LimitGroup {"HalfTimeFullTime", 201, 202, 196}),
                         [](const ::testing::TestParamInfo<LimitGroup> &info) {
                             return std::string(info.param.name);
                         });

TEST(EnglishTexts, IdleTimeIsAWholeNumberOfSeconds)
{
    // read with the integer conversion, which refuses a decimal mark
    static const QRegularExpression whole(QStringLiteral("^[1-9][0-9]*$"));
    // Text 204 must be digits without a leading zero, so 30 passes while 0, 030 and 30.0 fail.
    EXPECT_TRUE(whole.match(Text(204)).hasMatch()) << Text(204).toStdString();
}

TEST(EnglishTexts, PageAddressesAreServerPages)
{
    // Only {BASE} directly followed by a single name of letters, digits, underscore, dot or hyphen
    // passes. {BASE}start.html passes, while {BASE}pages/start.html and any query string fail.
    static const QRegularExpression page(QStringLiteral("^\\{BASE\\}[A-Za-z0-9_.-]+$"));
    for (int n : {268, 290, 291, 325})
        EXPECT_TRUE(page.match(Text(n)).hasMatch()) << n << ": " << Text(n).toStdString();
}

TEST(EnglishTexts, ButtonCaptionsFitOnATouchButton)
{
    // touch buttons are 125 x 35 pixels with a bold caption on one line
    for (int n : {1,   3,   4,   8,   11,  45,  52,  72,  73,  126, 170, 230, 240,
                  255, 262, 263, 271, 273, 274, 279, 280, 288, 294, 308, 321}) {
        const QString caption = Text(n);
        EXPECT_FALSE(caption.isEmpty()) << n;
        // size() counts UTF-16 units, so 14 is a character limit, not a pixel measure. A backslash
        // is refused because an escape would expand into a line break or a TAB in the caption.
        EXPECT_LE(caption.size(), 14) << n << ": " << caption.toStdString();
        EXPECT_FALSE(caption.contains(QLatin1Char('\\'))) << n << ": " << caption.toStdString();
    }
}

TEST(EnglishTexts, TextsFollowedDirectlyByAValueEndInABlank)
{
    // the terminal writes the value straight after these, e.g. "Stake " + "(EUR)"
    for (int n : {24, 116, 226, 227, 257, 289})
        EXPECT_TRUE(Text(n).endsWith(QLatin1Char(' ')))
            << n << ": '" << Text(n).toStdString() << "'";
}

TEST(EnglishTexts, WindowCaptionLeavesTheVersionToTheTerminal)
{
    const QString caption = Text(50);
    EXPECT_FALSE(caption.isEmpty());
    // The caption must not carry its own " V " marker, because the terminal adds the version
    // itself; a missing text fails the first check.
    EXPECT_FALSE(caption.contains(QStringLiteral(" V "))) << caption.toStdString();
}

} // namespace
