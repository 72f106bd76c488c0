/*
 * Loads the English text table built in as a Qt resource into a number-to-text hash, only once. At
 * each lookup it fills {BASE} with the address taken from UrlConfig's WEBSERVER_URL.
 * ParseTextTableLine decides which resource lines enter the table.
 */
#include "DefaultTexts.h"

#include "Globals.h"
#include "TextList.h"

#include <QFile>
#include <QUrl>

static void InitDefaultTextsResource()
{
    Q_INIT_RESOURCE(DefaultTexts);
}

bool ParseTextTableLine(const QString &line, int &number, QString &text)
{
    QString l = line;
    if (l.endsWith(QLatin1Char('\r')))
        l.chop(1);
    if (l.isEmpty() || l.startsWith(QLatin1Char('#')))
        return false;
    const int tab = int(l.indexOf(QLatin1Char('\t')));
    // A tab at position 0, or no tab at all, rejects the line. Everything after the first tab,
    // later tabs included, is the text.
    if (tab <= 0)
        return false;
    bool ok = false;
    number = l.left(tab).trimmed().toInt(&ok);
    if (!ok || number <= 0)
        return false;
    text = l.mid(tab + 1);
    return true;
}

const QHash<int, QString> &TDefaultTexts::Table()
{
    static const QHash<int, QString> table = [] {
        InitDefaultTextsResource();
        QHash<int, QString> t;
        QFile f(QStringLiteral(":/stakora/texts-en.txt"));
        // An unreadable resource leaves the table empty, so Text returns empty for every number.
        if (!f.open(QIODevice::ReadOnly))
            return t;
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            int n = 0;
            QString text;
            if (ParseTextTableLine(line, n, text))
                t.insert(n, text);
        }
        return t;
    }();
    return table;
}

QString TDefaultTexts::BaseAddress(const QString &webServerUrl)
{
    const QUrl url(webServerUrl.trimmed());
    if (webServerUrl.trimmed().isEmpty() || !url.isValid())
        return QString();
    QString path = url.path();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // Keeps the path up to its last slash: "/tlx" gives "/" and "/a/b/proc.dll" gives "/a/b/". An
    // empty path gives "" (lastIndexOf -1, truncate(0)), which becomes "/" below.
    path.truncate(path.lastIndexOf(QLatin1Char('/')) + 1);
    QUrl base(url);
    base.setPath(path.isEmpty() ? QStringLiteral("/") : path);
    base.setQuery(QString());
    base.setFragment(QString());
    return base.toString();
}

QString TDefaultTexts::Text(int n)
{
    QString text = Table().value(n);
    if (text.contains(QLatin1String("{BASE}")))
        text.replace(QLatin1String("{BASE}"),
                     BaseAddress(UrlConfig ? UrlConfig->WebServerURL : QString()));
    return text;
}
