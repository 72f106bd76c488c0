/*
 * Collects the texts of the Code 128 barcodes in a PDF. pdftoppm renders every page as a grey PNG
 * into a temporary folder. The pages are read back sorted by file name, converted to 8-bit grey
 * and searched by ZXing. Each valid result is appended in that order. A render that fails or
 * outlasts 60 seconds yields an empty list.
 */
#include "Barcodes.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <ZXing/ReadBarcode.h>

QStringList BarcodesInPdf(const QString &pdfFile, int dpi)
{
    QStringList found;
    QTemporaryDir dir;
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
             QStringLiteral("-png"), pdfFile, dir.path() + QStringLiteral("/page")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return found;
    const QStringList pages = QDir(dir.path()).entryList({QStringLiteral("page*.png")},
                                                         QDir::Files, QDir::Name);
    for (const QString &page : pages) {
        const QImage image = QImage(dir.path() + QLatin1Char('/') + page)
                                 .convertToFormat(QImage::Format_Grayscale8);
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::Code128);
        hints.setTryHarder(true);
        const ZXing::ImageView view(image.constBits(), image.width(), image.height(),
                                    ZXing::ImageFormat::Lum, int(image.bytesPerLine()));
        for (const ZXing::Result &r : ZXing::ReadBarcodes(view, hints))
            if (r.isValid())
                found << QString::fromStdWString(r.text());
    }
    return found;
}
