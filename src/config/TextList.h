#pragma once

#include "BaseStringList.h"

// URLCFG.TXT from the program's folder: the application name, the two server base
// addresses and one line per server procedure key.
class TTextList : public TBaseStringList
{
public:
    TTextList();
    ~TTextList() override = default;

    QString WebServerURL;
    QString AspServerURL;
    QString AppID;
    QString AppName;

    // The URL of a procedure key: ASPSERVER_URL before an .asp page, WEBSERVER_URL before
    // a .tlx page, any other value unchanged; "" for a key that is not configured.
    QString GetURL(const QString &key) const;
    // EXCHANGE_TIMEOUT=seconds; 30 when missing or not a positive integer.
    int ExchangeTimeoutSeconds() const;
};
