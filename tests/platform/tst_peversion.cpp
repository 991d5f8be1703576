
/*
 * Checks that PeVersion reads the four-part file version from PE32 and PE32+ images built by
 * PeBuilder, and returns an empty string, never a partial or garbled version, for malformed,
 * truncated or corrupted bytes. Well-formed images are also written to disk and read back through
 * FileService::fileVersion, which must agree with the buffer reader. The last two tests check
 * FileService alone: it must return empty for anything but a regular file, and resolve '..'
 * through the file system rather than by editing the path text.
 */
#include "PeBuilder.h"
#include "TestFiles.h"
#include "TestTree.h"
#include "platform/FileService.h"
#include "platform/PeVersion.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using qf::platform::PeVersion;

class TestPeVersion : public QObject
{
    Q_OBJECT

private slots:
    void versionOfWellFormedImages_data();
    void versionOfWellFormedImages();
    void malformedImagesGiveNothing_data();
    void malformedImagesGiveNothing();
    void everyTruncationGivesNothing_data();
    void everyTruncationGivesNothing();
    void corruptedBytesNeverCrash();
    void readsFilesOnlyWhenRegular();
    void pathIsReadAsTheSystemReadsIt();
};

namespace {

// Builds an image whose parts a, b, c and d should read back as "a.b.c.d"; other options keep
// PeBuilder's defaults, and shape picks one of the defects used by the malformed rows.
QByteArray image(bool pe32Plus, uint16_t a, uint16_t b, uint16_t c, uint16_t d,
                 PeBuilder::Shape shape = PeBuilder::Shape::Good)
{
    PeBuilder::Options o;
    o.pe32Plus = pe32Plus;
    o.version[0] = a;
    o.version[1] = b;
    o.version[2] = c;
    o.version[3] = d;
    o.shape = shape;
    return PeBuilder::build(o);
}

} // namespace

void TestPeVersion::versionOfWellFormedImages_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("PE32 1.2.3.4") << image(false, 1, 2, 3, 4) << QStringLiteral("1.2.3.4");
    QTest::newRow("PE32+ 10.0.19041.1") << image(true, 10, 0, 19041, 1) << QStringLiteral("10.0.19041.1");
    // These rows check that each 16-bit part prints as unsigned decimal, and that an all-zero
    // version is still a non-empty answer, distinct from the empty "nothing".
    QTest::newRow("PE32 65535.0.65535.0") << image(false, 65535, 0, 65535, 0) << QStringLiteral("65535.0.65535.0");
    QTest::newRow("PE32+ 0.0.0.0") << image(true, 0, 0, 0, 0) << QStringLiteral("0.0.0.0");
}

void TestPeVersion::versionOfWellFormedImages()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(PeVersion::fromBuffer(bytes.constData(), size_t(bytes.size())), expected);

    // The same through the file service, from a file on disk.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tool.exe"));
    QVERIFY(writeFile(path, bytes));
    QCOMPARE(qf::FileService::fileVersion(path), expected);
}

void TestPeVersion::malformedImagesGiveNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    using PeBuilder::Shape;
    QTest::newRow("type entry loops to the root") << image(false, 1, 2, 3, 4, Shape::TypeLoopsToRoot);
    QTest::newRow("name directory points at itself") << image(true, 1, 2, 3, 4, Shape::NameLoopsToItself);
    QTest::newRow("no version resource") << image(false, 1, 2, 3, 4, Shape::NoVersionResource);
    QTest::newRow("fixed info signature wrong") << image(false, 1, 2, 3, 4, Shape::BadSignature);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("MZ only") << QByteArray("MZ");
    QTest::newRow("text file") << QByteArray("hello, this is not an executable at all, just text....................");

    // Byte 0x3c starts the little-endian 32-bit e_lfanew; putting 0x7f in its top byte makes the
    // offset at least 0x7f000000.
    QByteArray farHeader = image(false, 1, 2, 3, 4);
    farHeader[0x3c] = char(0xf0);
    farHeader[0x3f] = char(0x7f); // e_lfanew far beyond the end
    QTest::newRow("e_lfanew beyond the end") << farHeader;

    // With the PE header at 0x40, as these offsets assume, 0x40 + 24 is the optional header magic,
    // after the 4-byte signature and 20-byte file header; these bytes read as 0x030b.
    QByteArray badMagic = image(false, 1, 2, 3, 4);
    badMagic[0x40 + 24] = 0x0b;
    badMagic[0x40 + 25] = 0x03; // neither PE32 nor PE32+
    QTest::newRow("unknown optional header magic") << badMagic;

    // 0x40 + 6 is the section count; 0xffff asks for 65535 headers of 40 bytes each, far more than
    // the buffer holds.
    QByteArray hugeSections = image(true, 1, 2, 3, 4);
    hugeSections[0x40 + 6] = char(0xff);
    hugeSections[0x40 + 7] = char(0xff);
    QTest::newRow("65535 sections") << hugeSections;

    QByteArray rsrcOutside = image(false, 1, 2, 3, 4);
    // Section headers follow the 224-byte PE32 optional header; offset 20 of the first one is its
    // raw data pointer, and 0x40 in its top byte lifts it to at least 0x40000000.
    const int sectionsAt = 0x40 + 24 + 224;
    rsrcOutside[sectionsAt + 20 + 3] = 0x40; // raw data pointer far outside the file
    QTest::newRow("section data outside the file") << rsrcOutside;
}

