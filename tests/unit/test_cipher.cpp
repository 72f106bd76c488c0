/*
 * Tests the web-safe block cipher at two levels. TWebSafeProcs splits a text into pieces of up to
 * 108 bytes and returns one 256-byte block per piece, adding to a running block count.
 * TCipherEngine works on a 112-byte data block made of a segment header, the plain bytes, an end
 * marker and fillers; DataBlock builds such blocks by hand to exercise literal and run segments.
 * Bad input must raise ECipherError with the failing step's message, which CipherMessage rebuilds.
 * Further tests cover the nine-digit keys, the digit swap-and-XOR behind session tokens, and
 * vectors read from data files.
 */
#include "cipher/CipherEngine.h"
#include "cipher/WebSafeProcs.h"

#include <QFile>
#include <QString>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace {

// Rebuilds the full ECipherError text from the step, a fixed source note and the number each case
// supplies, so a case compares whole messages.
QString CipherMessage(const char *step, int line)
{
    return QString::fromLatin1(step) + "\nSrc: General Modules/Encryption,\n line "
        + QString::number(line);
}

// Bytes 0..255 over and over, so every escaped range (0x00..0x21, 0x80..0xFF) occurs.
QByteArray BinaryText(int length)
{
    QByteArray text(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        text[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return text;
}

QByteArray PrintableText(int length)
{
    // Repeats a form-style line, CR LF included, up to the requested length.
    const QByteArray alphabet = "username=clerk&password=s3cret&SEQ=42&STAKE=10.00\r\n";
    QByteArray text;
    for (int i = 0; i < length; ++i)
        text += alphabet[i % alphabet.size()];
    return text;
}

void ExpectWebSafe(const QByteArray &cipher)
{
    // Every cipher text is made of whole 256-byte blocks. Each byte must be at least 34, and in
    // each block the bytes at offsets 0 to 15 and 128 to 143 must have bit 64 set.
    ASSERT_EQ(cipher.size() % 256, 0);
    for (qsizetype i = 0; i < cipher.size(); ++i) {
        const auto c = static_cast<unsigned char>(cipher[i]);
        ASSERT_GE(c, 34) << "byte " << i;
        const qsizetype inBlock = i % 256;
        const bool flag = inBlock < 16 || (inBlock >= 128 && inBlock < 144);
        if (flag) {
            ASSERT_TRUE(c & 64) << "flag byte " << i;
        }
    }
}

// A data block: the given segment bytes, then fillers that never read as a segment
// header because the last segment ends the unpacking before them.
struct DataBlock
{
    unsigned char bytes[112];
    DataBlock()
    {
        // Fillers lie between 1 and 254, so a block built here starts out with neither 0 nor 255
        // in it.
        for (int i = 0; i < 112; ++i)
            bytes[i] = static_cast<unsigned char>(1 + (i * 37) % 254);
    }
    int Header(int at, int length, unsigned char runByte, unsigned char key)
    {
        // A header is four bytes: the length and the run byte each XORed with the key, then the
        // key twice. The return value is where the segment's data starts.
        bytes[at] = static_cast<unsigned char>(length ^ key);
        bytes[at + 1] = static_cast<unsigned char>(runByte ^ key);
        bytes[at + 2] = key;
        bytes[at + 3] = key;
        return at + 4;
    }
    int Literal(int at, const QByteArray &text, unsigned char key)
    {
        // A literal is a header with run byte 0 followed by the text itself.
        at = Header(at, static_cast<int>(text.size()), 0, key);
        std::memcpy(bytes + at, text.constData(), static_cast<size_t>(text.size()));
        return at + static_cast<int>(text.size());
    }
    int Run(int at, int lengthByte, char value, unsigned char key)
    {
        // The length byte is passed through as given; 130, for example, stands for a run of two
        // copies, as the cases below use.
        return Header(at, lengthByte, static_cast<unsigned char>(value), key);
    }
    // A zero-length header with its own key ends the unpacking, so the fillers after it are never
    // read as segments.
    int End(int at) { return Header(at, 0, 0, 77); }
};

} // namespace

// ---- whole texts: sizes, web-safe bytes, round trips ----

struct TextCase
{
    int length;
    bool binary;
};

class CipherText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(CipherText, BlocksAreWebSafeAndDecipherToTheText)
{
    const TextCase c = GetParam();
    const QByteArray text = c.binary ? BinaryText(c.length) : PrintableText(c.length);
    // Block count is the length over 108, rounded up: 108 gives 1, 109 gives 2, and 0 gives 0.
    const int blocks = (c.length + 107) / 108;
    TWebSafeProcs procs;
    int count = 0;
    const QByteArray cipher = procs.Encipher(text, count);
    EXPECT_EQ(count, blocks);
    EXPECT_EQ(cipher.size(), blocks * 256);
    ExpectWebSafe(cipher);
    EXPECT_EQ(procs.Decipher(cipher, count), text);
    // another engine with the same tables reads it too
    TWebSafeProcs other;
    EXPECT_EQ(other.Decipher(cipher, count), text);
}

// Lengths sit at the 103, 104 and 108-byte edges of one block and the 216 edge of two, for both
// printable and binary text.
INSTANTIATE_TEST_SUITE_P(Lengths, CipherText,
                         ::testing::Values(TextCase {0, false}, TextCase {1, false},
                                           TextCase {103, false}, TextCase {104, false},
                                           TextCase {108, false}, TextCase {109, false},
                                           TextCase {216, false}, TextCase {217, false},
                                           TextCase {1000, false}, TextCase {1, true},
                                           TextCase {34, true}, TextCase {103, true},
                                           TextCase {108, true}, TextCase {109, true},
                                           TextCase {256, true}, TextCase {1000, true}));

TEST(CipherText, CountAccumulatesOverCallsAndTrailingBytesAreIgnored)
{
    TWebSafeProcs procs;
    int count = 3;
    // Encipher adds its block count to count instead of resetting it, so 3 + 1 = 4, and an empty
    // text adds nothing.
    const QByteArray first = procs.Encipher("abc", count);
    EXPECT_EQ(count, 4);
    procs.Encipher(QByteArray(), count);
    EXPECT_EQ(count, 4);
    // Decipher reads only count blocks, so bytes after the first block are ignored.
    EXPECT_EQ(procs.Decipher(first + "\r\n", 1), "abc");
    EXPECT_EQ(procs.Decipher(QByteArray(), 0), QByteArray());
}

TEST(CipherText, SameTextGivesDifferentCipherTexts)
{
    TWebSafeProcs procs;
    int count = 0;
    // Two calls on the same text give different cipher texts; cipher bytes can only be compared
    // when the engine is seeded, as in SeededEngineRepeatsItsBlocks.
    EXPECT_NE(procs.Encipher("same", count), procs.Encipher("same", count));
}

// ---- the data block inside the engine ----

TEST(CipherEngine, DataBlockHasHeaderPlainBytesAndEndMarkerOnlyWhenThereIsRoom)
{
    for (int length : {0, 1, 50, 103, 104, 105, 107, 108}) {
        SCOPED_TRACE(length);
        TCipherEngine engine(CipherDataKeyTable);
        // A different seed for each length keeps the random bytes apart between rounds.
        engine.Seed(static_cast<quint32>(1000 + length));
        const QByteArray plain = BinaryText(length);
        const QByteArray block = engine.EncipherBlock(plain);
        ASSERT_EQ(block.size(), 256);
        ExpectWebSafe(block);
        ASSERT_EQ(engine.DecipherBlock(block), plain);
        EXPECT_EQ(engine.PlainLength, static_cast<quint32>(length));

        const unsigned char *d = engine.DataBlock;
        // The header's key byte is below 240 and is repeated at offsets 1 and 2, and byte 0 XOR
        // the key is the text length.
        EXPECT_LT(d[3], 240);
        EXPECT_EQ(d[1], d[3]);
        EXPECT_EQ(d[2], d[3]);
        EXPECT_EQ(d[0] ^ d[3], length);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(d + 4), length), plain);
        int p = 4 + length;
        // Texts of up to 103 bytes are followed by a marker of four equal bytes below 240. At 104,
        // the last four bytes must not all be equal. Longer texts leave fewer than four bytes, and
        // all of them are fillers.
        if (length <= 103) {
            EXPECT_LT(d[p], 240);
            EXPECT_EQ(d[p + 1], d[p]);
            EXPECT_EQ(d[p + 2], d[p]);
            EXPECT_EQ(d[p + 3], d[p]);
            p += 4;
        } else if (length == 104) {
            // the four bytes after the text are fillers, not a marker
            EXPECT_FALSE(d[108] == d[109] && d[109] == d[110] && d[110] == d[111]);
        }
        for (int i = p; i < 112; ++i)
            EXPECT_TRUE(d[i] >= 1 && d[i] <= 254) << "filler " << i;
        // The engine's random block must also stay within 1 to 254.
        for (int i = 0; i < 112; ++i)
            EXPECT_TRUE(engine.RandomBlock[i] >= 1 && engine.RandomBlock[i] <= 254);
    }
}

