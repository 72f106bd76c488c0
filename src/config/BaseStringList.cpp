#include "BaseStringList.h"

#include "platform/AppPaths.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"

#include <QLocale>
#include <charconv>
#include <cmath>

TBaseStringList::TBaseStringList()
{
    SetBaseFolder(QString());
}

QString TBaseStringList::SetBaseFolder(const QString &sub)
{
    KeyboardProgram = QStringLiteral("osk.exe");
    ExeFileName = AppPaths::ExeFileName();
    BaseFolder = AppPaths::ExeFolder();
    if (!sub.isEmpty())
        BaseFolder += sub + QLatin1Char('/');
    return BaseFolder;
}

QString TBaseStringList::VarName(const QString &name, int i, int j)
{
    if (i == 0)
        return name;
    QString out = name + QLatin1Char('_') + QString::number(i);
    if (j != 0)
        out += QLatin1Char('_') + QString::number(j);
    return out;
}

QString TBaseStringList::GetVar(const QString &name, int i, int j) const
{
    // The lookup folds case anyway; a name whose ASCII letters are already lower case
    // spares it a copy (other letters are left to the lookup's own folding).
    QString key;
    key.reserve(name.size() + 24);
    for (const QChar c : name)
        key += (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ? QChar(c.unicode() + 32) : c;
    if (i != 0) {
        key += QLatin1Char('_') + QString::number(i);
        if (j != 0)
            key += QLatin1Char('_') + QString::number(j);
    }
    const int index = IndexOfName(key);
    const QString value = index < 0 ? QString() : ValueFromIndex(index);
    if (value.isEmpty())
        throw Exception(QStringLiteral("Error reading variable ") + VarName(name, i, j));
    return value;
}

int TBaseStringList::GetIntVar(const QString &name, int i, int j) const
{
    return StrToInt(GetVar(name, i, j));
}

double TBaseStringList::GetFloatVar(const QString &name, int i, int j) const
{
    return ParseDecimal(GetVar(name, i, j));
}

namespace {

double finiteOrZero(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

// The locale's conversion without group separators: on a comma locale "1.500" must not
// read as fifteen hundred.
bool localeToDouble(const QString &text, double &out)
{
    QLocale loc;
    loc.setNumberOptions(loc.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = loc.toDouble(text, &ok);
    if (ok && std::isfinite(v)) {
        out = v;
        return true;
    }
    return false;
}

// Point as decimal separator whatever the process locale is; takes the longest leading
// number, like sscanf "%lf" in the C locale.
double pointToDouble(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    const char *first = bytes.constData();
    const char *last = first + bytes.size();
    if (first != last && *first == '+')
        ++first; // from_chars takes no plus sign
    double v = 0.0;
    const auto res = std::from_chars(first, last, v, std::chars_format::general);
    if (res.ec != std::errc())
        return 0.0;
    return finiteOrZero(v);
}

// [-]digits[.digits]: every locale reads it as the point conversion does (the locale's
// own conversion or, failing that, the point fallback), so it can skip the locale.
bool isPlainPointNumber(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && text.at(i) == QLatin1Char('-'))
        ++i;
    qsizetype digits = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= u'0' && c <= u'9')
            ++digits;
        else if (c == u'.' && !point && digits > 0)
            point = true;
        else
            return false;
    }
    return digits > 0 && text.back() != QLatin1Char('.');
}

} // namespace

double ParseDecimal(const QString &input)
{
    const QString text = input.trimmed();
    if (isPlainPointNumber(text))
        return pointToDouble(text);
    double v = 0.0;
    if (localeToDouble(text, v))
        return v;

    // a sign may lead, so that "-12.50" is not read as 0 on a comma locale
    int start = 0;
    if (!text.isEmpty() && (text.at(0) == QLatin1Char('-') || text.at(0) == QLatin1Char('+')))
        start = 1;
    int p = start;
    while (p < text.size() && text.at(p) >= QLatin1Char('0') && text.at(p) <= QLatin1Char('9'))
        ++p;
    if (p < text.size() && text.at(p) == QLatin1Char('.'))
        return pointToDouble(text);
    if (p > start && localeToDouble(text.left(p), v))
        return v;
    return 0.0;
}
