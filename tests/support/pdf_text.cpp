#include "pdf_text.h"

#include <QProcess>
#include <QRegularExpression>

namespace {

// What pdftotext writes of the file with these options (before them, the file), or why not.
QString pdftotext(const QStringList &options, const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  QStringList(options) << QStringLiteral("-enc") << QStringLiteral("UTF-8") << path << QStringLiteral("-"));
    if (!process.waitForStarted(10000))
        return QStringLiteral("(pdftotext did not start: install poppler-utils with scripts/install-deps)");
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("(pdftotext could not read %1: %2)").arg(path, QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

QString PdfText(const QString &path)
{
    return pdftotext({QStringLiteral("-raw")}, path);
}

QList<PdfPage> PdfPages(const QString &path)
{
    static const QRegularExpression page(QStringLiteral(R"re(<page width="([\d.]+)" height="([\d.]+)">)re"));
    static const QRegularExpression word(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">)re"));
    QList<PdfPage> pages;
    const QString html = pdftotext({QStringLiteral("-bbox")}, path);
    qsizetype at = 0;
    for (QRegularExpressionMatch m = page.match(html); m.hasMatch(); m = page.match(html, at)) {
        at = m.capturedEnd();
        const qsizetype end = html.indexOf(QStringLiteral("</page>"), at);
        PdfPage p;
        p.size = QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
        for (auto w = word.globalMatch(html.mid(at, end < 0 ? -1 : end - at)); w.hasNext();) {
            const QRegularExpressionMatch found = w.next();
            p.text |= QRectF(QPointF(found.captured(1).toDouble(), found.captured(2).toDouble()),
                             QPointF(found.captured(3).toDouble(), found.captured(4).toDouble()));
        }
        pages << p;
    }
    return pages;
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
