#pragma once

#include <QString>
#include <QStringList>

// The Code 128 barcode of each page of a PDF, read as a scanner would: every page rendered
// to a grey image (pdftoppm, dpi dots per inch) and searched for one code. In page order;
// empty when the file cannot be rendered.
QStringList BarcodesInPdf(const QString &pdfFile, int dpi = 300);
