#include "report_painter.h"

#include "pdf_text_map.h"
#include "shell/staged_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>


namespace report {

void paintPage(QPainter &painter, const ReportDocument &doc, int page, double pxPerMm)
{
    if (page < 0 || page >= doc.pageCount())
        return;
    const QString total = doc.totalPagesText(page);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(pxPerMm, pxPerMm);
    QPen pen(Qt::black);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    doc.pages[std::size_t(page)].items.forEach([&](const PlacedItem &placed) {
        const DisplayItem &item = placed.shape;
        switch (item.kind) {
        case DisplayItem::Kind::Line:
            pen.setColor(item.color);
            pen.setWidthF(item.penWidth);
            painter.setPen(pen);
            painter.drawLine(placed.line());
            break;
        case DisplayItem::Kind::Rect:
            pen.setColor(item.color);
            pen.setWidthF(item.penWidth);
            painter.setPen(item.penWidth > 0 ? pen : QPen(Qt::NoPen));
            painter.setBrush(item.fill.isValid() ? QBrush(item.fill) : QBrush(Qt::NoBrush));
            painter.drawRect(placed.rect());
            painter.setBrush(Qt::NoBrush);
            break;
        case DisplayItem::Kind::Image: {
            const QRectF rect = placed.rect();
            const QSizeF size = QSizeF(item.image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
            const QRectF target(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);
            painter.drawImage(target, item.image);
            break;
        }
        case DisplayItem::Kind::Bars: {
            std::vector<QRectF> bars = item.bars;
            for (QRectF &b : bars)
                b.translate(placed.origin);
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(Qt::NoPen);
            painter.setBrush(item.color);
            painter.drawRects(bars.data(), int(bars.size()));
            painter.restore();
            break;
        }
        case DisplayItem::Kind::Text: {
            const QRectF rect = placed.rect();
            painter.save();
            if (item.clip)
                painter.setClipRect(rect, Qt::IntersectClip);
            painter.scale(1 / kFontUnitsPerMm, 1 / kFontUnitsPerMm);
            painter.setFont(doc.fonts[std::size_t(item.font)]);
            painter.setPen(item.color);
            if (const QStringView deferred = placed.deferred(); !deferred.isEmpty()) {
                constexpr double k = kFontUnitsPerMm;
                const QRectF r(rect.topLeft() * k, rect.size() * k);
                const QString text = deferred.toString().replace(QChar(kTotalPagesMarker), total);
                painter.drawText(r.adjusted(k, k / 2, -k, -k / 2), int(item.align) | Qt::TextWordWrap, text);
            } else {
                for (const TextRun &run : placed.runs) {
                    if (run.deferred)
                        continue; // an item without lines
                    const QStringView text = placed.text(run);
                    painter.drawText(run.pos * kFontUnitsPerMm, QString::fromRawData(text.data(), text.size()));
                }
            }
            painter.restore();
            break;
        }
        }
    });
    painter.restore();
}

void applyPageSetup(QPagedPaintDevice &device, const PageSetup &page)
{
    const bool landscape = page.landscape();
    const QSizeF portrait = landscape ? QSizeF(page.height, page.width) : QSizeF(page.width, page.height);
    const QPageLayout layout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                             landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                             QPageLayout::Millimeter);
    device.setPageLayout(layout);
}

namespace {

bool paintAll(const ReportDocument &doc, QPagedPaintDevice &device, QPainter &painter, int first, int last,
              const PrintProgress &progress = {})
{
    const double pxPerMm = device.logicalDpiX() / 25.4;
    for (int i = first; i <= last; ++i) {
        if (i > first)
            device.newPage();
        paintPage(painter, doc, i, pxPerMm);
        if (progress && !progress(i - first + 1, last - first + 1))
            return false;
    }
    return true;
}

// The PDF engine does not report a write that failed (a disk that filled up): a file cut short
// lacks the end-of-file mark the engine writes last.
bool endsAsWholePdf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kTail = 32;
    if (file.size() > kTail && !file.seek(file.size() - kTail))
        return false;
    return file.read(kTail).trimmed().endsWith("%%EOF");
}

// Puts a PDF file that the engine has written whole in its place, its text reading as the
// pages show it; a file not written whole goes, and what was there before stays.
bool finishPdfFile(Shell::StagedFile &file, bool written, const std::function<bool(const QString &)> &complete)
{
    if (file.direct()) // a device takes the bytes as they come: nothing to check or take back
        return written;
    if (written && endsAsWholePdf(file.writingPath()) && (!complete || complete(file.writingPath())))
        return file.commit();
    file.discard();
    return false;
}

// Makes the file's text read as the document's pages show it.
std::function<bool(const QString &)> mendTextOf(const ReportDocument &doc)
{
    return [&doc](const QString &path) { return mendPdfTextMaps(path, doc.fonts, doc.shownText()); };
}

// The file a message names: the name chosen, and where it leads when it is a link.
QString shownFile(const QString &chosen)
{
    const QString file = QDir::toNativeSeparators(chosen);
    if (!QFileInfo(chosen).isSymLink())
        return file;
    return QStringLiteral("%1\n（链接指向 %2）").arg(file, QDir::toNativeSeparators(Shell::linkedFile(chosen)));
}

} // namespace

