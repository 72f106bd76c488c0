/*
 * Turns up to 108 plain bytes into one 256-byte block and back. Enciphering builds a 112-byte data
 * block (length header, plain bytes, end marker, random fill) and draws a fresh 112-byte random
 * block. It permutes the data block's nibbles by the data key table and XORs it with the random
 * block. Then it permutes the random block by the rand key table and XORs it with KeyTable. Both
 * blocks are escaped so every output byte is at least 34, and written out as flags then bytes,
 * random block first. Deciphering runs these steps backwards and unpacks the segments into
 * PlainBuffer.
 */
#include "cipher/CipherEngine.h"

#include <QString>
#include <chrono>
#include <cstring>
#include <numeric>
#include <utility>

namespace {

// Flag bit of each of the seven bytes a flag byte covers; bit 64 stays set in every
// flag byte so no flag byte is ever below 34.
constexpr unsigned char FlagBit[7] = {1, 2, 4, 8, 16, 32, 128};
// Bytes below this get their high bit set, so 10 becomes 138, and their flag bit tells Unescape to
// clear that bit again.
constexpr unsigned char EscapeBelow = 34;

// The swaps along a table, for i = 0..223 in turn, composed into one permutation:
// after the swaps nibble k holds the nibble that was at forward[k]; reverse undoes it.
void ComposeSwaps(const unsigned char *table, unsigned char *forward, unsigned char *reverse)
{
    // Applying the 224 swaps once to an index array gives a table that Permute can gather through
    // in a single pass.
    unsigned char at[224];
    std::iota(at, at + 224, 0);
    for (int i = 0; i < 224; ++i) {
        const int j = table[i];
        if (j != i)
            std::swap(at[i], at[j]);
    }
    for (int k = 0; k < 224; ++k) {
        forward[k] = at[k];
        // reverse is the inverse of forward, so Permute by reverse after Permute by forward
        // restores every nibble.
        reverse[at[k]] = static_cast<unsigned char>(k);
    }
}

// Nibble k is the low half of byte k/2 when k is even, the high half when odd.
void Permute(unsigned char *block, const unsigned char *perm)
{
    unsigned char nibble[224];
    for (int i = 0; i < 112; ++i) {
        nibble[2 * i] = block[i] & 0x0F;
        nibble[2 * i + 1] = block[i] >> 4;
    }
    for (int i = 0; i < 112; ++i)
        block[i] = static_cast<unsigned char>(nibble[perm[2 * i]] | (nibble[perm[2 * i + 1]] << 4));
}

void Xor(unsigned char *block, const unsigned char *pad)
{
    for (int i = 0; i < 112; ++i)
        block[i] ^= pad[i];
}

void Escape(const unsigned char *in, unsigned char *out, unsigned char *flags)
{
    for (int f = 0; f < 16; ++f) {
        // Starting from '@' keeps bit 64 set, so a flag byte is at least 64; the seven byte bits
        // are 1 to 32 and 128.
        unsigned char flag = '@';
        for (int b = 0; b < 7; ++b) {
            const unsigned char c = in[f * 7 + b];
            if (c < EscapeBelow) {
                out[f * 7 + b] = c | 0x80;
                flag |= FlagBit[b];
            } else {
                out[f * 7 + b] = c;
            }
        }
        flags[f] = flag;
    }
}

void Unescape(const unsigned char *in, const unsigned char *flags, unsigned char *out)
{
    for (int f = 0; f < 16; ++f) {
        for (int b = 0; b < 7; ++b) {
            const unsigned char c = in[f * 7 + b];
            out[f * 7 + b] = (flags[f] & FlagBit[b]) ? (c & 0x7F) : c;
        }
    }
}

std::mt19937 SeededGenerator()
{
    std::seed_seq seq {
        static_cast<unsigned>(std::random_device {}()),
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
    return std::mt19937(seq);
}

} // namespace

TCipherEngine::TCipherEngine(const unsigned char *dataKeyTable, const unsigned char *randKeyTable)
    : m_random(SeededGenerator())
{
    std::memset(RandomBlock, 0, sizeof RandomBlock);
    std::memset(DataBlock, 0, sizeof DataBlock);
    std::memset(RandomOut, 0, sizeof RandomOut);
    std::memset(DataOut, 0, sizeof DataOut);
    std::memset(PlainBuffer, 0, sizeof PlainBuffer);
    std::memset(RandomFlags, '@', sizeof RandomFlags);
    std::memset(DataFlags, '@', sizeof DataFlags);

    // A table entry outside the 224 nibbles would swap outside the block.
    if (!dataKeyTable)
        Fail("Key Subscript overflow in ", 134);
    for (int i = 0; i < TableSize; ++i) {
        if (dataKeyTable[i] >= TableSize)
            Fail("Key Subscript overflow in ", 134);
        KeyTable[i] = dataKeyTable[i];
    }
    if (!randKeyTable)
        Fail("RandKey Subscript overflow in ", 155);
    for (int i = 0; i < TableSize; ++i) {
        if (randKeyTable[i] >= TableSize)
            Fail("RandKey Subscript overflow in ", 155);
        RandKeyTable[i] = randKeyTable[i];
    }
    // The permutations are composed only after both tables pass the check, so every index in them
    // is below 224.
    ComposeSwaps(KeyTable, m_dataForward, m_dataReverse);
    ComposeSwaps(RandKeyTable, m_randForward, m_randReverse);
}

void TCipherEngine::Fail(const char *stepText, int line)
{
    throw ECipherError(QString::fromLatin1(stepText)
                       + QStringLiteral("\nSrc: General Modules/Encryption,\n line ")
                       + QString::number(line));
}

void TCipherEngine::Seed(quint32 seed)
{
    m_random.seed(seed);
}

void TCipherEngine::FillRandom(unsigned char *block, int from)
{
    // With the default RandomMin and RandomMax this draws 1 to 254 inclusive, so random bytes are
    // never 0 or 255.
    std::uniform_int_distribution<int> filler(RandomMin, RandomMax - 1);
    for (int i = from; i < BlockSize; ++i)
        block[i] = static_cast<unsigned char>(filler(m_random));
}

void TCipherEngine::BuildDataBlock()
{
    if (PlainLength > static_cast<quint32>(MaxPlain))
        Fail("Fatal ERROR: ", 680);
    // Header and end-marker values come from the engine's own generator; re-seeding
    // from the clock only made blocks of the same second share them.
    std::uniform_int_distribution<int> header(0, 239);
    const int r = header(m_random);
    // Byte 0 is the length XOR r and byte 3 is r, so unpacking recovers the length as byte 0 XOR
    // byte 3: length 5 with r = 3 stores 6 and 3, and 6 ^ 3 = 5.
    DataBlock[0] = static_cast<unsigned char>((PlainLength ^ static_cast<quint32>(r)) & 0xFF);
    DataBlock[1] = DataBlock[2] = DataBlock[3] = static_cast<unsigned char>(r);
    std::memcpy(DataBlock + 4, PlainBuffer, PlainLength);
    int p = 4 + static_cast<int>(PlainLength);
    // Four equal bytes XOR to length 0, which ends unpacking; with 104 or more plain bytes, p is
    // already at least 108 and the unpack loop stops without a marker.
    if (p < MaxPlain) {
        const unsigned char r2 = static_cast<unsigned char>(header(m_random));
        DataBlock[p] = DataBlock[p + 1] = DataBlock[p + 2] = DataBlock[p + 3] = r2;
        p += 4;
    }
    FillRandom(DataBlock, p);
}

void TCipherEngine::EncipherPrepared(char *out)
{
    Permute(DataBlock, m_dataForward);
    // The data block is XORed with the random block before that block is permuted, which is why
    // DecipherRaw restores the random block first.
    Xor(DataBlock, RandomBlock);
    Escape(DataBlock, DataOut, DataFlags);
    Permute(RandomBlock, m_randForward);
    // Xor reads only the first 112 bytes of KeyTable.
    Xor(RandomBlock, KeyTable);
    Escape(RandomBlock, RandomOut, RandomFlags);
    Terminator = 0;
    // Output layout: random flags at 0..15, random bytes at 16..127, data flags at 128..143, data
    // bytes at 144..255.
    std::memcpy(out, RandomFlags, FlagSize);
    std::memcpy(out + FlagSize, RandomOut, BlockSize);
    std::memcpy(out + FlagSize + BlockSize, DataFlags, FlagSize);
    std::memcpy(out + 2 * FlagSize + BlockSize, DataOut, BlockSize);
}

void TCipherEngine::EncipherRaw(const unsigned char *plain, int length, char *out)
{
    if (length < 0 || length > MaxPlain)
        Fail("Fatal ERROR: ", 680);
    // A new random block is drawn on every call; only Seed makes the draws repeat.
    FillRandom(RandomBlock, 0);
    PlainLength = static_cast<quint32>(length);
    if (length > 0)
        std::memcpy(PlainBuffer, plain, static_cast<size_t>(length));
    BuildDataBlock();
    EncipherPrepared(out);
}

QByteArray TCipherEngine::EncipherBlock(const QByteArray &plain)
{
    if (plain.size() > MaxPlain)
        Fail("Fatal ERROR: ", 680);
    QByteArray out(CipherSize, Qt::Uninitialized);
    EncipherRaw(reinterpret_cast<const unsigned char *>(plain.constData()),
                static_cast<int>(plain.size()), out.data());
    return out;
}

QByteArray TCipherEngine::EncipherDataBlock(const unsigned char dataBlock[112])
{
    // No header or end marker is built here: the caller's 112 bytes are enciphered as given, with
    // a new random block.
    FillRandom(RandomBlock, 0);
    std::memcpy(DataBlock, dataBlock, BlockSize);
    QByteArray out(CipherSize, Qt::Uninitialized);
    EncipherPrepared(out.data());
    return out;
}

void TCipherEngine::DecipherRaw(const unsigned char *in)
{
    std::memcpy(RandomFlags, in, FlagSize);
    std::memcpy(RandomOut, in + FlagSize, BlockSize);
    std::memcpy(DataFlags, in + FlagSize + BlockSize, FlagSize);
    std::memcpy(DataOut, in + 2 * FlagSize + BlockSize, BlockSize);
    Terminator = 0;

    // The random block comes first: its XOR with KeyTable and the reverse permutation give back
    // the pad the data block was XORed with.
    Unescape(RandomOut, RandomFlags, RandomBlock);
    Xor(RandomBlock, KeyTable);
    Permute(RandomBlock, m_randReverse);
    Unescape(DataOut, DataFlags, DataBlock);
    Xor(DataBlock, RandomBlock);
    Permute(DataBlock, m_dataReverse);
    UnpackDataBlock();
}

QByteArray TCipherEngine::DecipherBlock(const QByteArray &block)
{
    if (block.size() != CipherSize)
        Fail("Fatal ERROR: Reverse Transmit preparation ", 1119);
    DecipherRaw(reinterpret_cast<const unsigned char *>(block.constData()));
    return QByteArray(reinterpret_cast<const char *>(PlainBuffer),
                      static_cast<qsizetype>(PlainLength));
}

// Segments: a 4-byte header (length byte, run byte, -, key byte) then, for a literal,
// the bytes themselves. A segment that would leave the data block or overfill the
// plain buffer is refused rather than followed.
void TCipherEngine::UnpackDataBlock()
{
    int p = 0;
    int n = 0;
    PlainLength = 0;
    while (p < MaxPlain) {
        if (p + 4 > BlockSize)
            Fail("Fatal ERROR: ", 912);
        const unsigned char a = DataBlock[p];
        const unsigned char b = DataBlock[p + 1];
        const unsigned char c = DataBlock[p + 3];
        p += 4;
        // Lengths 1 to 108 are literals copied from the block; larger values are runs of length &
        // 0x7F bytes, so 0x83 gives three bytes of b ^ c.
        int length = a ^ c;
        if (length == 0)
            break;
        if (length <= MaxPlain) {
            // Both bounds are checked before the copy, so a bad length raises ECipherError instead
            // of reading past DataBlock or writing past PlainBuffer.
            if (p + length > BlockSize || n + length > MaxPlain)
                Fail("Fatal ERROR: ", 912);
            std::memcpy(PlainBuffer + n, DataBlock + p, static_cast<size_t>(length));
            p += length;
        } else {
            length &= 0x7F;
            // A value of exactly 0x80 masks to 0 and ends unpacking like a zero length.
            if (length == 0)
                break;
            if (n + length > MaxPlain)
                Fail("Fatal ERROR: ", 912);
            std::memset(PlainBuffer + n, b ^ c, static_cast<size_t>(length));
        }
        n += length;
        PlainLength = static_cast<quint32>(n);
    }
    PlainLength = static_cast<quint32>(n);
}
