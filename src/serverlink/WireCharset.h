#pragma once

#include <QByteArray>
#include <QString>

// The character set of values and replies on the wire: UTF-8 unless URLCFG.TXT names
// another with CHARSET= (WINDOWS-1252, also written CP1252). A bookmaker's server that
// reads a single-byte code page gets one byte per letter that code page has; a character
// it lacks goes out as '?'.
class TWireCharset
{
public:
    enum Kind { Utf8, Windows1252 };

    TWireCharset() = default;
    explicit TWireCharset(Kind kind) : m_kind(kind) { }
    // The CHARSET value of URLCFG.TXT; an empty or unknown name is UTF-8.
    static TWireCharset FromName(const QString &name);
    Kind kind() const { return m_kind; }

    QByteArray Encode(const QString &text) const;
    QString Decode(const QByteArray &bytes) const;
    // A query as the caller wrote it, with every character beyond ASCII replaced by the
    // percent-encoded bytes of this character set (ASCII is left for the URL parser).
    QString EncodeQuery(const QString &query) const;

private:
    Kind m_kind = Utf8;
};
