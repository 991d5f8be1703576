/*
 * Checks how the platform layer turns a file's POSIX facts, Samba's stored DOS attributes and
 * Windows time values into the attribute bits and times the rest of the program uses. The
 * data-driven slots build real entries in temporary folders (files, links, FIFOs, folders,
 * extended attributes) and compare what pathAttributes reports with the expected Attr combination.
 * The other slots feed parseSambaDosAttrib, mapDosAttributes, the little-endian readers and
 * fromWindowsFileTime literal input. The flag passed beside a path decides whether a linked or
 * mounted folder counts as ReparsePoint or Alias. Slots that need user extended attributes skip
 * where the file system refuses them.
 */
#include "TestFiles.h"
#include "TestTree.h"

#include "base/Failure.h"
#include "platform/Attributes.h"
#include "platform/DosAttributes.h"
#include "platform/FileService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace qf;

class TestAttributes : public QObject
{
    Q_OBJECT

private slots:
    void posixMapping_data();
    void posixMapping();
    void missingPathFails();
    void upFromLinkedFolderReachesWhatTheSystemReaches();
    void mountPointFolderIsReparsePoint();
    void storedSambaAttributes_data();
    void storedSambaAttributes();
    void linkIntoOtherFileSystemKeepsItsOwnSource();
    void sambaAttributeText_data();
    void sambaAttributeText();
    void dosBitsMapping_data();
    void dosBitsMapping();
    void littleEndianValues();
    void windowsFileTime_data();
    void windowsFileTime();

private:
    // One temporary folder for the whole object, shared by several slots; each
    // storedSambaAttributes row names its entry after its data tag, so the rows never meet.
    QTemporaryDir m_dir;
};

// The rows show that the reparse-point flag changes only linked folders: with it a link to a
// folder gives Directory|ReparsePoint, without it Directory|Alias. Files, dangling links and plain
// folders come out the same either way.
void TestAttributes::posixMapping_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withReparsePoint");
    QTest::addColumn<uint>("expected");

    using namespace Attr;
    QTest::newRow("plain file: Archive") << "file"
                                         << "plain.txt" << false << uint(Archive);
    QTest::newRow("plain file, scan flag changes nothing") << "file"
                                                           << "plain2.txt" << true << uint(Archive);
    QTest::newRow("read-only file") << "readonly"
                                    << "ro.txt" << false << uint(ReadOnly | Archive);
    QTest::newRow("dot file: 34") << "file"
                                  << ".hidden" << false << uint(Hidden | Archive);
    QTest::newRow("symlink to file: Alias") << "linkfile"
                                            << "link.txt" << false << uint(Archive | Alias);
    QTest::newRow("dangling symlink: Alias") << "dangling"
                                             << "dangling" << false << uint(Archive | Alias);
    QTest::newRow("fifo: System") << "fifo"
                                  << "pipe" << false << uint(System | Archive);
    QTest::newRow("directory: 16") << "dir"
                                   << "folder" << false << uint(Directory);
    QTest::newRow("directory in scan: 16") << "dir"
                                           << "folder2" << true << uint(Directory);
    QTest::newRow("hidden directory: 18") << "dir"
                                          << ".hiddendir" << false << uint(Hidden | Directory);
    QTest::newRow("hidden directory in scan: 18") << "dir"
                                                  << ".hiddendir2" << true << uint(Hidden | Directory);
    QTest::newRow("read-only directory: 17") << "rodir"
                                             << "rodir" << false << uint(ReadOnly | Directory);
    QTest::newRow("symlink to folder in scan: 1040") << "linkdir"
                                                     << "linkdir" << true << uint(Directory | ReparsePoint);
    QTest::newRow("symlink to folder outside the scan: Alias") << "linkdir"
                                                               << "linkdir2" << false << uint(Directory | Alias);
    QTest::newRow("hidden symlink to folder in scan: 1042")
            << "linkdir"
            << ".linkdir" << true << uint(Hidden | Directory | ReparsePoint);
}

