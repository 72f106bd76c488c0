#pragma once

#include <QByteArray>

// URL coding of form data as the terminal's HTTP client did it.

// %XX becomes the byte XX and '+' a blank; a '%' without two hex digits stays as it is.
QByteArray HTTPDecode(const QByteArray &text);
// Every byte outside A-Z a-z 0-9 and "*@._-" becomes %XX, a blank becomes '+'.
QByteArray HTTPEncode(const QByteArray &text);
