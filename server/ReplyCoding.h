#pragma once

#include <QByteArray>
#include <QStringList>

// How replies travel: NAME=value lines joined by CR LF, POST bodies percent-encoded so the
// terminal's HTTP decoding (%XX to a byte, '+' to a blank) gives back the exact bytes, and
// the DATA0 cookie that announces an enciphered body.
namespace ReplyCoding {

// UTF-8 lines, each followed by CR LF.
QByteArray JoinLines(const QStringList &lines);
// Every byte outside A-Z a-z 0-9 . _ ~ - as %XX (upper-case hex).
QByteArray UrlEncode(const QByteArray &bytes);
// "DATA0=<count>", or with the long form two extra characters that the terminal drops.
// A count of three digits or more is always sent in the long form: the terminal would
// read the short form "123" as one block.
QByteArray Data0Cookie(int count, bool longForm);

} // namespace ReplyCoding
