// Lays out and paints the delivered catalogue list (归档文件目录) over 2 000 generated records
// into a PDF, and paints the very same texts and lines straight into a QPdfWriter in a loop
// (QPainter's own word wrap, no layout of ours) in the same run. Prints both times and their
// ratio, and the layout time alone: what the preview waits for before its first page.

#include "bench_stats.h"
#include "report/report_layout.h"
#include "report/report_painter.h"
#include "report/template_io.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextStream>

using namespace report;

namespace {

ReportData records(int count)
{
    static const QStringList titles = {
        QStringLiteral("关于印发《档案管理工作规范》的通知"),
        QStringLiteral("关于召开年度档案工作会议的通知"),
        QStringLiteral("市人民政府办公室关于进一步加强机关档案工作、提高档案信息化水平、推进电子文件单套制归档试点工作的实施意见"),
        QStringLiteral("年度工作总结"),
    };
    auto t = std::make_shared<MemoryTable>(QStringList{"AS07", "AI01", "AI02", "AS02", "AS01", "AS50", "AD01", "AI03", "AS13"});
    for (int i = 0; i < count; ++i)
        t->addRow({QStringLiteral("W001"), 2024, i + 1, QStringLiteral("市档案局办公室"),
                   QStringLiteral("办发〔2024〕%1号").arg(i + 1), titles[i % titles.size()], QDate(2024, 1, 1).addDays(i % 360),
                   1 + i % 9, i % 11 == 0 ? QStringLiteral("复印件") : QString()});
    ReportData data;
    data.addTable(QStringLiteral("T"), t);
    data.setVariableCallback([](const QString &name, const RowContext &) -> std::optional<QVariant> {
        if (name == QLatin1String("AC03NAME"))
            return QStringLiteral("永久");
        if (name == QLatin1String("AC02NAME"))
            return QStringLiteral("办公室");
        return std::nullopt;
    });
    return data;
}

// The same texts and lines, painted as a program without a report engine would.
double paintStraight(const ReportDocument &doc, const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QPdfWriter writer(path);
    writer.setResolution(600);
    applyPageSetup(writer, doc.page);
    QPainter p(&writer);
    const double scale = writer.logicalDpiX() / 25.4;
    const QString total = QString::number(doc.pageCount());
    for (int page = 0; page < doc.pageCount(); ++page) {
        if (page > 0)
            writer.newPage();
        p.save();
        p.scale(scale, scale);
        for (const DisplayItem &i : doc.pages[std::size_t(page)].items) {
            if (i.kind == DisplayItem::Kind::Line) {
                p.setPen(QPen(Qt::black, i.penWidth));
                p.drawLine(i.line);
            } else if (i.kind == DisplayItem::Kind::Rect) {
                p.setPen(QPen(Qt::black, i.penWidth));
                p.drawRect(i.rect);
            } else if (i.kind == DisplayItem::Kind::Text) {
                QString text = i.deferred;
                for (const TextLine &l : i.lines)
                    text += l.text;
                text.replace(QChar(kTotalPagesMarker), total);
                p.save();
                constexpr double k = kFontUnitsPerMm;
                p.scale(1 / k, 1 / k);
                p.setFont(doc.fonts[std::size_t(i.font)]);
                p.drawText(QRectF(i.rect.topLeft() * k, i.rect.size() * k).adjusted(k, k / 2, -k, -k / 2),
                           int(i.align) | Qt::TextWordWrap, text);
                p.restore();
            }
        }
        p.restore();
    }
    p.end();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const Template tpl = loadTemplate(QStringLiteral(TOLM_SOURCE_DIR "/templates/S_PRINT3.fr3"));
    const ReportData data = records(2000);
    QTemporaryDir dir;
    layoutReport(tpl, records(50)); // fonts and caches warm, as in a running program

    double bestLayout = 1e9, bestEngine = 1e9, bestStraight = 1e9;
    int pages = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        const ReportDocument doc = layoutReport(tpl, data);
        const double layout = timer.nsecsElapsed() / 1e6;
        writePdf(doc, dir.filePath(QStringLiteral("engine.pdf")));
        const double engine = timer.nsecsElapsed() / 1e6;
        const double straight = paintStraight(doc, dir.filePath(QStringLiteral("straight.pdf")));
        bestLayout = std::min(bestLayout, layout);
        bestEngine = std::min(bestEngine, engine);
        bestStraight = std::min(bestStraight, straight);
        pages = doc.pageCount();
    }
    out << "catalogue list of 2000 records, " << pages << " pages (best of 3)\n"
        << "  layout alone (before the first preview page): " << qRound(bestLayout) << " ms\n"
        << "  layout and painting into a PDF:                " << qRound(bestEngine) << " ms\n"
        << "  the same texts and lines painted straight:     " << qRound(bestStraight) << " ms\n"
        << "  ratio engine / straight: " << QString::number(bestEngine / bestStraight, 'f', 2) << " (goal at most 1.5)\n";
    return 0;
}
