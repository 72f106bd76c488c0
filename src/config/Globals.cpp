/*
 * Holds the process-wide objects and layout sizes. Text gives the missing-text marker until
 * AppTexts is created.
 */
#include "Globals.h"

#include "AppTextStrings.h"

TTextList *UrlConfig = nullptr;
TRegistryTermApp *TermRegistry = nullptr;
TAppTextStrings *AppTexts = nullptr;
int RowHeight = 18;
int ScrollBarWidth = 15;
QString CurrencyCode;
QString RegionId;

void SetLayoutSizes(bool touchScreen)
{
    RowHeight = touchScreen ? 36 : 18;
    ScrollBarWidth = touchScreen ? 30 : 15;
}

QString Text(int n)
{
    return AppTexts ? AppTexts->GetText(n) : TAppTextStrings::MissingText();
}
