/*
 * Table-driven QTest checks of the path and name helpers, where each slot fetches the rows that
 * its _data slot adds. silentTests builds a fresh TestTree for each row, holding a file, an empty
 * file, folders, links to each, a dangling link and a FIFO. It then asks every existence and
 * folder test about one path, including a FolderPaths cache both before and after it lists the
 * held folder. The name tests give HasOddNameChars both decoded text and raw bytes, and
 * folderListEntry is checked on several separator forms.
 */
#include "TestTree.h"

#include "filelist/FolderScan.h"
#include "platform/FileTests.h"
#include "platform/PathExists.h"

#include <QFileInfo>
#include <QTest>

class TestFileTests : public QObject
{
    Q_OBJECT
private slots:
    void silentTests_data();
    void silentTests();
    void hasOddNameChars_data();
    void hasOddNameChars();
    void hasOddNameCharsRaw_data();
    void hasOddNameCharsRaw();
    void folderListEntry_data();
    void folderListEntry();
};

void TestFileTests::silentTests_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("exists");    // FileExistsOnDisk
    QTest::addColumn<bool>("isFolder");  // IsFolderPath; PathExists is either
    QTest::addColumn<bool>("isRegular"); // IsRegularFilePath

    QTest::newRow("regular file") << u"file.txt"_qs << true << false << true;
    QTest::newRow("empty file") << u"empty"_qs << true << false << true;
    QTest::newRow("folder") << u"dir"_qs << false << true << false;
    QTest::newRow("folder with trailing separator") << u"dir/"_qs << false << true << false;
    QTest::newRow("missing") << u"missing.txt"_qs << false << false << false;
    QTest::newRow("in a missing folder") << u"nodir/file.txt"_qs << false << false << false;
    // The path goes through a regular file as if it were a folder, so every test answers false.
    QTest::newRow("file used as a folder") << u"file.txt/x"_qs << false << false << false;
    QTest::newRow("link to a file") << u"filelink"_qs << true << false << true;
    QTest::newRow("link to a folder") << u"dirlink"_qs << false << true << false;
    QTest::newRow("dangling link") << u"dangling"_qs << false << false << false;
    QTest::newRow("folder's own dot") << u"dir/."_qs << false << true << false;
    QTest::newRow("step up from a folder") << u"dir/.."_qs << false << true << false;
    QTest::newRow("step up through a link") << u"dirlink/../dir"_qs << false << true << false;
    QTest::newRow("in a linked folder") << u"dirlink/inner"_qs << false << true << false;
    // A FIFO exists on disk but is not a regular file, so only the exists column is true.
    QTest::newRow("FIFO, never opened") << u"pipe"_qs << true << false << false;
    // The length 13 keeps the NUL and the four characters after it (8 for file.txt, 1 NUL, 4 for
    // junk), so the path must not be read as file.txt.
    QTest::newRow("NUL cuts no path short") << QStringView(u"file.txt\0junk", 13).toString() << false << false << false;
    QTest::newRow("empty path") << QString() << false << false << false;
}

void TestFileTests::silentTests()
{
    QFETCH(QString, relative);
    QFETCH(bool, exists);
    QFETCH(bool, isFolder);
    QFETCH(bool, isRegular);
    TestTree tree;
    QVERIFY(tree.file("file.txt"));
    QVERIFY(tree.file("empty", QByteArray()));
    QVERIFY(tree.folder("dir"));
    QVERIFY(tree.symlink("file.txt", "filelink"));
    QVERIFY(tree.symlink("dir", "dirlink"));
    QVERIFY(tree.symlink("nowhere", "dangling"));
    QVERIFY(tree.fifo("pipe"));
    QVERIFY(tree.folder("dir/inner"));
    // An empty relative path stays empty rather than being joined to the tree's root.
    const QString path = relative.isEmpty() ? QString() : tree.at(relative);
    QCOMPARE(qf::FileExistsOnDisk(path), exists);
    QCOMPARE(qf::IsFolderPath(path), isFolder);
    // The same answer from the folder held for the paths of a list: first
    // held for a neighbour of the path, then for the path's own folder.
    qf::platform::FolderPaths folders;
    QVERIFY(!folders.isFolder(tree.at(u"file.txt"_qs)));
    QVERIFY(!folders.isFolder(tree.at(u"dir/none"_qs)));
    // Its hint for the look-up: the entry itself a regular file, not a link to one.
    const bool entryRegular = isRegular && !QFileInfo(path).isSymLink();
    // The hint is seeded with the opposite of the expected value, so the compare below shows that
    // the call wrote it.
    bool seenRegular = !entryRegular;
    QCOMPARE(qf::platform::isFolderPath(path, &seenRegular), isFolder);
    QCOMPARE(seenRegular, entryRegular);
    for (int round = 0; round < 2; ++round) {
        bool regular = !entryRegular;
        QCOMPARE(folders.isFolder(path, &regular), isFolder);
        QCOMPARE(regular, entryRegular);
    }
    // The same again once the held folder has been asked about enough names
    // to be listed: the listing answers for regular files, and every other
    // entry is looked at.
    qf::platform::FolderPaths listed;
    // Keeps the path up to and including its last '/', so a path ending "dir/." gives its folder
    // ending "dir/"; a path with no '/' gives an empty prefix.
    const QString parent = path.left(path.lastIndexOf(u'/') + 1);
    // With `<=` the loop asks about ListAfter + 1 distinct missing names, e.g. 4 when ListAfter is
    // 3.
    for (int i = 0; i <= qf::platform::FolderPaths::ListAfter; ++i)
        QVERIFY(!listed.isFolder(parent + u"none"_qs + QString::number(i)));
    for (int round = 0; round < 2; ++round) {
        bool regular = !entryRegular;
        QCOMPARE(listed.isFolder(path, &regular), isFolder);
        QCOMPARE(regular, entryRegular);
    }
    // PathExists holds when either column is true: "pipe" through exists, "dirlink" through
    // isFolder, and "dangling" through neither.
    QCOMPARE(qf::PathExists(path), exists || isFolder);
    QCOMPARE(qf::IsRegularFilePath(path), isRegular);
}

