#include "AppTextStrings.h"

#include "BaseStringList.h"
#include "DefaultTexts.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"

TAppTextStrings::TAppTextStrings() : TTermTextRegistry(HKEY_CURRENT_USER)
{
    m_root = HKEY_CURRENT_USER;
    TextVersion = GetVersion();
    RootKey = m_root;
    if (!OpenSubKey(RegKeys::TextItems, false, KEY_READ)) {
        // creates the missing levels down to Items, the maker's key included
        if (RootWritable())
            CreateKey(RegKeys::TextItems);
        OpenSubKey(RegKeys::TextItems, false, KEY_READ);
    }
}

int TAppTextStrings::NumberOfKey(const QString &name)
{
    const QString prefix = QStringLiteral("TEXTSTRING(");
    if (!name.startsWith(prefix, Qt::CaseInsensitive) || !name.endsWith(QLatin1Char(')')))
        return 0;
    bool ok = false;
    const int n = name.mid(prefix.size(), name.size() - prefix.size() - 1).toInt(&ok);
    return ok ? n : 0;
}

QString TAppTextStrings::GetText(int n)
{
    return GetTextByKey(TextKey(n));
}

QString TAppTextStrings::GetTextByKey(const QString &name)
{
    QString text;
    bool tableStored = false;
    RootKey = m_root;
    if (OpenSubKey(RegKeys::TextItems, false, KEY_READ)) {
        try {
            text = ReadString(name);
        } catch (const ERegistryException &) {
            text.clear(); // a value of another type is no text
        }
        // asked only for a text that is not there: a downloaded table always wins, also
        // over the built-in one where it lacks a text
        tableStored = !text.isEmpty() || !GetValueNames().isEmpty();
        CloseKey();
    }
    if (text.isEmpty() && !tableStored)
        text = TDefaultTexts::Text(NumberOfKey(name));
    if (text.isEmpty())
        text = MissingText();
    return ExpandEscapes(text);
}

double TAppTextStrings::GetTextFloat(int n)
{
    return ParseDecimal(GetText(n));
}

int TAppTextStrings::GetTextInt(int n)
{
    return StrToInt(GetText(n));
}

void TAppTextStrings::PutText(const QString &name, const QString &text)
{
    RootKey = m_root;
    if (!OpenSubKey(RegKeys::TextItems, true, KEY_ALL_ACCESS))
        throw ERegistryException(
            QStringLiteral("Cannot open the text table to store %1").arg(name));
    WriteString(name, text);
    CloseKey();
}

void TAppTextStrings::CommitVersion(const QString &version)
{
    ReadOnlyMode = false;
    RootKey = m_root;
    if (!OpenSubKey(RegKeys::TextStrings, true, KEY_ALL_ACCESS))
        throw ERegistryException(
            QStringLiteral("Cannot store the text table version %1").arg(version));
    WriteString(QStringLiteral("Version"), version);
    Version = version;
    RootKey = HKEY_CURRENT_USER;
    OpenSubKey(RegKeys::TextItems, false, KEY_READ);
}

QString TAppTextStrings::ExpandEscapes(const QString &text)
{
    // a loop rather than recursion: a long stored text must not exhaust the stack
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (++i >= n)
            break; // a lone backslash at the end is dropped
        switch (text.at(i).unicode()) {
        case 'n':
            out += QLatin1String("\r\n");
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case 'h':
            out += QLatin1Char('\t');
            break;
        default:
            break; // backslash and character both go
        }
    }
    return out;
}
