// The backup of a clinic kept on a PostgreSQL server, against a throwaway cluster the test
// starts itself: the archive written and verified, a failure leaving no target, and the
// password kept off every command line.
#include "core/modutarnxt.h"
#include "core/schema.h"
#include "db/server/serverdump.h"
#include "maint/datacopy.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <libpq-fe.h>

using namespace qh;
using maint::DataCopy;

namespace {

QString typeOf(FieldType t)
{
    switch (t) {
    case FieldType::Integer:
    case FieldType::Currency: return QStringLiteral("bigint");
    case FieldType::LongBinary: return QStringLiteral("bytea");
    case FieldType::Text:
    case FieldType::Memo:
    case FieldType::Date: break;
    }
    return QStringLiteral("text");
}

// Runs statements on the server directly; false with the server's words in why.
bool runSql(const QString &conninfo, const QStringList &statements, QString *why)
{
    PGconn *c = PQconnectdb(conninfo.toUtf8().constData());
    bool ok = PQstatus(c) == CONNECTION_OK;
    for (const QString &sql : statements) {
        if (!ok)
            break;
        PGresult *r = PQexec(c, sql.toUtf8().constData());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
    }
    if (!ok)
        *why = QString::fromUtf8(PQerrorMessage(c));
    PQfinish(c);
    return ok;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

} // namespace

class TstServerBackup : public QObject {
    Q_OBJECT

private:
    QTemporaryDir clusterHome;
    QString clusterDir;
    QString server; // "host=... port=... user=postgres" without a database
    std::optional<test::TempClinic> clinic;
    std::optional<QTemporaryDir> out;

    QString onDatabase(const QString &name) const { return server + QStringLiteral(" dbname=") + name; }

private slots:
    void initTestCase()
    {
        // The server runs as the postgres user, which must reach the cluster's folder.
        QFile::setPermissions(clusterHome.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        clusterDir = clusterHome.filePath(QStringLiteral("pg"));
        QProcess start;
        start.start(QStringLiteral(QINGHE_PG_CLUSTER), {QStringLiteral("start"), clusterDir});
        QVERIFY(start.waitForFinished(120000));
        const QString err = QString::fromLocal8Bit(start.readAllStandardError());
        if (start.exitCode() == 3)
            QSKIP(qPrintable(QStringLiteral("no PostgreSQL server binaries on this machine: ") + err.trimmed()));
        QVERIFY2(start.exitCode() == 0, qPrintable(err));
        server = QString::fromUtf8(start.readAllStandardOutput()).trimmed().remove(QRegularExpression(QStringLiteral(" dbname=\\S+")));

        QString why;
        QVERIFY2(runSql(onDatabase(QStringLiteral("postgres")),
                        {QStringLiteral("create database clinic"), QStringLiteral("create database other")}, &why),
                 qPrintable(why));
        QStringList ddl;
        for (const TableDef &t : clinicSchema()) {
            QStringList cols;
            for (const FieldDef &f : t.fields)
                cols << QStringLiteral("\"%1\" %2").arg(QString::fromLatin1(f.name), typeOf(f.type));
            ddl << QStringLiteral("create table \"%1\" (%2)").arg(QString::fromLatin1(t.name), cols.join(QStringLiteral(", ")));
        }
        ddl << QStringLiteral("insert into xtzlqk(xt001) values('青禾诊所')")
            << QStringLiteral("insert into hzblzl(blbm, blxm, blsj) values('000001', '王芳', '2024-03-01 08:00:00'), ('000002', 'O''Neil', null)")
            << QStringLiteral("insert into ycyltb(ycbm, rksl, rkje, ycyl) values('麻黄', 10000000, 2000000, 10000000)");
        QVERIFY2(runSql(onDatabase(QStringLiteral("clinic")), ddl, &why), qPrintable(why));
        QVERIFY2(runSql(onDatabase(QStringLiteral("other")), {QStringLiteral("create table ledger(a int)"), QStringLiteral("insert into ledger values(1)")}, &why),
                 qPrintable(why));
    }
    void cleanupTestCase()
    {
        if (!clusterDir.isEmpty())
            QProcess::execute(QStringLiteral(QINGHE_PG_CLUSTER), {QStringLiteral("stop"), clusterDir});
    }
    void init()
    {
        clinic.emplace(false); // no data file: the clinic lives on the server
        out.emplace();
    }
    void cleanup()
    {
        qunsetenv("QINGHE_DATABASE");
        clinic.reset();
        out.reset();
    }

    void backup_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("existing"); // an older backup lies at the target
        QTest::addColumn<QString>("failure"); // "" when the backup succeeds
        QTest::newRow("the clinic's database") << "clinic" << false << QString();
        QTest::newRow("over an older backup") << "clinic" << true << QString();
        QTest::newRow("no such database: no target") << "nosuch" << false << "nosuch";
        QTest::newRow("no such database: older backup kept") << "nosuch" << true << "pg_dump";
        QTest::newRow("not the clinic's tables") << "other" << false << "缺少 23 个数据表的数据";
    }
    void backup()
    {
        QFETCH(QString, database);
        QFETCH(bool, existing);
        QFETCH(QString, failure);
        qputenv("QINGHE_DATABASE", onDatabase(database).toUtf8());
        const QString target = out->filePath(QStringLiteral("诊所 备份.dump"));
        if (existing) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("older backup");
        }
        const db::Store store = db::Store::fromSettings(clinic->dbPath()); // the settings just made
        DataCopy copy;
        QCOMPARE(copy.checkBackup(store, target), std::nullopt); // the data folder holds no file: the server is the data
        QString error;
        try {
            copy.backup(store, target);
        } catch (const DbError &e) {
            error = e.description();
        }
        QCOMPARE(leftovers(out->path()), QStringList());
        if (!failure.isEmpty()) {
            QVERIFY2(error.contains(failure), qPrintable(error));
            if (existing)
                QCOMPARE(bytesOf(target), QByteArray("older backup"));
            else
                QVERIFY(!QFileInfo::exists(target));
            return;
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE((QFileInfo(target).permissions() & QFile::Permissions::fromInt(0x7077)).toInt(),
                 (QFile::ReadOwner | QFile::WriteOwner).toInt());
        QStringList tables;
        for (const TableDef &t : clinicSchema())
            tables << QString::fromLatin1(t.name);
        QCOMPARE(db::whatIsWrongWithDump(target, tables), std::nullopt);
        QProcess data;
        data.start(QStringLiteral("pg_restore"), {QStringLiteral("--data-only"), QStringLiteral("--table=hzblzl"), QStringLiteral("--file=-"), target});
        QVERIFY(data.waitForFinished(30000));
        const QString rows = QString::fromUtf8(data.readAllStandardOutput());
        QVERIFY2(rows.contains(QStringLiteral("王芳")) && rows.contains(QStringLiteral("O'Neil")), qPrintable(rows));
    }

