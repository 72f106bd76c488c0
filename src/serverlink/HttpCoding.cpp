/*
 * Converts form data to and from URL coding byte by byte. Decoding turns '+' into a blank and a
 * valid %XX pair into its byte. Encoding keeps letters, digits and *@._- and writes every other
 * byte as %XX in upper-case hex.
 */
#include "HttpCoding.h"

namespace {
// Gives the value of one hex digit in either case; -1 marks a non-digit, so the decoder leaves a
// malformed escape as plain text.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

QByteArray HTTPDecode(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '+') {
            out.append(' ');
        } else if (c == '%' && i + 2 < text.size() && hexValue(text.at(i + 1)) >= 0
                   && hexValue(text.at(i + 2)) >= 0) {
            // Example: "%4A" gives 4*16+10 = 74; i then skips the two digits it has used.
            out.append(char(hexValue(text.at(i + 1)) * 16 + hexValue(text.at(i + 2))));
            i += 2;
        } else {
            out.append(c);
        }
    }
    return out;
}

QByteArray HTTPEncode(const QByteArray &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        // The cast to unsigned keeps bytes above 0x7F positive, so c >> 4 and c & 15 both index
        // 0..15 of the hex table.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*'
            || c == '@' || c == '.' || c == '_' || c == '-') {
            out.append(char(c));
        } else if (c == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
    }
    return out;
}
