#include "pdf_text.h"

#include <QProcess>
#include <QRegularExpression>

QString PdfText(const QString &path)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                                                  QStringLiteral("-")});
    if (!pdftotext.waitForStarted(10000))
        return QStringLiteral("(pdftotext did not start: install poppler-utils with scripts/install-deps)");
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitStatus() != QProcess::NormalExit || pdftotext.exitCode() != 0)
        return QStringLiteral("(pdftotext could not read %1: %2)").arg(path, QString::fromUtf8(pdftotext.readAllStandardError()));
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

QStringList LinesNotInPdfText(const report::ReportDocument &doc, const QString &pdfText)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QString read = QString(pdfText).remove(space);
    QStringList missing;
    for (int p = 0; p < doc.pageCount(); ++p)
        for (const report::DisplayItem &item : doc.pages[std::size_t(p)].items.inFull())
            for (const report::TextLine &line : item.lines)
                if (const QString text = QString(line.text).remove(space); !text.isEmpty() && !read.contains(text))
                    missing << line.text;
    return missing;
}
