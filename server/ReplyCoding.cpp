/*
 * Builds a reply's wire bytes: lines joined by CR LF, percent-encoded bytes, and the DATA0 cookie.
 */
#include "ReplyCoding.h"

namespace ReplyCoding {

QByteArray JoinLines(const QStringList &lines)
{
    QByteArray out;
    for (const QString &line : lines) {
        out += line.toUtf8();
        out += "\r\n";
    }
    return out;
}

QByteArray UrlEncode(const QByteArray &bytes)
{
    return bytes.toPercentEncoding();
}

QByteArray Data0Cookie(int count, bool longForm)
{
    QByteArray value = QByteArray::number(count);
    // Example: count 123 gives "DATA0=12300"; count 7 in short form gives "DATA0=7".
    if (longForm || value.size() > 2)
        value += "00";
    return "DATA0=" + value;
}

} // namespace ReplyCoding