void TestAttributes::posixMapping()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(bool, withReparsePoint);
    QFETCH(uint, expected);
    TestTree tree;
    const QByteArray n = QFile::encodeName(name);
    if (kind == QLatin1String("file"))
        QVERIFY(tree.file(n));
    else if (kind == QLatin1String("readonly"))
        QVERIFY(tree.file(n) && tree.chmod(n, 0444));
    else if (kind == QLatin1String("linkfile"))
        QVERIFY(tree.file(n + ".target") && tree.symlink(tree.nativeAt(n + ".target"), n));
    else if (kind == QLatin1String("dangling"))
        QVERIFY(tree.symlink("does-not-exist", n));
    else if (kind == QLatin1String("fifo"))
        QVERIFY(tree.fifo(n));
    else if (kind == QLatin1String("dir"))
        QVERIFY(tree.folder(n));
    else if (kind == QLatin1String("rodir"))
        QVERIFY(tree.folder(n) && tree.chmod(n, 0555));
    else if (kind == QLatin1String("linkdir"))
        QVERIFY(tree.folder(n + "-target") && tree.symlink(tree.nativeAt(n + "-target"), n));
    // The path of the entry itself; for link rows this is the link, never its target.
    const QString path = tree.at(name);

    QCOMPARE(pathAttributes(path, withReparsePoint), uint32_t(expected));
}

// pathAttributes resolves ".." after a linked folder from the target's parent, as the kernel does:
// near/hop leads to near/hop-target-parent/inner, so hop/.. is near/hop-target-parent.
void TestAttributes::upFromLinkedFolderReachesWhatTheSystemReaches()
{
    // near/ro.txt is read-only; far/ro.txt, which hop/.. reaches, is not.
    TestTree tree;
    QVERIFY(tree.folder("near") && tree.folder("near/hop-target-parent")
            && tree.folder("near/hop-target-parent/inner"));
    QVERIFY(tree.file("near/ro.txt") && tree.chmod("near/ro.txt", 0444));
    QVERIFY(tree.file("near/hop-target-parent/ro.txt"));
    // The relative target is resolved against near/, the folder holding the link.
    QVERIFY(tree.symlink("hop-target-parent/inner", "near/hop"));
    const QString nearFile = tree.at(u"near/ro.txt"_qs);
    QCOMPARE(pathAttributes(tree.at(u"near/hop/../ro.txt"_qs)), uint32_t(Attr::Archive));
    QCOMPARE(pathAttributes(nearFile), uint32_t(Attr::ReadOnly | Attr::Archive));
}

// A missing path is reported by throwing Failure, not by a returned value; the description must
// carry some wording.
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
    // Without the flag, even a mount point gets no ReparsePoint bit.
    QCOMPARE(pathAttributes(QStringLiteral("/proc"), false) & Attr::ReparsePoint, 0u);
    QVERIFY(pathAttributes(QStringLiteral("/"), true) & Attr::ReparsePoint);
    // A freshly made folder is no mount point.
    QCOMPARE(pathAttributes(m_dir.path(), true) & Attr::ReparsePoint, 0u);
}

// Each row writes its bytes as they stand into user.DOSATTRIB and expects the mapped bits.
void TestAttributes::storedSambaAttributes_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<uint>("expected");
    using namespace Attr;
    // Samba writes the hex text, newer versions followed by a binary record.
    QTest::newRow("file 0x27 text") << false << QByteArray("0x27") << uint(ReadOnly | Hidden | System | Archive);
    // The explicit length of 13 keeps the embedded NULs; only the text before the first NUL
    // decides.
    QTest::newRow("file 0x20 with record") << false << QByteArray("0x20\0\x05\0\x05\0\x01\0\0\0", 13) << uint(Archive);
    QTest::newRow("file 0x80 normal: no bits") << false << QByteArray("0x80") << uint(0);
    QTest::newRow("file 0x820 compressed") << false << QByteArray("0x820") << uint(Archive | Compressed);
    QTest::newRow("folder 0x16 hidden system") << true << QByteArray("0x16") << uint(Hidden | System | Directory);
    QTest::newRow("folder 0x10 stored without hidden") << true << QByteArray("0x10") << uint(Directory);
    // Text that does not parse falls back to what the mode gives, Archive for a plain writable
    // file.
    QTest::newRow("garbage falls back to the mode") << false << QByteArray("zz") << uint(Archive);
    QTest::newRow("volume bit is dropped") << false << QByteArray("0x28") << uint(Archive);
}