    // The scheduled backup of the command line takes the same way.
    void commandLine_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<int>("status");
        QTest::newRow("done") << "clinic" << 0;
        QTest::newRow("failed") << "nosuch" << 1;
    }
    void commandLine()
    {
        QFETCH(QString, database);
        QFETCH(int, status);
        qputenv("QINGHE_DATABASE", onDatabase(database).toUtf8());
        const QString target = out->filePath(QStringLiteral("nightly.dump"));
        QCOMPARE(maint::backupFromCommandLine(db::Store::fromSettings(clinic->dbPath()), target), status);
        QCOMPARE(QFileInfo::exists(target), status == 0);
    }

    // The password reaches pg_dump only through its environment.
    void passwordOffTheCommandLine_data()
    {
        QTest::addColumn<QString>("conninfo");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("kept"); // a part of the connection the arguments keep
        QTest::newRow("keywords") << "host=db.clinic port=5433 dbname=qinghe user=reception password=s3cret sslmode=verify-full"
                                  << "s3cret" << "sslmode='verify-full'";
        QTest::newRow("quoted") << "host=db.clinic dbname='诊所' user=reception password='it\\'s s3cret'" << "it's s3cret" << "dbname='诊所'";
        QTest::newRow("URI") << "postgresql://reception:s3cret@db.clinic:5433/qinghe?sslrootcert=/etc/ca.crt" << "s3cret"
                             << "sslrootcert='/etc/ca.crt'";
        QTest::newRow("none: ~/.pgpass") << "host=db.clinic dbname=qinghe user=reception" << QString() << "user='reception'";
    }
    void passwordOffTheCommandLine()
    {
        QFETCH(QString, conninfo);
        QFETCH(QString, password);
        QFETCH(QString, kept);
        qunsetenv("PGPASSWORD");
        db::DatabaseSettings settings;
        settings.engine = db::Engine::Server;
        settings.conninfo = conninfo.toUtf8();
        const db::ToolConnection c = db::toolConnection(settings);
        const QString args = db::dumpArguments(c, QStringLiteral("/tmp/x.dump")).join(u' ');
        QVERIFY2(args.contains(kept), qPrintable(args));
        QVERIFY2(!args.contains(QStringLiteral("password=")), qPrintable(args));
        if (password.isEmpty()) {
            QVERIFY(!c.environment.contains(QStringLiteral("PGPASSWORD")));
        } else {
            QVERIFY2(!args.contains(password), qPrintable(args));
            QCOMPARE(c.environment.value(QStringLiteral("PGPASSWORD")), password);
        }
    }
};

QTEST_GUILESS_MAIN(TstServerBackup)
#include "tst_serverbackup.moc"
