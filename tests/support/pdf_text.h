#pragma once

#include "report/report_document.h"

#include <QList>
#include <QRectF>
#include <QString>

// The text of a PDF file as pdftotext reads it (poppler-utils, installed by
// scripts/install-deps), in the order it was drawn; a text in parentheses saying why not when it
// cannot be read.
QString PdfText(const QString &path);

// The lines of text the document's pages show (page counts aside) that a PDF's text, as
// PdfText gives it, does not hold: each line must read back whole, spaces aside. Empty when
// every line reads back.
QStringList LinesNotInPdfText(const report::ReportDocument &doc, const QString &pdfText);

// A page of a PDF file as pdftotext reads it with the boxes of its words: its size and where
// its text reaches, in points.
struct PdfPage {
    QSizeF size;
    QRectF text; // the box round all its words
};
// The pages of a PDF file; none when it cannot be read.
QList<PdfPage> PdfPages(const QString &path);
