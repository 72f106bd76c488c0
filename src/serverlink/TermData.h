#pragma once

#include <QString>

// What the text and parameter downloads need from the main window.
class TTermDataHost
{
public:
    virtual ~TTermDataHost() = default;
    // Re-captions the function buttons from the text table.
    virtual void SetButtonCaptions() = 0;
    // Posts a quit message to the main window.
    virtual void PostQuit() = 0;
    // The main window's sequenced flag.
    virtual void SetSequenced(bool sequenced) = 0;
};

// Downloads the text table of regionId into AppTexts unless the stored table already has
// this version for this region. Version "0" always downloads and never becomes the
// stored version.
void LoadTexts(TTermDataHost &host, const QString &regionId, const QString &version);
// Downloads the server parameters and stores every PARAM... line in TermRegistry.
void LoadTermParams(TTermDataHost &host);
