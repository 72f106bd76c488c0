#pragma once

#include <QHash>
#include <QString>

// Parses one line of a text table file: "N<TAB>text". False for comments, blank lines and
// lines without a number.
bool ParseTextTableLine(const QString &line, int &number, QString &text);

// The English text table built into the program (assets/texts-en.txt, the table the
// reference server hands out). It stands in while the settings hold no downloaded table
// at all, so that a terminal started for the first time without its server still has
// readable captions, messages and a working Close button. {BASE} stands for the server of
// URLCFG.TXT: the folder above its WEBSERVER_URL.
class TDefaultTexts
{
public:
    // Text n, escapes not yet expanded; empty when the built-in table has none.
    static QString Text(int n);
    // The whole table, number to text, {BASE} not filled in.
    static const QHash<int, QString> &Table();
    // The address {BASE} stands for: webServerUrl without its last folder
    // ("http://host:1234/tlx/" gives "http://host:1234/"); empty for an empty address.
    static QString BaseAddress(const QString &webServerUrl);
};
