#include "app/Failure.h"
#include "platform/Attributes.h"
#include "platform/FileService.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace qf;

class TestAttributes : public QObject
{
    Q_OBJECT

private slots:
    void posixMapping_data();
    void posixMapping();
    void missingPathFails();
    void mountPointFolderIsReparsePoint();

private:
    QTemporaryDir m_dir;
};

namespace {

void writeFile(const QString &path, const QByteArray &content = "x")
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(content);
}

} // namespace

void TestAttributes::posixMapping_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withReparsePoint");
    QTest::addColumn<uint>("expected");

    using namespace Attr;
    QTest::newRow("plain file: Archive") << "file" << "plain.txt" << false << uint(Archive);
    QTest::newRow("plain file, scan flag changes nothing") << "file" << "plain2.txt" << true << uint(Archive);
    QTest::newRow("read-only file") << "readonly" << "ro.txt" << false << uint(ReadOnly | Archive);
    QTest::newRow("dot file: 34") << "file" << ".hidden" << false << uint(Hidden | Archive);
    QTest::newRow("symlink to file: Alias") << "linkfile" << "link.txt" << false << uint(Archive | Alias);
    QTest::newRow("dangling symlink: Alias") << "dangling" << "dangling" << false << uint(Archive | Alias);
    QTest::newRow("fifo: System") << "fifo" << "pipe" << false << uint(System | Archive);
    QTest::newRow("directory: 16") << "dir" << "folder" << false << uint(Directory);
    QTest::newRow("directory in scan: 16") << "dir" << "folder2" << true << uint(Directory);
    QTest::newRow("hidden directory: 18") << "dir" << ".hiddendir" << false << uint(Hidden | Directory);
    QTest::newRow("hidden directory in scan: 18") << "dir" << ".hiddendir2" << true << uint(Hidden | Directory);
    QTest::newRow("read-only directory: 17") << "rodir" << "rodir" << false << uint(ReadOnly | Directory);
    QTest::newRow("symlink to folder in scan: 1040") << "linkdir" << "linkdir" << true << uint(Directory | ReparsePoint);
    QTest::newRow("symlink to folder outside the scan: Alias") << "linkdir" << "linkdir2" << false << uint(Directory | Alias);
    QTest::newRow("hidden symlink to folder in scan: 1042") << "linkdir" << ".linkdir" << true << uint(Hidden | Directory | ReparsePoint);
}

void TestAttributes::posixMapping()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(bool, withReparsePoint);
    QFETCH(uint, expected);
    QVERIFY(m_dir.isValid());

    const QString path = m_dir.filePath(name);
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("file")) {
        writeFile(path);
    } else if (kind == QLatin1String("readonly")) {
        writeFile(path);
        QCOMPARE(::chmod(native.constData(), 0444), 0);
    } else if (kind == QLatin1String("linkfile")) {
        writeFile(path + QLatin1String(".target"));
        QCOMPARE(::symlink(QFile::encodeName(path + QLatin1String(".target")).constData(), native.constData()), 0);
    } else if (kind == QLatin1String("dangling")) {
        QCOMPARE(::symlink("does-not-exist", native.constData()), 0);
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(native.constData(), 0644), 0);
    } else if (kind == QLatin1String("dir")) {
        QCOMPARE(::mkdir(native.constData(), 0755), 0);
    } else if (kind == QLatin1String("rodir")) {
        QCOMPARE(::mkdir(native.constData(), 0555), 0);
    } else if (kind == QLatin1String("linkdir")) {
        const QByteArray target = native + "-target";
        QCOMPARE(::mkdir(target.constData(), 0755), 0);
        QCOMPARE(::symlink(target.constData(), native.constData()), 0);
    }

    QCOMPARE(pathAttributes(path, withReparsePoint), uint32_t(expected));
}

void TestAttributes::missingPathFails()
{
    try {
        pathAttributes(m_dir.filePath(QStringLiteral("nothing-here")));
        QFAIL("no failure for a missing path");
    } catch (const Failure &f) {
        QCOMPARE(f.code(), FailureCode::FileNotFound);
        QVERIFY(!f.description().isEmpty());
    }
}

void TestAttributes::mountPointFolderIsReparsePoint()
{
    // /proc is a mount point on every Linux system; the root folder too.
    QCOMPARE(pathAttributes(QStringLiteral("/proc"), true) & Attr::ReparsePoint, Attr::ReparsePoint);
    QCOMPARE(pathAttributes(QStringLiteral("/proc"), false) & Attr::ReparsePoint, 0u);
    QVERIFY(pathAttributes(QStringLiteral("/"), true) & Attr::ReparsePoint);
    // A freshly made folder is no mount point.
    QCOMPARE(pathAttributes(m_dir.path(), true) & Attr::ReparsePoint, 0u);
}

QTEST_GUILESS_MAIN(TestAttributes)
#include "tst_attributes.moc"
