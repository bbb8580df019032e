#pragma once

#include "report/report_document.h"

#include <QString>

// The text of a PDF file as pdftotext reads it (poppler-utils, installed by
// scripts/install-deps), in the order it was drawn; a text in parentheses saying why not when it
// cannot be read.
QString PdfText(const QString &path);

// The lines of text the document's pages show (page counts aside) that a PDF's text, as
// PdfText gives it, does not hold: each line must read back whole, spaces aside. Empty when
// every line reads back.
QStringList LinesNotInPdfText(const report::ReportDocument &doc, const QString &pdfText);
