/*
 * Sets the odds of one outcome from a number, from a decimal text or from a raw reply value, and
 * picks the shown text of a reply item's odds by notation. SetDecimal and SetFromText always store
 * type 1 with a two-decimal text, while SetRaw keeps the shown text apart from the parsed value.
 */
#include "betting/Odds.h"

#include "config/BaseStringList.h"
#include "platform/Convert.h"

double TOdds::SetDecimal(double v)
{
    Type = 1;
    Value = v;
    Text = Format("%.02f", v);
    return v;
}

void TOdds::SetFromText(const QString &text)
{
    SetDecimal(ParseDecimal(text));
}

void TOdds::SetRaw(const QString &rawText, const QString &shownText, unsigned type)
{
    Type = type;
    Value = ParseDecimal(rawText);
    Text = shownText;
}

void TOdds::Set(double value, const QString &text, unsigned type)
{
    Type = type;
    Value = value;
    Text = text;
}

void TOdds::Reset()
{
    Set(0.0, QString(), 1);
}

QString FormatOdds(const TBaseStringList &list, int i, int j, int type)
{
    switch (type) {
    case 1:
        // Type 1 prints the raw ODDS value again with two decimals, so "2.5" shows as "2.50".
        return Format("%.02f", ParseDecimal(list.GetVar(QStringLiteral("ODDS"), i, j)));
    case 2:
        return list.GetVar(QStringLiteral("ODDSUK"), i, j);
    case 3:
        return list.GetVar(QStringLiteral("ODDSUS"), i, j);
    default:
        return list.GetVar(QStringLiteral("ODDS"), i, j);
    }
}
