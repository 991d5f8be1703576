// The batch command on a full file system: a small temporary folder never
// matters to a report on standard output or in another folder, and a full
// output folder gives one report of the real cause, the old file kept.
#include "TestFiles.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

class TestCliFullFileSystem : public QObject
{
    Q_OBJECT
private slots:
    void fullFileSystem_data();
    void fullFileSystem();
};

void TestCliFullFileSystem::fullFileSystem_data()
{
    QTest::addColumn<bool>("outputOnTmpfs"); // the report goes to the full file system
    QTest::addColumn<bool>("toStdout");      // else to a file
    QTest::newRow("TMPDIR full, report on standard output") << false << true;
    QTest::newRow("TMPDIR full, report to a file elsewhere") << false << false;
    QTest::newRow("output folder full") << true << false;
}

void TestCliFullFileSystem::fullFileSystem()
{
    QFETCH(bool, outputOnTmpfs);
    QFETCH(bool, toStdout);
    if (::geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root");
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString small = work.filePath(QStringLiteral("small"));
    const QString files = work.filePath(QStringLiteral("files"));
    const QString config = work.filePath(QStringLiteral("config"));
    QVERIFY(QDir().mkpath(small) && QDir().mkpath(files) && QDir().mkpath(config));
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        names.append(files + QStringLiteral("/file-%1.txt").arg(i));
        QVERIFY(writeFile(names.last(), QByteArray(i, 'x')));
    }
    const QString report = (outputOnTmpfs ? small : work.path()) + QStringLiteral("/report.txt");

    // A private mount namespace: the 1 MiB tmpfs is gone with the process.
    // It is filled up before the command runs, the old report already in it.
    const QString script = QStringLiteral(
            "mount -t tmpfs -o size=1m quillfacet-test \"$SMALL\" || exit 77\n"
            "if [ \"$OLD\" = yes ]; then printf 'the old report' >\"$REPORT\"; fi\n"
            "head -c 2000000 /dev/zero >\"$SMALL/fill\" 2>/dev/null\n"
            "cli=$1; shift\n"
            "\"$cli\" \"$@\"; status=$?\n"
            "if [ \"$OLD\" = yes ]; then cat \"$REPORT\" >\"$KEPT\"; ls -A \"$SMALL\" >\"$LISTING\"; fi\n"
            "exit $status\n");
    QStringList args{QStringLiteral("-m"),           QStringLiteral("sh"),
                     QStringLiteral("-c"),           script,
                     QStringLiteral("sh"),           QStringLiteral(QUILLFACET_CLI),
                     QStringLiteral("--properties"), QStringLiteral("all")};
    if (!toStdout)
        args << QStringLiteral("--output") << report;
    args << files;

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), small);
    env.insert(QStringLiteral("SMALL"), small);
    env.insert(QStringLiteral("REPORT"), report);
    env.insert(QStringLiteral("OLD"), outputOnTmpfs ? QStringLiteral("yes") : QStringLiteral("no"));
    env.insert(QStringLiteral("KEPT"), work.filePath(QStringLiteral("kept")));
    env.insert(QStringLiteral("LISTING"), work.filePath(QStringLiteral("listing")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("unshare"), args);
    QVERIFY(p.waitForFinished(60000));
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 77)
        QSKIP("no private tmpfs can be mounted here");
    const QByteArray out = p.readAllStandardOutput();
    const QByteArray err = p.readAllStandardError();

    if (outputOnTmpfs) {
        QVERIFY(p.exitCode() != 0);
        QCOMPARE(err.count("No space left on device"), 1);
        QCOMPARE(readFile(work.filePath(QStringLiteral("kept"))), QByteArray("the old report"));
        QCOMPARE(readFile(work.filePath(QStringLiteral("listing"))), QByteArray("fill\nreport.txt\n"));
        return;
    }
    QCOMPARE(p.exitCode(), 0);
    QVERIFY2(err.isEmpty(), err.constData());
    const QByteArray text = toStdout ? out : readFile(report);
    // The header and one line per file.
    QCOMPARE(text.count("\r\n"), names.size() + 1);
    for (const QString &name : std::as_const(names))
        QVERIFY2(text.contains(name.toUtf8() + ' ') || text.contains(name.toUtf8() + '\t'), qPrintable(name));
}

QTEST_GUILESS_MAIN(TestCliFullFileSystem)
#include "tst_cli_fullfs.moc"