TEST(CipherEngine, SeededEngineRepeatsItsBlocks)
{
    TCipherEngine a(CipherDataKeyTable);
    TCipherEngine b(CipherDataKeyTable);
    a.Seed(7);
    b.Seed(7);
    // Engines seeded alike produce byte-identical blocks.
    EXPECT_EQ(a.EncipherBlock("payload"), b.EncipherBlock("payload"));
}

struct SegmentCase
{
    const char *name;
    std::function<void(DataBlock &)> build;
    QByteArray expected;
};

class CipherSegments : public ::testing::TestWithParam<SegmentCase>
{
};

TEST_P(CipherSegments, DataBlockUnpacksToItsSegments)
{
    const SegmentCase &c = GetParam();
    DataBlock data;
    c.build(data);
    TCipherEngine engine(CipherDataKeyTable);
    // EncipherDataBlock takes the hand-built 112 bytes as they are, so the segment layout reaches
    // the decipher step unchanged.
    const QByteArray block = engine.EncipherDataBlock(data.bytes);
    ExpectWebSafe(block);
    EXPECT_EQ(engine.DecipherBlock(block), c.expected);
}

// Length bytes 130, 200 and 236 give runs of 2, 72 and 108 copies, and 108 fills the plain buffer.
// A length byte of 128 gives zero copies, which ends the unpacking before the literal that
// follows. A 108-byte literal fills the block, so it needs no end marker.
INSTANTIATE_TEST_SUITE_P(
    Runs, CipherSegments,
    ::testing::Values(
        // a length of 109 or more is a run of (length AND 127) copies of one byte
        SegmentCase {"RunOfTwo", [](DataBlock &d) { d.End(d.Run(0, 130, 'x', 5)); },
                     QByteArray(2, 'x')},
        SegmentCase {"RunOfSeventyTwo", [](DataBlock &d) { d.End(d.Run(0, 200, '\0', 201)); },
                     QByteArray(72, '\0')},
        SegmentCase {"RunFillsThePlainBuffer", [](DataBlock &d) { d.End(d.Run(0, 236, 'z', 9)); },
                     QByteArray(108, 'z')},
        SegmentCase {"RunOfZeroEnds",
                     [](DataBlock &d) { d.Literal(d.Run(0, 128, 'q', 3), "no", 3); }, QByteArray()},
        SegmentCase {"RunThenLiteral",
                     [](DataBlock &d) { d.End(d.Literal(d.Run(0, 131, '-', 17), "hi", 99)); },
                     "---hi"},
        SegmentCase {"LiteralThenRun",
                     [](DataBlock &d) { d.End(d.Run(d.Literal(0, "ab", 1), 129, '!', 200)); },
                     "ab!"},
        SegmentCase {"LiteralOfWholeBlock",
                     [](DataBlock &d) { d.Literal(0, QByteArray(108, 'L'), 33); },
                     QByteArray(108, 'L')}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- refusals ----

struct MalformedCase
{
    const char *name;
    std::function<void()> act;
    const char *step;
    int line;
};

class CipherMalformed : public ::testing::TestWithParam<MalformedCase>
{
};

TEST_P(CipherMalformed, RaisesTheStepsMessage)
{
    const MalformedCase &c = GetParam();
    // Runs the action and requires an ECipherError whose whole message matches; returning without
    // a throw fails the case.
    try {
        c.act();
        FAIL() << "no ECipherError";
    } catch (const ECipherError &e) {
        EXPECT_EQ(e.Message(), CipherMessage(c.step, c.line));
    }
}

namespace {

QByteArray OneBlock()
{
    // One valid 256-byte block, which the cases cut short, extend, or decipher with a wrong count.
    TWebSafeProcs procs;
    int count = 0;
    return procs.Encipher("DATA=1", count);
}

QByteArray BlockOf(const std::function<void(DataBlock &)> &build)
{
    DataBlock data;
    build(data);
    TCipherEngine engine(CipherDataKeyTable);
    return engine.EncipherDataBlock(data.bytes);
}

void DecipherOne(const QByteArray &block)
{
    TWebSafeProcs procs;
    // Deciphers with a count of 1, so only the hand-built segments decide whether the block is
    // refused.
    procs.Decipher(block, 1);
}

// Table that both constructors refuse, as the last two cases check.
unsigned char BadTable[224] = {224};

} // namespace

// Any mismatch between the blocks and the count fails at the reverse-transmit step. Segments that
// reach past the data block or the 108-byte plain buffer fail during unpacking; for example, a
// length byte of 120 asks for a run of 120. Plain text over 108 bytes fails when enciphering, and
// bad tables fail in the constructor.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CipherMalformed,
    ::testing::Values(
        MalformedCase {
            "BlockTooShort",
            [] { TCipherEngine(CipherDataKeyTable).DecipherBlock(OneBlock().left(255)); },
            "Fatal ERROR: Reverse Transmit preparation ", 1119},
        MalformedCase {"BlockTooLong",
                       [] { TCipherEngine(CipherDataKeyTable).DecipherBlock(OneBlock() + "x"); },
                       "Fatal ERROR: Reverse Transmit preparation ", 1119},
        MalformedCase {"TextShorterThanCount",
                       [] { TWebSafeProcs().Decipher(OneBlock().left(255), 1); },
                       "Fatal ERROR: Reverse Transmit preparation ", 1119},
        MalformedCase {"CountTooLarge", [] { TWebSafeProcs().Decipher(OneBlock(), 2); },
                       "Fatal ERROR: Reverse Transmit preparation ", 1119},
        MalformedCase {"HugeCount", [] { TWebSafeProcs().Decipher(OneBlock(), 2147483647); },
                       "Fatal ERROR: Reverse Transmit preparation ", 1119},
        MalformedCase {"NegativeCount", [] { TWebSafeProcs().Decipher(OneBlock(), -1); },
                       "Fatal ERROR: Reverse Transmit preparation ", 1119},
        // second segment's length byte corrupted: 100 bytes from position 58
        MalformedCase {"LiteralPastTheBlock",
                       [] {
                           DecipherOne(BlockOf([](DataBlock &d) {
                               d.Header(d.Literal(0, QByteArray(50, 'a'), 4), 100, 0, 8);
                           }));
                       },
                       "Fatal ERROR: ", 912},
        MalformedCase {"RunPastThePlainBuffer",
                       [] {
                           DecipherOne(BlockOf([](DataBlock &d) {
                               // A run of 100 then a run of 9 makes 109 bytes, one more than the
                               // plain buffer holds.
                               d.End(d.Run(d.Run(0, 128 + 100, 'a', 1), 128 + 9, 'b', 2));
                           }));
                       },
                       "Fatal ERROR: ", 912},
        MalformedCase {
            "RunLongerThanThePlainBuffer",
            [] { DecipherOne(BlockOf([](DataBlock &d) { d.End(d.Run(0, 120, 'a', 1)); })); },
            "Fatal ERROR: ", 912},
        MalformedCase {"LiteralsPastThePlainBuffer",
                       [] {
                           DecipherOne(BlockOf([](DataBlock &d) {
                               // A run of 100 bytes plus a 20-byte literal needs 120 bytes of
                               // plain buffer.
                               d.Literal(d.Run(0, 128 + 100, 'a', 1), QByteArray(20, 'b'), 2);
                           }));
                       },
                       "Fatal ERROR: ", 912},
        MalformedCase {
            "PlainTooLong",
            [] { TCipherEngine(CipherDataKeyTable).EncipherBlock(QByteArray(109, 'x')); },
            "Fatal ERROR: ", 680},
        MalformedCase {"DataKeyOutOfRange", [] { TCipherEngine engine(BadTable); },
                       "Key Subscript overflow in ", 134},
        MalformedCase {"RandKeyOutOfRange",
                       [] { TCipherEngine engine(CipherDataKeyTable, BadTable); },
                       "RandKey Subscript overflow in ", 155}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CipherMalformed, CorruptedBlocksDecipherWithinBoundsOrRaise)
{
    // A fixed seed makes the 3000 corrupted inputs the same on every run.
    std::mt19937 random(12345);
    TWebSafeProcs procs;
    int count = 0;
    // 300 bytes make three blocks.
    const QByteArray good = procs.Encipher(PrintableText(300), count);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bad = good;
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int f = 0; f < flips; ++f)
            bad[static_cast<qsizetype>(random() % static_cast<unsigned>(bad.size()))]
                = static_cast<char>(random());
        try {
            // A corrupted text may decipher, but never to more than count times 108 bytes;
            // otherwise it must raise.
            EXPECT_LE(procs.Decipher(bad, count).size(), count * 108);
        } catch (const ECipherError &) {
            ++refused;
        }
    }
    // At least one round must be refused, so the check above cannot pass just because nothing was
    // ever detected.
    EXPECT_GT(refused, 0);
}

