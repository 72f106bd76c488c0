#pragma once

#include <QString>
#include <QStringList>

// The Code 128 barcodes on the pages of a PDF, read as a scanner would: every page rendered
// to a grey image (pdftoppm, dpi dots per inch) and searched. In reading order; empty when
// the file cannot be rendered.
QStringList BarcodesInPdf(const QString &pdfFile, int dpi = 300);