void TestFileTests::hasOddNameChars_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("odd");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("plain") << u"Reports 2021"_qs << false;
    QTest::newRow("question mark") << u"what?"_qs << true;
    QTest::newRow("newline") << u"two\nlines"_qs << true;
    QTest::newRow("tab") << u"a\tb"_qs << true;
    QTest::newRow("DEL") << u"a\x7f"_qs << true;
    // U+0080 to U+009F are C1 controls and count as odd; U+00A0, just past them, does not.
    QTest::newRow("C1 control U+0085") << QString(QChar(0x85)) << true;
    QTest::newRow("C1 control U+009F") << QString(QChar(0x9F)) << true;
    QTest::newRow("no-break space U+00A0") << QString(QChar(0xA0)) << false;
    QTest::newRow("accented") << u"déjà vu"_qs << false;
    QTest::newRow("outside Latin-1") << u"Ελληνικά 日本"_qs << false;
    // These four UTF-8 bytes decode to one character above U+FFFF, held as a surrogate pair; only
    // an unpaired surrogate, as in the next row, is odd.
    QTest::newRow("surrogate pair") << QString::fromUtf8("\xF0\x9F\x98\x80") << false;
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << true;
}

void TestFileTests::hasOddNameChars()
{
    QFETCH(QString, name);
    QFETCH(bool, odd);
    QCOMPARE(qf::HasOddNameChars(name), odd);
}

void TestFileTests::hasOddNameCharsRaw_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("odd");
    QTest::newRow("plain") << QByteArray("Sub") << false;
    QTest::newRow("UTF-8 accented") << QByteArray("d\xC3\xA9j\xC3\xA0") << false;
    QTest::newRow("UTF-8 no-break space") << QByteArray("\xC2\xA0") << false;
    // C2 A0 and C2 85 are the UTF-8 forms of U+00A0 and U+0085, so the raw check agrees with the
    // text check above.
    QTest::newRow("UTF-8 C1 control") << QByteArray("a\xC2\x85") << true;
    // Bytes that do not form valid UTF-8, including the overlong, surrogate and cut sequences
    // below, count as odd.
    QTest::newRow("Latin-1 byte, not UTF-8") << QByteArray("caf\xE9") << true;
    QTest::newRow("invalid bytes") << QByteArray("\xFF\xFE") << true;
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << true;
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << true;
    QTest::newRow("cut sequence") << QByteArray("\xE2\x82") << true;
    QTest::newRow("newline") << QByteArray("a\nb") << true;
    QTest::newRow("question mark") << QByteArray("a?") << true;
}

void TestFileTests::hasOddNameCharsRaw()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, odd);
    // The QByteArrayView argument selects the overload that judges undecoded bytes.
    QCOMPARE(qf::HasOddNameChars(QByteArrayView(raw)), odd);
}

void TestFileTests::folderListEntry_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("entry");
    // Runs of separators collapse to one, and exactly one '/' ends the entry; the root stays "/",
    // a relative folder stays relative and an empty one stays empty.
    QTest::newRow("plain") << u"/home/docs"_qs << u"/home/docs/"_qs;
    QTest::newRow("trailing separator") << u"/home/docs/"_qs << u"/home/docs/"_qs;
    QTest::newRow("doubled separators") << u"//home///docs//"_qs << u"/home/docs/"_qs;
    QTest::newRow("root") << u"/"_qs << u"/"_qs;
    QTest::newRow("root doubled") << u"//"_qs << u"/"_qs;
    QTest::newRow("relative") << u"docs"_qs << u"docs/"_qs;
    QTest::newRow("empty") << QString() << QString();
}

void TestFileTests::folderListEntry()
{
    QFETCH(QString, folder);
    QFETCH(QString, entry);
    QCOMPARE(qf::folderListEntry(folder), entry);
}

QTEST_GUILESS_MAIN(TestFileTests)

#include "tst_filetests.moc"
