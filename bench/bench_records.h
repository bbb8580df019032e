#pragma once

// Generated catalogue records for the benchmarks: 14 of the generic columns filled the way a
// records office fills them, every 50th title with a CR LF line break. The archive number is
// composed as the add form composes it (fonds-WS·year-retention-department-item, with the
// delivered short codes of AC03 and AC02 and the item counted within its year, retention and
// department), the document number as issuers write it ("市财发〔2019〕12号").

#include "auth/password_hash.h"
#include "core/base_dm.h"
#include "core/base_var.h"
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
    static const QStringList retention = {QStringLiteral("Y"), QStringLiteral("C"), QStringLiteral("D")};
    static const QStringList department = {QStringLiteral("BGS"), QStringLiteral("DQ"), QStringLiteral("RS"),
                                           QStringLiteral("CW"), QStringLiteral("YW")};
    static const QStringList issuers = {QStringLiteral("市财发"), QStringLiteral("市政发"), QStringLiteral("市政办发"),
                                        QStringLiteral("市人社发"), QStringLiteral("市发改发"), QStringLiteral("办发")};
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
        const int year = 2000 + i % 25;
        // Every 150 records hold each issuer and year once; every 75 each year, AC03 and AC02.
        const QString documentNumber =
            QStringLiteral("%1〔%2〕%3号").arg(issuers[(i / 25) % issuers.size()]).arg(year).arg(1 + i / 150);
        const QString archiveNumber = QStringLiteral("J001-WS·%1-%2-%3-%4")
                                          .arg(year)
                                          .arg(retention[i % 3], department[i % 5])
                                          .arg(1 + i / 75, 4, 10, QLatin1Char('0'));
        c.execute(sql, {{"s1", documentNumber},
                        {"s2", QStringLiteral("办公室")},
                        {"s3", QString::number(i / 20)},
                        {"s7", QStringLiteral("J001")},
                        {"s14", archiveNumber},
                        {"s15", QStringLiteral("0102")},
                        {"s50", title},
                        {"i1", year},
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

// The program on the benchmark's folder as after start-up and the administrator's login: the
// data module opened on the database and its caches loaded. Rights are the caller's to set.
struct BenchProgram {
    explicit BenchProgram(BenchDatabase &bench) : dm((bench.handOver(), bench.dir.path()))
    {
        dm.DataModuleCreate();
        AppGlobals &g = Globals();
        g.CurUserID = QStringLiteral("0000");
        g.CurUserName = QStringLiteral("bench");
    }

    Tfrm_base_dm dm;
};