// ---- keys and tokens ----

TEST(CipherKeys, KeysAreNineDigitsInRangeAndStored)
{
    TWebSafeProcs procs;
    // There is no client key before the first MakeKeys call.
    EXPECT_TRUE(procs.GetClientKey().isEmpty());
    for (int i = 0; i < 2000; ++i) {
        QString client, server;
        procs.MakeKeys(client, server);
        for (const QString &key : {client, server}) {
            ASSERT_EQ(key.size(), 9) << key.toStdString();
            bool ok = false;
            const qulonglong value = key.toULongLong(&ok);
            ASSERT_TRUE(ok) << key.toStdString();
            // Keys are nine-digit numbers between 100000000 and 805306367. The keys MakeKeys
            // returns must also be the ones the object stores.
            ASSERT_GE(value, 100000000u);
            ASSERT_LE(value, 805306367u);
        }
        ASSERT_EQ(procs.GetClientKey(), client);
        ASSERT_EQ(procs.GetServerKey(), server);
    }
}

TEST(CipherKeys, DrawThatTruncatesToMinusOneIsDrawnAgain)
{
    // Find a generator whose first Gaussian draw truncates to -1.
    quint32 seed = 0;
    bool found = false;
    for (; seed < 5000000 && !found; ++seed) {
        std::mt19937 probe(seed);
        std::normal_distribution<double> gauss(46983.0, 46983.0);
        // Looks for a seed whose first normal draw, with this mean and spread, truncates to -1.
        found = std::trunc(gauss(probe)) == -1.0;
    }
    ASSERT_TRUE(found);
    // The loop's ++seed runs once more after the match, so seed - 1 is the seed that was found.
    // DrawKey must still return an in-range key, which shows that the -1 draw is drawn again.
    std::mt19937 generator(seed - 1);
    const quint32 key = TWebSafeProcs::DrawKey(generator);
    EXPECT_GE(key, 100000000u);
    EXPECT_LE(key, 805306367u);
}