void TestAttributes::storedSambaAttributes()
{
    QFETCH(bool, folder);
    QFETCH(QByteArray, stored);
    QFETCH(uint, expected);

    // The data tag makes the name unique within the shared folder.
    const QString path = m_dir.filePath(QStringLiteral("samba-%1").arg(QLatin1StringView(QTest::currentDataTag())));
    const QByteArray native = QFile::encodeName(path);
    if (folder)
        QCOMPARE(::mkdir(native.constData(), 0755), 0);
    else
        QVERIFY(writeFile(path));
    // errno is read straight after the failed call, before anything else can change it.
    if (::setxattr(native.constData(), "user.DOSATTRIB", stored.constData(), size_t(stored.size()), 0) != 0)
        QSKIP(qPrintable(
                QStringLiteral("user xattrs not supported here: %1").arg(QString::fromLocal8Bit(strerror(errno)))));
    QCOMPARE(pathAttributes(path), uint32_t(expected));
    // A row's look-up reads them through the folder it holds open.
    if (!folder)
        QCOMPARE(FileService().getFile(path).attributes, uint32_t(expected) & 0xff);
}

// forgetAttributeSources clears the per-device choice made so far, so the link really is the first
// path seen on this device.
void TestAttributes::linkIntoOtherFileSystemKeepsItsOwnSource()
{
    // The first path seen on this device is a link into /proc: the device's
    // attribute source must come from the link's own file system, not /proc's.
    platform::forgetAttributeSources();
    const QString link = m_dir.filePath(QStringLiteral("status-link"));
    QCOMPARE(::symlink("/proc/self/status", QFile::encodeName(link).constData()), 0);
    // Read-only comes from the target (mode 0444).
    QCOMPARE(pathAttributes(link), Attr::ReadOnly | Attr::Archive | Attr::Alias);

    const QString path = m_dir.filePath(QStringLiteral("tagged-after-link"));
    QVERIFY(writeFile(path));
    const QByteArray native = QFile::encodeName(path);
    // The length 4 leaves out the terminator. The expected ReadOnly|Hidden|Archive comes from the
    // stored value, not from the file's writable mode.
    if (::setxattr(native.constData(), "user.DOSATTRIB", "0x23", 4, 0) != 0)
        QSKIP("user xattrs not supported here");
    QCOMPARE(pathAttributes(path), Attr::ReadOnly | Attr::Hidden | Attr::Archive);
}

// The text must start with 0x or 0X and hold one to eight hex digits, ending at the end or at a
// NUL; anything else gives an empty optional.
void TestAttributes::sambaAttributeText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expected"); // -1: rejected
    QTest::newRow("0x20") << QByteArray("0x20") << 0x20;
    QTest::newRow("upper case 0X1F") << QByteArray("0X1F") << 0x1f;
    // The explicit length keeps the bytes after the NUL, which must be ignored.
    QTest::newRow("terminated") << QByteArray("0x10\0garbage", 12) << 0x10;
    QTest::newRow("eight digits") << QByteArray("0x00000021") << 0x21;
    // Nine digits are refused, though the value would fit.
    QTest::newRow("nine digits rejected") << QByteArray("0x000000021") << -1;
    QTest::newRow("no digits") << QByteArray("0x") << -1;
    QTest::newRow("no digits, terminated") << QByteArray("0x\0", 3) << -1;
    QTest::newRow("no prefix") << QByteArray("20") << -1;
    QTest::newRow("bad digit") << QByteArray("0x2g") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
}

void TestAttributes::sambaAttributeText()
{
    QFETCH(QByteArray, text);
    QFETCH(int, expected);
    const auto got = platform::parseSambaDosAttrib(text.constData(), size_t(text.size()));
    if (expected < 0)
        QVERIFY(!got.has_value());
    else
        QCOMPARE(got.value_or(0xdeadbeef), uint32_t(expected));
}

