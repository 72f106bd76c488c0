#pragma once

#include "platform/StringList.h"

#include <QString>

// The terminal's string list of NAME=value lines: URLCFG.TXT and every server reply.
// The typed readers fail loudly on a missing value, so a malformed reply never turns
// into a silent zero.
class TBaseStringList : public TStringList
{
public:
    TBaseStringList();
    ~TBaseStringList() override = default;

    QString BaseFolder;
    QString ExeFileName;
    QString KeyboardProgram;

    // Program folder (trailing '/') plus sub + '/' when sub is not empty.
    QString SetBaseFolder(const QString &sub);

    // NAME, NAME_i or NAME_i_j (j is ignored when i is 0).
    static QString VarName(const QString &name, int i = 0, int j = 0);
    // Raises Exception "Error reading variable " + the value name when the value is
    // missing or empty.
    QString GetVar(const QString &name, int i = 0, int j = 0) const;
    // GetVar, then StrToInt (raises EConvertError on a non-numeric value).
    int GetIntVar(const QString &name, int i = 0, int j = 0) const;
    // GetVar, then ParseDecimal.
    double GetFloatVar(const QString &name, int i = 0, int j = 0) const;
};

// Decimal text to number for odds, amounts and day counts: the locale's own decimal
// separator first, then a point; a leading number is taken from a text with trailing
// junk; anything unreadable is 0.0. Never raises and never returns inf or nan.
double ParseDecimal(const QString &text);
