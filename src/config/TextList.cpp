/*
 * Loads URLCFG.TXT from the folder that SetBaseFolder returns into the inherited string list and
 * copies the name, ID, executable and the two server base entries into fields. GetURL and
 * ExchangeTimeoutSeconds read the same list on each call.
 */
#include "TextList.h"

#include "platform/Convert.h"

#include <QFileInfo>

TTextList::TTextList()
{
    const QString path = SetBaseFolder(QString()) + QStringLiteral("URLCFG.TXT");
    if (!QFileInfo(path).isFile())
        return; // no file: no application name and no URLs
    LoadFromFile(path);
    AppName = Values(QStringLiteral("APPNAME"));
    AppID = Values(QStringLiteral("APPID"));
    ExeFileName = Values(QStringLiteral("EXENAME"));
    WebServerURL = Values(QStringLiteral("WEBSERVER_URL"));
    AspServerURL = Values(QStringLiteral("ASPSERVER_URL"));
}

QString TTextList::GetURL(const QString &key) const
{
    const QString value = Values(key);
    if (value.isEmpty())
        return QString();
    // With no dot, indexOf gives -1, so the first three characters are compared. Example:
    // "sale.asp" has its dot at 4, ext is "asp", and the result is AspServerURL + "sale.asp".
    const int dot = int(value.indexOf(QLatin1Char('.')));
    const QString ext = value.mid(dot + 1, 3);
    if (ext.compare(QLatin1String("asp"), Qt::CaseInsensitive) == 0)
        return AspServerURL + value;
    if (ext.compare(QLatin1String("tlx"), Qt::CaseInsensitive) == 0)
        return WebServerURL + value;
    return value; // a complete address
}

int TTextList::ExchangeTimeoutSeconds() const
{
    const int seconds = StrToIntDef(Values(QStringLiteral("EXCHANGE_TIMEOUT")), 0);
    // StrToIntDef falls back to 0 for a missing or non-numeric value, so 0 and any negative number
    // both give 30.
    return seconds > 0 ? seconds : 30;
}
