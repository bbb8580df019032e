#pragma once

// Generated catalogue records for the benchmarks: 14 of the generic columns filled the way a
// records office fills them, every 50th title with a CR LF line break.

#include "auth/password_hash.h"
#include "database_builder.h"
#include "db/connection.h"
#include "db/database_key.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

inline void GenerateRecords(db::Connection &c, int rows, const QString &table = QStringLiteral("W_A"))
{
    static const QStringList words = {QStringLiteral("关于"), QStringLiteral("年度"), QStringLiteral("工作"),
                                      QStringLiteral("总结"), QStringLiteral("报告"), QStringLiteral("通知"),
                                      QStringLiteral("会议"), QStringLiteral("纪要"), QStringLiteral("计划"),
                                      QStringLiteral("安排")};
    c.beginTrans();
    const QString sql = QStringLiteral(
                            "insert into %1(AS01,AS02,AS03,AS07,AS14,AS15,AS50,AI01,AI02,AC02,AC03,AC10,AD01,AF01) "
                            "values(:s1,:s2,:s3,:s7,:s14,:s15,:s50,:i1,:i2,:c2,:c3,:c10,:d1,:f1)")
                            .arg(table);
    for (int i = 0; i < rows; ++i) {
        QString title;
        for (int w = 0; w < 8; ++w)
            title += words[(i * 7 + w * 3) % words.size()];
        if (i % 50 == 0)
            title += QStringLiteral("\r\n附注");
        c.execute(sql, {{"s1", QStringLiteral("办发〔%1〕%2号").arg(2000 + i % 25).arg(i % 300)},
                        {"s2", QStringLiteral("办公室")},
                        {"s3", QString::number(i / 20)},
                        {"s7", QStringLiteral("J001")},
                        {"s14", QStringLiteral("J001-WS·%1-%2").arg(2000 + i % 25).arg(100000 - i, 6, 10, QLatin1Char('0'))},
                        {"s15", QStringLiteral("0102")},
                        {"s50", title},
                        {"i1", 2000 + i % 25},
                        {"i2", i % 500},
                        {"c2", 1 + i % 5},
                        {"c3", 1 + i % 3},
                        {"c10", 1 + i % 2},
                        {"d1", 36526.0 + i % 9000},
                        {"f1", (i % 100) / 4.0}});
    }
    c.commitTrans();
}

// A database made from the schema in a temporary program folder, opened, with generated
// records in W_A.
struct BenchDatabase {
    QTemporaryDir dir;
    QByteArray key = "benchkey0123456789ab";
    QString path = QDir(dir.path()).filePath(QStringLiteral("data130.dbf"));
    db::Connection connection;

    explicit BenchDatabase(int rows)
    {
        PasswordHash::setCost(PasswordHash::Cost::Minimal);
        DatabaseBuilder::create(path, key, QStringLiteral("bench"));
        connection.open(path, key);
        GenerateRecords(connection, rows);
    }

    // Closes the benchmark's own connection and leaves the key where the program's data
    // module finds it, for a data module opened on this folder.
    void handOver()
    {
        connection.close();
        qputenv(db::DatabaseKey::environmentVariable(), key);
    }
};
