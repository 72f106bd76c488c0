/*
 * Converts operator and reply text to numbers and formats text printf-style. StrToInt trims the
 * text and reads a '$' or '0x' prefix as hexadecimal, anything else as decimal, and raises
 * EConvertError on failure. StrToIntDef wraps it with a fallback. Format measures the output with
 * a first vsnprintf on a copy of the arguments, then writes into a buffer of exactly that size.
 */
#include "Convert.h"

#include "Exceptions.h"

#include <QLocale>
#include <cstdarg>
#include <cstdio>

int StrToInt(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    int value = 0;
    // With hex prefixes, " $1F " and "0X1f" both give 31.
    if (t.startsWith(QLatin1Char('$')))
        value = t.mid(1).toInt(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = t.mid(2).toInt(&ok, 16);
    else
        value = t.toInt(&ok, 10);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

int StrToIntDef(const QString &text, int fallback)
{
    try {
        return StrToInt(text);
    } catch (const EConvertError &) {
        return fallback;
    }
}

double StrToFloat(const QString &text)
{
    bool ok = false;
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

QString Format(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative count from the measuring pass gives an empty result instead of a failure.
    QByteArray buffer(n < 0 ? 0 : n, '\0');
    if (n > 0)
        std::vsnprintf(buffer.data(), size_t(n) + 1, format, args);
    va_end(args);
    return QString::fromUtf8(buffer);
}