bool printDocument(const ReportDocument &doc, QPrinter &printer, const PrintProgress &progress)
{
    printer.setFullPage(true);
    // The page range chosen in the print dialog, else every page.
    const int first = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
    const int last = printer.toPage() > 0 ? std::min(printer.toPage(), doc.pageCount()) - 1 : doc.pageCount() - 1;
    if (first > last)
        return false;
    // Printing to a file, the printer cannot drop a job it has begun: it writes out the pages
    // so far as a whole file. So the file is staged, and takes its place only when whole.
    StagedPrint staged(printer);
    if (!staged.open())
        return false;
    QPainter painter;
    bool printed = painter.begin(&printer);
    if (printed) {
        printed = paintAll(doc, printer, painter, first, last, progress);
        if (!printed)
            printer.abort();
        printed = painter.end() && printed;
    }
    return staged.finish(printed, mendTextOf(doc));
}

StagedPrint::StagedPrint(QPrinter &printer) : m_printer(printer), m_output(printer.outputFileName()) {}

StagedPrint::~StagedPrint()
{
    if (m_file)
        m_printer.setOutputFileName(m_output);
}

bool StagedPrint::open()
{
    if (m_output.isEmpty())
        return true;
    m_file = std::make_unique<Shell::StagedFile>(m_output);
    if (!m_file->open())
        return false;
    m_printer.setOutputFileName(m_file->writingPath());
    return true;
}

bool StagedPrint::finish(bool printed, const std::function<bool(const QString &)> &complete)
{
    if (!m_file)
        return printed;
    m_printer.setOutputFileName(m_output);
    return finishPdfFile(*m_file, printed, complete);
}

QString printFailureText(const QPrinter &printer, bool begun)
{
    const QString chosen = printer.outputFileName();
    if (chosen.isEmpty())
        return begun ? QStringLiteral("打印没有完成：打印机“%1”没有收到全部页。\n请检查打印机后重新打印。").arg(printer.printerName())
                     : QStringLiteral("打印机“%1”不能开始打印。\n请检查打印机已连接、已开机，然后重新打印。").arg(printer.printerName());
    if (const auto guard = db::GuardedFiles::guardOf(chosen); guard != db::GuardedFiles::Guard::None)
        return db::GuardedFiles::refusalText(guard, chosen);
    const QString file = shownFile(chosen);
    if (!begun)
        return QStringLiteral("不能打印到文件\n%1\n请检查文件夹存在并可写入，然后重新打印。").arg(file);
    // A print that failed has left the file it was for as it was: one there before, or none.
    return QFileInfo(Shell::linkedFile(chosen)).isFile()
               ? QStringLiteral("文件没有写入，原有的文件未改动\n%1\n请检查磁盘空间后重新打印。").arg(file)
               : QStringLiteral("文件没有写完，未完成的文件已删除\n%1\n请检查磁盘空间后重新打印。").arg(file);
}

bool writePdf(const ReportDocument &doc, const QString &path)
{
    Shell::StagedFile file(path);
    if (!file.open())
        return false;
    bool written = false;
    {
        QPdfWriter writer(file.writingPath());
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("tolm"));
        applyPageSetup(writer, doc.page);
        QPainter painter;
        if (painter.begin(&writer)) {
            paintAll(doc, writer, painter, 0, doc.pageCount() - 1);
            written = painter.end();
        }
    }
    return finishPdfFile(file, written, mendTextOf(doc));
}

QImage renderPage(const ReportDocument &doc, int page, double dpi)
{
    const double pxPerMm = dpi / 25.4;
    QImage image(QSize(int(std::ceil(doc.page.width * pxPerMm)), int(std::ceil(doc.page.height * pxPerMm))),
                 QImage::Format_RGB32);
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(painter, doc, page, pxPerMm);
    painter.end();
    return image;
}

} // namespace report
