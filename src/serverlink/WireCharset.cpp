/*
 * Converts text between QString and the bytes of the chosen wire character set. UTF-8 goes through
 * Qt's own conversions. Windows-1252 uses the High1252 table for bytes 0x80..0x9F and maps every
 * other byte to the same code point. FromName picks the kind from a configured name, and
 * EncodeQuery uses Encode to percent-escape only the non-ASCII characters.
 */
#include "WireCharset.h"

#include <QList>

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 where the code page has no character. The other bytes
// are the Latin-1 code points.
const char16_t High1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Maps one code point to a 1252 byte. ASCII and U+00A0..U+00FF map to themselves, and the rest are
// looked up in the table (U+20AC gives 0x80). Anything else, including U+0080..U+009F, becomes
// '?'.
char To1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (int i = 0; i < 32; ++i)
        if (High1252[i] && High1252[i] == c)
            return char(0x80 + i);
    return '?';
}

} // namespace

TWireCharset TWireCharset::FromName(const QString &name)
{
    // Blanks, case, '-' and '_' are ignored, so "cp-1252" and "Windows_1252" both match.
    const QString n = name.trimmed().toUpper().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    if (n == QLatin1String("WINDOWS1252") || n == QLatin1String("CP1252"))
        return TWireCharset(Windows1252);
    return TWireCharset(Utf8);
}

QByteArray TWireCharset::Encode(const QString &text) const
{
    if (m_kind == Utf8)
        return text.toUtf8();
    QByteArray out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4())
        out.append(To1252(c));
    return out;
}

QString TWireCharset::Decode(const QByteArray &bytes) const
{
    if (m_kind == Utf8)
        return QString::fromUtf8(bytes);
    QString out;
    out.reserve(bytes.size());
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        // Slots the code page leaves undefined decode to U+FFFD rather than to a NUL character.
        if (u >= 0x80 && u < 0xA0)
            out.append(High1252[u - 0x80] ? QChar(High1252[u - 0x80]) : QChar(0xFFFD));
        else
            out.append(QChar(u));
    }
    return out;
}

QString TWireCharset::EncodeQuery(const QString &query) const
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(query.size());
    const QList<uint> codes = query.toUcs4();
    for (const uint c : codes) {
        if (c < 0x80) {
            out.append(QChar(char16_t(c)));
            continue;
        }
        // Each non-ASCII character is encoded on its own, so under UTF-8 one code point yields up
        // to four %XX groups ('é' gives %C3%A9).
        const QByteArray bytes
            = Encode(QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1));
        for (const char b : bytes) {
            const auto u = static_cast<unsigned char>(b);
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex[u >> 4]));
            out.append(QLatin1Char(hex[u & 15]));
        }
    }
    return out;
}
