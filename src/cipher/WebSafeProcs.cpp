/*
 * Enciphers text of any length by cutting it into 108-byte pieces, each turned into a 256-byte
 * block by one TCipherEngine, and deciphers a given number of such blocks back into one byte
 * array. It also draws nine-digit client and server keys from a seeded generator and maps tokens
 * with them. NextToken decodes with the server key and encodes with the client key; each step
 * swaps digits by the key's digits and XORs with the key's value. Seed fixes both the engine's
 * draws and the key draws.
 */
#include "cipher/WebSafeProcs.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// Reads decimal text the way the C library's "%u" does: leading blanks, an optional
// sign, digits; arithmetic wraps at 32 bits; text without digits reads as 0.
quint32 ToU32(const QString &text)
{
    int i = 0;
    const int n = static_cast<int>(text.size());
    while (i < n && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    quint32 value = 0;
    for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        value = value * 10u + static_cast<quint32>(text[i].unicode() - '0');
    // A minus sign wraps: "-1" reads as 4294967295.
    return negative ? 0u - value : value;
}

// "%09u" cut to nine characters.
void NineDigits(quint32 value, char out[16])
{
    std::snprintf(out, 16, "%09u", value);
    // Ten-digit values are cut to their first nine digits, so 4294967295 gives "429496729".
    out[9] = 0;
}

quint32 DigitsValue(const char digits[16])
{
    quint32 value = 0;
    for (int i = 0; i < 9; ++i)
        value = value * 10u + static_cast<quint32>(digits[i] - '0');
    return value;
}

} // namespace

TWebSafeProcs::TWebSafeProcs(const unsigned char *dataKeyTable) : m_engine(dataKeyTable)
{
    std::seed_seq seq {
        static_cast<unsigned>(std::random_device {}()),
        static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count())};
    m_gauss.seed(seq);
}

QByteArray TWebSafeProcs::Encipher(const QByteArray &text, int &count)
{
    if (text.isEmpty())
        return {};
    const qsizetype size = text.size();
    // Rounds up: 250 bytes give 3 blocks and 768 output bytes, with 34 plain bytes in the last
    // block.
    const qsizetype blocks = (size + TCipherEngine::MaxPlain - 1) / TCipherEngine::MaxPlain;
    QByteArray out(blocks * TCipherEngine::CipherSize, Qt::Uninitialized);
    const auto *plain = reinterpret_cast<const unsigned char *>(text.constData());
    for (qsizetype i = 0; i < blocks; ++i) {
        const qsizetype from = i * TCipherEngine::MaxPlain;
        const int length = static_cast<int>(qMin<qsizetype>(TCipherEngine::MaxPlain, size - from));
        m_engine.EncipherRaw(plain + from, length, out.data() + i * TCipherEngine::CipherSize);
    }
    // count is added to, not reset, so blocks can be totalled over several calls; empty text
    // leaves it unchanged.
    count += static_cast<int>(blocks);
    return out;
}

QByteArray TWebSafeProcs::Decipher(const QByteArray &cipherText, int count)
{
    // The count comes from the other side: it must not send us past the text.
    if (count < 0 || static_cast<qint64>(count) * TCipherEngine::CipherSize > cipherText.size())
        TCipherEngine::Fail("Fatal ERROR: Reverse Transmit preparation ", 1119);
    // Bytes past count × 256 are not read.
    QByteArray out;
    out.reserve(static_cast<qsizetype>(count) * TCipherEngine::MaxPlain);
    const auto *in = reinterpret_cast<const unsigned char *>(cipherText.constData());
    for (int i = 0; i < count; ++i) {
        m_engine.DecipherRaw(in + static_cast<qsizetype>(i) * TCipherEngine::CipherSize);
        out.append(reinterpret_cast<const char *>(m_engine.PlainBuffer),
                   static_cast<qsizetype>(m_engine.PlainLength));
    }
    return out;
}

quint32 TWebSafeProcs::DrawKey(std::mt19937 &generator)
{
    std::normal_distribution<double> gauss(46983.0, 46983.0);
    for (;;) {
        const auto x = static_cast<qint64>(std::trunc(gauss(generator)));
        const auto y = static_cast<qint64>(std::trunc(gauss(generator)));
        // Negative draws wrap when cast to quint32, and the product itself wraps at 32 bits.
        const quint32 product = static_cast<quint32>(y + 1) * static_cast<quint32>(x + 1);
        // A draw of -1 (or a product wrapping to 0) would keep v at 0 for ever.
        if (product == 0)
            continue;
        auto ux = static_cast<quint32>(x);
        auto uy = static_cast<quint32>(y);
        quint32 v = product;
        // The loop ends only with v in 100000000..805306367, so the key printed by "%09u" always
        // has exactly nine digits.
        while (v < 100000000u || v > 805306367u) {
            ux += 1;
            if (v < 100000000u) {
                // ux grows by one on each pass, trying product × ux modulo 805306367, with the
                // multiplication wrapping at 32 bits first.
                v = (product * ux) % 805306367u;
            } else {
                uy += 1;
                v = (product * uy) % 805306367u;
            }
        }
        return v;
    }
}

void TWebSafeProcs::MakeKeys(QString &clientKey, QString &serverKey)
{
    m_clientKey = CvtIToAns(DrawKey(m_gauss));
    m_serverKey = CvtIToAns(DrawKey(m_gauss));
    clientKey = m_clientKey;
    serverKey = m_serverKey;
}

QString TWebSafeProcs::GetClientKey() const
{
    return m_clientKey;
}

QString TWebSafeProcs::GetServerKey() const
{
    return m_serverKey;
}

void TWebSafeProcs::SetKeys(const QString &clientKey, const QString &serverKey)
{
    m_clientKey = clientKey;
    m_serverKey = serverKey;
}

QString TWebSafeProcs::NextToken(const QString &text) const
{
    return EncodeDigits(m_clientKey, DecodeDigits(m_serverKey, text));
}

void TWebSafeProcs::Seed(quint32 seed)
{
    m_engine.Seed(seed);
    // The key generator gets a value derived from the same seed, so it is not seeded like the
    // engine's generator.
    m_gauss.seed(seed ^ 0x9E3779B9u);
}

QString TWebSafeProcs::CvtIToAns(quint32 value)
{
    // Zero-padded to nine digits: 42 gives "000000042".
    return QString::asprintf("%09u", value);
}

// Each non-zero digit d of the key swaps digit d-1 with its own position of the value.
QString TWebSafeProcs::EncodeDigits(const QString &k, const QString &v)
{
    const quint32 key = ToU32(k);
    char d[16];
    char x[16];
    NineDigits(key, d);
    NineDigits(ToU32(v), x);
    // Key 300000000, for example, only swaps x[2] with x[0], so the value 123456789 becomes
    // 321456789 before the XOR with the key.
    for (int i = 0; i < 9; ++i) {
        const int digit = d[i] - '0';
        if (digit != 0)
            std::swap(x[digit - 1], x[i]);
    }
    return QString::number(DigitsValue(x) ^ key);
}

QString TWebSafeProcs::DecodeDigits(const QString &k, const QString &v)
{
    const quint32 key = ToU32(k);
    char d[16];
    char x[16];
    NineDigits(key, d);
    NineDigits(ToU32(v) ^ key, x);
    // Each swap undoes itself, so applying the swaps in reverse order after removing the XOR gives
    // back the digits EncodeDigits started from, for values below 10^9.
    for (int i = 8; i >= 0; --i) {
        const int digit = d[i] - '0';
        if (digit != 0)
            std::swap(x[digit - 1], x[i]);
    }
    return QString::number(DigitsValue(x));
}
