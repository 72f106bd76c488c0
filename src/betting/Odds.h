#pragma once

#include <QString>

class TBaseStringList;

// The odds of one outcome as the terminal holds them. Value is the decimal odds every
// calculation uses; Text is what the operator sees, in the notation named by Type
// (1 decimal, 2 UK fractional, 3 US).
struct TOdds
{
    unsigned Type = 1;
    double Value = 0.0;
    QString Text;

    TOdds() = default;
    explicit TOdds(unsigned type) : Type(type) { }

    // Type 1, value v, text v with two decimals; returns v.
    double SetDecimal(double v);
    // Type 1, value read from a decimal text, text re-printed with two decimals.
    void SetFromText(const QString &text);
    // Value read from the raw decimal text; the shown text kept as given.
    void SetRaw(const QString &rawText, const QString &shownText, unsigned type);
    void Set(double value, const QString &text, unsigned type);
    // Back to the unset odds: type 1, value 0.0, no text.
    void Reset();

    bool operator==(const TOdds &other) const = default;
};

// The shown text of the odds of reply item (i, j) in the given notation: ODDS re-printed
// with two decimals (1), ODDSUK (2) or ODDSUS (3) as sent, ODDS as sent for any other.
// Raises the reply list's "Error reading variable ..." when the key is missing.
QString FormatOdds(const TBaseStringList &list, int i, int j, int type);
