#pragma once

// Shared by the bet placement tests: settings and texts around a logged-on server link,
// the receipt printer choice, and reading a printed receipt back.

#include "config/AppTextStrings.h"
#include "config/Globals.h"
#include "config/RegistrySettings.h"
#include "config/TextList.h"
#include "platform/AppPaths.h"
#include "platform/Printers.h"
#include "serverlink/TermData.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The main window's part in a text download.
struct TextsHost : TTermDataHost
{
    void SetButtonCaptions() override { }
    void PostQuit() override { ++Quits; }
    void SetSequenced(bool) override { }
    int Quits = 0;
};

inline int PdfPrinterIndex()
{
    return int(PrinterNames().indexOf(TPrinter::PdfPrinterName));
}

// Makes the built-in PDF printer the receipt printer, as the settings dialog stores it.
inline void ChooseReceiptPrinter(TRegistryTermApp *settings, bool tillRoll, int index = -1)
{
    settings->SetReceiptPrinterIndex(index < 0 ? PdfPrinterIndex() : index);
    settings->SetIsTillRollPrinter(tillRoll);
    settings->SetPrnTypeSelected(true);
}

// The text of a PDF with its layout kept (pdftotext -layout); empty when it cannot be read.
inline QString PdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The lines that hold text, right blanks removed.
inline QStringList TextLines(const QString &text)
{
    QStringList out;
    for (QString line : text.split(QLatin1Char('\n'))) {
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        if (!line.isEmpty())
            out << line;
    }
    return out;
}

// The index of the first line that matches pattern, -1 when none does.
inline int FindLine(const QStringList &lines, const QString &pattern)
{
    const QRegularExpression re(pattern);
    for (int i = 0; i < lines.size(); ++i)
        if (re.match(lines[i]).hasMatch())
            return i;
    return -1;
}

struct PdfWord
{
    QString text;
    double xMin, yMin, xMax, yMax; // points
};

// The words of the first page with their boxes (pdftotext -bbox), and the page width.
inline QList<PdfWord> PdfWords(const QString &file, double *pageWidth = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    p.waitForFinished(30000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression page(QStringLiteral("<page width=\"([\\d.]+)\""));
    if (pageWidth)
        *pageWidth = page.match(html).captured(1).toDouble();
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<PdfWord> words;
    for (auto m = word.globalMatch(html); m.hasNext();) {
        const auto w = m.next();
        words.append({w.captured(5), w.captured(1).toDouble(), w.captured(2).toDouble(),
                      w.captured(3).toDouble(), w.captured(4).toDouble()});
    }
    return words;
}

// The first word with that text; nullptr when there is none.
inline const PdfWord *FindWord(const QList<PdfWord> &words, const QString &text)
{
    for (const PdfWord &w : words)
        if (w.text == text)
            return &w;
    return nullptr;
}
