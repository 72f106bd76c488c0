#pragma once

#include <QString>

class TTextList;
class TRegistryTermApp;
class TAppTextStrings;

// Process-wide objects, created and destroyed by the main window.
extern TTextList *UrlConfig;
extern TRegistryTermApp *TermRegistry;
extern TAppTextStrings *AppTexts;

// Row height and scroll-bar width of every list: 36/30 on a touch screen, else 18/15.
extern int RowHeight;
extern int ScrollBarWidth;
// CURRENCY of the last logon.
extern QString CurrencyCode;
extern QString RegionId;

void SetLayoutSizes(bool touchScreen);

// Text n of the text table; the missing-text marker while there is no table.
QString Text(int n);