TEST(CipherKeys, CvtIToAnsPadsToNineDigits)
{
    const struct
    {
        quint32 value;
        const char *text;
    } cases[] = {{0, "000000000"},
                 {42, "000000042"},
                 {123456789, "123456789"},
                 {805306367, "805306367"},
                 {4294967295u, "4294967295"}};
    // Values below nine digits are padded with zeros; a ten-digit value keeps all its digits.
    for (const auto &c : cases)
        EXPECT_EQ(TWebSafeProcs::CvtIToAns(c.value), c.text);
}

TEST(CipherKeys, EncodeDigitsSwapsAlongTheKeyDigitsAndXors)
{
    // key 000000012: digit 1 at i=7 swaps X[0],X[7]; digit 2 at i=8 swaps X[1],X[8]
    // 123456789 -> 823456719 -> 893456712, XOR 12 = 893456708
    EXPECT_EQ(TWebSafeProcs::EncodeDigits("12", "123456789"), "893456708");
    EXPECT_EQ(TWebSafeProcs::DecodeDigits("12", "893456708"), "123456789");
    // a key of zeros swaps nothing
    EXPECT_EQ(TWebSafeProcs::EncodeDigits("0", "4711"), "4711");
    // An empty key leaves the digits unchanged as well.
    EXPECT_EQ(TWebSafeProcs::DecodeDigits("", "4711"), "4711");
}

