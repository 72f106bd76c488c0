#pragma once

#include <QString>

// Text to number as the screens and the replies need it: the integer conversion accepts
// surrounding blanks and an optional sign and raises EConvertError otherwise.
int StrToInt(const QString &text);
// Like StrToInt, but returns fallback instead of raising.
int StrToIntDef(const QString &text, int fallback);
// Locale conversion of a decimal text (the locale's own separator); raises EConvertError.
double StrToFloat(const QString &text);
// sprintf into a QString with the C library's formatting (decimal mark always a point).
QString Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
