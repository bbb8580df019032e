// Adds 200 files of 1 MB each as attachments of one record through the attachment store (one
// transaction per file: the row, the copy under the row's key), and, in the same run, copies
// the same files with cp and inserts the same number of rows one transaction each. Prints both
// times and their ratio. Then lists 1 000 attachments of one record in the panel's list in
// each view style, against reading the same rows alone.

#include "bench_records.h"
#include "bench_stats.h"
#include "core/attachment_store.h"
#include "core/base_fillers.h"
#include "core/base_func.h"
#include "db/connection.h"
#include "db/query.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>
#include <algorithm>

namespace {

constexpr int kFiles = 200;
constexpr int kFileSize = 1024 * 1024;
constexpr int kListed = 1000;

QStringList makeFiles(const QString &folder)
{
    QDir().mkpath(folder);
    QStringList files;
    QByteArray data(kFileSize, Qt::Uninitialized);
    for (int i = 0; i < kFiles; ++i) {
        QRandomGenerator(i).fillRange(reinterpret_cast<quint32 *>(data.data()), kFileSize / 4);
        const QString path = QDir(folder).filePath(QStringLiteral("扫描件%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(data);
        files << path;
    }
    return files;
}

void emptyFolder(const QString &folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

double baseline(db::Connection &c, const QStringList &files, const QString &target)
{
    emptyFolder(target);
    QElapsedTimer t;
    t.start();
    QProcess cp;
    cp.start(QStringLiteral("cp"), QStringList(files) << target);
    cp.waitForFinished(-1);
    for (const QString &file : files) {
        c.beginTrans();
        c.execute(QStringLiteral("insert into W_BIN (IFID, SFILENAME, sfileext) values (:o, :n, :e)"),
                  {{"o", 1}, {"n", QFileInfo(file).fileName()}, {"e", QStringLiteral(".jpg")}});
        c.commitTrans();
    }
    return t.nsecsElapsed() / 1e6;
}

double throughStore(db::Connection &c, const QStringList &files, const QString &upload)
{
    emptyFolder(upload);
    AttachmentStore store(&c, QStringLiteral("W_BIN"), upload);
    db::Query work(&c);
    QElapsedTimer t;
    t.start();
    for (const QString &file : files)
        if (store.addFile(work, 1, file) == 0)
            qFatal("an attachment was not stored");
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    BenchDatabase bench(2);
    db::Connection &c = bench.connection;
    QTextStream out(stdout);

    const QString root = bench.dir.path();
    const QStringList files = makeFiles(root + QStringLiteral("/chosen"));
    double base = 1e300, ours = 1e300;
    for (int round = 0; round < 5; ++round) {
        base = std::min(base, baseline(c, files, root + QStringLiteral("/copied")));
        c.execute(QStringLiteral("delete from W_BIN"));
        ours = std::min(ours, throughStore(c, files, root + QStringLiteral("/W_UPFILE")));
        c.execute(QStringLiteral("delete from W_BIN"));
    }
    out << QStringLiteral("add %1 files of 1 MB: cp + inserts %2 ms, attachment store %3 ms, ratio %4\n")
               .arg(kFiles)
               .arg(base, 0, 'f', 1)
               .arg(ours, 0, 'f', 1)
               .arg(ours / base, 0, 'f', 2);

    // 1 000 attachments of record 2.
    c.beginTrans();
    for (int i = 0; i < kListed; ++i)
        c.execute(QStringLiteral("insert into W_BIN (IFID, SFILENAME, sfileext) values (2, :n, '.pdf')"),
                  {{"n", QStringLiteral("文件%1.pdf").arg(i, 4, 10, QLatin1Char('0'))}});
    c.commitTrans();
    db::Query record(&c), work(&c);
    record.setSql(QStringLiteral("select * from W_A where AIID=2"));
    record.open();
    double rowsOnly = 1e300;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        AttachmentStore(&c, QStringLiteral("W_BIN"), QString()).list(work, 2);
        rowsOnly = std::min(rowsOnly, t.nsecsElapsed() / 1e6);
    }
    QListWidget list;
    list.resize(600, 160);
    list.setWrapping(true);
    list.show();
    const struct {
        const char *name;
        QListView::ViewMode mode;
        QListView::Flow flow;
        int icon;
    } styles[] = {{"large icons", QListView::IconMode, QListView::LeftToRight, 32},
                  {"small icons", QListView::ListMode, QListView::LeftToRight, 16},
                  {"list", QListView::ListMode, QListView::TopToBottom, 16}};
    for (const auto &style : styles) {
        list.setViewMode(style.mode);
        list.setFlow(style.flow);
        list.setIconSize(QSize(style.icon, style.icon));
        double best = 1e300;
        for (int round = 0; round < 5; ++round) {
            QElapsedTimer t;
            t.start();
            ListAttachments(&list, record, work, QStringLiteral("W_BIN"));
            list.repaint();
            QCoreApplication::processEvents();
            best = std::min(best, t.nsecsElapsed() / 1e6);
        }
        out << QStringLiteral("list %1 attachments, %2: %3 ms (reading the rows alone %4 ms)\n")
                   .arg(list.count())
                   .arg(QLatin1String(style.name))
                   .arg(best, 0, 'f', 1)
                   .arg(rowsOnly, 0, 'f', 1);
    }
    return 0;
}