TEST(CipherKeys, DecodeDigitsUndoesEncodeDigits)
{
    // Keys include one over nine digits and one of a single digit, and values run from one to nine
    // digits, so the round trip is checked across all these lengths.
    const char *keys[] = {"100000000", "805306367", "123456789",  "999999999",
                          "111111111", "987654321", "4294967295", "5"};
    const char *values[] = {"0", "1", "42", "100000000", "123456789", "999999999", "500000005"};
    for (const char *k : keys) {
        for (const char *v : values) {
            const QString encoded = TWebSafeProcs::EncodeDigits(k, v);
            EXPECT_EQ(TWebSafeProcs::DecodeDigits(k, encoded), v) << k << " " << v;
        }
    }
}

TEST(CipherKeys, NextTokenChainsServerDecodeAndClientEncode)
{
    TWebSafeProcs terminal;
    QString client, server;
    terminal.MakeKeys(client, server);
    TWebSafeProcs session; // the server's copy of the session
    // SetKeys gives a second object the same key pair, so it must compute the same token the
    // terminal computes.
    session.SetKeys(client, server);
    for (const char *text : {"0", "17", "123456", "999999999"}) {
        const QString token = terminal.NextToken(text);
        EXPECT_EQ(token,
                  TWebSafeProcs::EncodeDigits(client, TWebSafeProcs::DecodeDigits(server, text)));
        EXPECT_EQ(session.NextToken(text), token);
        // the server can take the token apart with the client key
        EXPECT_EQ(TWebSafeProcs::DecodeDigits(client, token),
                  TWebSafeProcs::DecodeDigits(server, text));
    }
    TWebSafeProcs noKeys;
    // With no keys set, the token is the text unchanged.
    EXPECT_EQ(noKeys.NextToken("31415"), "31415");
}

