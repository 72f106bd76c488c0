#pragma once

#include "RegistrySettings.h"

// The numbered text table (HKCU \SOFTWARE\KorvantaApps\TextStrings\Items, one value
// "TEXTSTRING(n)" per text). Every lookup reads the store; nothing is cached. While the
// store holds no table at all, the English table built into the program answers
// (TDefaultTexts); once a table was downloaded, only the stored one does.
class TAppTextStrings : public TTermTextRegistry
{
public:
    TAppTextStrings();

    // The stored version as read at construction; not updated afterwards.
    QString TextVersion;

    static QString MissingText() { return QStringLiteral("!* Unable to find String value!"); }
    static QString TextKey(int n) { return QStringLiteral("TEXTSTRING(%1)").arg(n); }
    // n of "TEXTSTRING(n)" (any case); 0 for any other name.
    static int NumberOfKey(const QString &name);

    QString GetText(int n);
    QString GetTextByKey(const QString &name);
    double GetTextFloat(int n);
    // Raises EConvertError when the text is not an integer.
    int GetTextInt(int n);
    // Raises ERegistryException when the table cannot be opened, so that a download that
    // stored nothing is not taken for a success.
    void PutText(const QString &name, const QString &text);
    void CommitVersion(const QString &version);

    // \n -> CR LF, \r -> CR, \h -> TAB; a backslash and any other character are dropped,
    // as is a backslash that ends the text.
    static QString ExpandEscapes(const QString &text);

private:
    HKEY m_root = HKEY_CURRENT_USER;
};
