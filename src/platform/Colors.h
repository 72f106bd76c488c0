#pragma once

#include <QColor>

// The face of a locked or unavailable item.
inline const QColor clSilver(0xC0, 0xC0, 0xC0);

// Colours are stored as 0x00BBGGRR integers, as the settings have always held them.
inline QColor ColorFromTColor(int c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

inline int TColorFromColor(const QColor &c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}