// ---- against an independent reading of the cipher

// tests/tools/cipher_reference.py, written from the cipher's description alone and sharing
// no code with the engine, made these: Count, plain and cipher text in hex per line. They
// include blocks with run segments, which only a server writes.
static QList<QByteArrayList> ReferenceLines(const char *file)
{
    QFile f(QStringLiteral(STAKORA_SOURCE_DIR "/tests/unit/data/") + QLatin1String(file));
    // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // returning void. A missing file then yields no lines, and the callers' size checks fail.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
    QList<QByteArrayList> lines;
    // Each non-empty line is split on tabs into its fields.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.isEmpty())
            lines << line.split('\t');
    return lines;
}

TEST(CipherReference, DeciphersWhatTheReferenceEnciphered)
{
    const QList<QByteArrayList> vectors = ReferenceLines("cipher-vectors.txt");
    // At least 20 vectors are required, so an empty or cut-short file fails instead of passing
    // with nothing checked.
    ASSERT_GE(vectors.size(), 20);
    TWebSafeProcs procs;
    for (int i = 0; i < vectors.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(vectors[i].size(), 3);
        const int count = vectors[i][0].toInt();
        const QByteArray plain = QByteArray::fromHex(vectors[i][1]);
        const QByteArray cipher = QByteArray::fromHex(vectors[i][2]);
        EXPECT_EQ(procs.Decipher(cipher, count), plain);
        // and our own cipher text of the same plain text has the same shape
        if (!plain.isEmpty()) {
            int ownCount = 0;
            // Enciphering is random, but the block layout is not, so our own cipher text must
            // match the reference in size and block count.
            EXPECT_EQ(procs.Encipher(plain, ownCount).size(), cipher.size());
            EXPECT_EQ(ownCount, count);
        }
    }
}

TEST(CipherReference, RefusesWhatTheReferenceRefuses)
{
    const QList<QByteArrayList> rejects = ReferenceLines("cipher-rejects.txt");
    ASSERT_GE(rejects.size(), 5);
    TWebSafeProcs procs;
    for (const QByteArrayList &r : rejects) {
        // The third field labels the trace; value() returns an empty label when a line has only
        // two fields.
        SCOPED_TRACE(r.value(2).toStdString());
        ASSERT_GE(r.size(), 2);
        // Field 0 is the count and field 1 the cipher text in hex; each line must raise
        // ECipherError.
        EXPECT_THROW(procs.Decipher(QByteArray::fromHex(r[1]), r[0].toInt()), ECipherError);
    }
}