void TestPeVersion::malformedImagesGiveNothing()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(PeVersion::fromBuffer(bytes.constData(), size_t(bytes.size())), QString());
}

void TestPeVersion::everyTruncationGivesNothing_data()
{
    QTest::addColumn<bool>("pe32Plus");
    QTest::newRow("PE32") << false;
    QTest::newRow("PE32+") << true;
}

void TestPeVersion::everyTruncationGivesNothing()
{
    QFETCH(bool, pe32Plus);
    const QByteArray full = image(pe32Plus, 1, 2, 3, 4);
    // The version block ends at 0x200 + 0x58 + 92: any prefix shorter than
    // that lacks part of what the reader needs.
    const int needed = 0x200 + 0x58 + 92;
    // needed is 512 + 88 + 92 = 692, and exactly that many bytes must still succeed, so every
    // length from 0 to 691 that the loop tries is short by at least one byte.
    QCOMPARE(PeVersion::fromBuffer(full.constData(), size_t(needed)), QStringLiteral("1.2.3.4"));
    for (int len = 0; len < needed; ++len) {
        // A copy of exactly `len` bytes, so a read past it is caught by sanitizers.
        const QByteArray prefix(full.constData(), len);
        const QString got = PeVersion::fromBuffer(prefix.constData(), size_t(prefix.size()));
        if (!got.isEmpty())
            QFAIL(qPrintable(QStringLiteral("prefix of %1 bytes gave %2").arg(len).arg(got)));
    }
}

void TestPeVersion::corruptedBytesNeverCrash()
{
    // Deterministic corruption of header and resource bytes: every answer is
    // either empty or a well-formed version.
    const QByteArray full = image(false, 1, 2, 3, 4);
    // Accepts only the empty string or exactly four dot-separated decimal numbers.
    const QRegularExpression shape(QStringLiteral("^(|\\d+\\.\\d+\\.\\d+\\.\\d+)$"));
    // A fixed seed repeats the same corruptions on every run, so a failure can be reproduced.
    QRandomGenerator rng(20240831);
    for (int round = 0; round < 3000; ++round) {
        QByteArray b = full;
        const int flips = 1 + int(rng.bounded(4));
        for (int i = 0; i < flips; ++i) {
            const int region = int(rng.bounded(2));
            // Region 0 covers the headers through the first 40-byte section header; region 1
            // covers the 0x58 + 92 bytes from 0x200 that end at the version block.
            const int at = region == 0 ? int(rng.bounded(0x40 + 24 + 224 + 40)) : 0x200 + int(rng.bounded(0x58 + 92));
            b[at] = char(rng.bounded(256));
        }
        const QString got = PeVersion::fromBuffer(b.constData(), size_t(b.size()));
        QVERIFY2(shape.match(got).hasMatch(), qPrintable(got));
    }
}

void TestPeVersion::readsFilesOnlyWhenRegular()
{
    TestTree tree;
    // The four paths are a named pipe, a directory, a missing file and a character device, none of
    // them a regular file.
    QVERIFY(tree.fifo("pipe.exe"));
    // Opening a FIFO for reading would wait for a writer; the reader must not.
    QCOMPARE(qf::FileService::fileVersion(tree.at(u"pipe.exe"_qs)), QString());
    QCOMPARE(qf::FileService::fileVersion(tree.root()), QString());
    QCOMPARE(qf::FileService::fileVersion(tree.at(u"missing.exe"_qs)), QString());
    QCOMPARE(qf::FileService::fileVersion(QStringLiteral("/dev/null")), QString());
}

void TestPeVersion::pathIsReadAsTheSystemReadsIt()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("tool.exe")), image(false, 1, 2, 3, 4)));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("notes.txt")), QByteArray()));
    // notes.txt is a regular file, so the system cannot walk '..' out of it and the open fails,
    // while removing "notes.txt/.." from the text would reach tool.exe; the same holds for a
    // missing folder.
    QCOMPARE(qf::FileService::fileVersion(dir.filePath(QStringLiteral("notes.txt/../tool.exe"))), QString());
    QCOMPARE(qf::FileService::fileVersion(dir.filePath(QStringLiteral("missing/../tool.exe"))), QString());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    // Once sub exists, the same form of path resolves to tool.exe and gives its version.
    QCOMPARE(qf::FileService::fileVersion(dir.filePath(QStringLiteral("sub/../tool.exe"))), QStringLiteral("1.2.3.4"));
}

QTEST_GUILESS_MAIN(TestPeVersion)
#include "tst_peversion.moc"
