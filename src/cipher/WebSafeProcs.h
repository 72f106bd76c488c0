#pragma once

#include "cipher/CipherEngine.h"

#include <QByteArray>
#include <QString>
#include <random>

// Web-safe enciphering of whole texts (108-byte pieces, 256-byte blocks), the session
// keys made at logon and the rolling sequence token derived from them.
class TWebSafeProcs
{
public:
    explicit TWebSafeProcs(const unsigned char *dataKeyTable = CipherDataKeyTable);

    // One 256-byte block per started 108 bytes of text; count grows by the blocks made.
    QByteArray Encipher(const QByteArray &text, int &count);
    // count blocks of 256 bytes -> the plain pieces joined; raises ECipherError on
    // malformed input.
    QByteArray Decipher(const QByteArray &cipherText, int count);
    // Makes a new client key and server key (nine digits each), stores and returns them.
    void MakeKeys(QString &clientKey, QString &serverKey);
    QString GetClientKey() const;
    QString GetServerKey() const;
    // The server restores a session's keys.
    void SetKeys(const QString &clientKey, const QString &serverKey);
    // EncodeDigits(ClientKey, DecodeDigits(ServerKey, text)).
    QString NextToken(const QString &text) const;

    // Fixes the random draws of the engine and of the key draw (tests).
    void Seed(quint32 seed);
    TCipherEngine &Engine() { return m_engine; }

    // "%09u"
    static QString CvtIToAns(quint32 value);
    static QString EncodeDigits(const QString &k, const QString &v);
    static QString DecodeDigits(const QString &k, const QString &v);
    // One session key: a Gaussian draw folded into 100000000..805306367.
    static quint32 DrawKey(std::mt19937 &generator);

private:
    TCipherEngine m_engine;
    QString m_clientKey;
    QString m_serverKey;
    std::mt19937 m_gauss;
};