// The rows show the mapping's rules. The volume bit and the bits above the low byte are dropped. A
// folder is always Directory, and the Directory bit on a file is ignored. Bit 0x400 on a file
// gives Alias; on a folder it gives ReparsePoint with the flag and Alias without it.
void TestAttributes::dosBitsMapping_data()
{
    QTest::addColumn<uint>("dos");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("withReparsePoint");
    QTest::addColumn<uint>("expected");
    using namespace Attr;
    QTest::newRow("read-only hidden system archive kept") << 0x27u << false << false << uint(0x27);
    QTest::newRow("volume never") << 0x08u << false << false << 0u;
    QTest::newRow("file reparse point: Alias") << 0x420u << false << true << uint(Archive | Alias);
    QTest::newRow("compressed") << 0x800u << false << false << uint(Compressed);
    QTest::newRow("high bits dropped") << 0xffff0000u << false << false << 0u;
    // Of 0xff, the Directory bit 0x10 and the volume bit 0x08 are cleared on a file, leaving 0xe7.
    QTest::newRow("every bit of a file stays in eight") << 0xffffffffu << false << true << uint(0xe7);
    QTest::newRow("folder without the bit still a folder") << 0x0u << true << false << uint(Directory);
    QTest::newRow("reparse folder in scan: 1046")
            << 0x416u << true << true << uint(Hidden | System | Directory | ReparsePoint);
    QTest::newRow("reparse folder elsewhere: Alias") << 0x410u << true << false << uint(Directory | Alias);
    QTest::newRow("directory bit on a file is ignored") << 0x30u << false << false << uint(Archive);
}

void TestAttributes::dosBitsMapping()
{
    QFETCH(uint, dos);
    QFETCH(bool, folder);
    QFETCH(bool, withReparsePoint);
    QFETCH(uint, expected);
    QCOMPARE(platform::mapDosAttributes(dos, folder, withReparsePoint), uint32_t(expected));
}

// Only exactly 4 or 8 bytes are accepted, read least significant first; a short or long input
// gives no value.
void TestAttributes::littleEndianValues()
{
    QCOMPARE(platform::parseLittleEndian32("\x21\x00\x00\x00", 4).value_or(0), 0x21u);
    // The high byte 0x84 comes through unsigned, with no sign extension.
    QCOMPARE(platform::parseLittleEndian32("\x01\x02\x03\x84", 4).value_or(0), 0x84030201u);
    QVERIFY(!platform::parseLittleEndian32("\x21\x00\x00", 3));
    QVERIFY(!platform::parseLittleEndian32("\x21\x00\x00\x00\x00", 5));
    QCOMPARE(platform::parseLittleEndian64("\x01\x02\x03\x04\x05\x06\x07\x88", 8).value_or(0), 0x8807060504030201ull);
    QVERIFY(!platform::parseLittleEndian64("\x01\x02", 2));
}

// Input counts 100 ns ticks from 1601, and zero means no time. 116444736000000000 ticks are
// 11644473600 s, which is the Unix epoch.
void TestAttributes::windowsFileTime_data()
{
    QTest::addColumn<quint64>("filetime");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<uint>("nanoseconds");
    QTest::newRow("zero means none") << quint64(0) << false << qint64(0) << 0u;
    QTest::newRow("the epoch") << quint64(116444736000000000ull) << true << qint64(0) << 0u;
    // 15000000 extra ticks are 1.5 s, split into 1 s and 500000000 ns.
    QTest::newRow("epoch plus 1.5 s") << quint64(116444736015000000ull) << true << qint64(1) << 500000000u;
    QTest::newRow("2021-08-31 00:00:00") << quint64(132748416000000000ull) << true << qint64(1630368000) << 0u;
    // One tick gives the seconds before the Unix epoch as a negative value, with the remainder as
    // 100 ns.
    QTest::newRow("1601 itself") << quint64(1) << true << qint64(-11644473600) << 100u;
}

void TestAttributes::windowsFileTime()
{
    QFETCH(quint64, filetime);
    QFETCH(bool, valid);
    QFETCH(qint64, seconds);
    QFETCH(uint, nanoseconds);
    const auto t = platform::fromWindowsFileTime(filetime);
    QCOMPARE(t.valid, valid);
    QCOMPARE(t.seconds, seconds);
    QCOMPARE(t.nanoseconds, nanoseconds);
}

QTEST_GUILESS_MAIN(TestAttributes)
#include "tst_attributes.moc"
