#include "TestTree.h"

#include "platform/FileTests.h"
#include "platform/FolderListing.h"

#include <QMap>
#include <QTest>

#include <cerrno>

using qf::platform::FolderListing;
using Links = FolderListing::Links;

class TestFolderListing : public QObject
{
    Q_OBJECT
private slots:
    void opening_data();
    void opening();
    void entriesKeepTheirBytesAndKinds();
};

void TestFolderListing::opening_data()
{
    QTest::addColumn<QByteArray>("relative");
    QTest::addColumn<bool>("refuseLinks");
    QTest::addColumn<int>("error"); // 0 when it opens

    QTest::newRow("folder") << QByteArray("dir") << true << 0;
    QTest::newRow("folder with trailing separator") << QByteArray("dir/") << true << 0;
    QTest::newRow("link to a folder, named by the user") << QByteArray("dirlink") << false << 0;
    QTest::newRow("link to a folder, found by a scan") << QByteArray("dirlink") << true << ENOTDIR;
    // A trailing separator would otherwise make the system follow the link.
    QTest::newRow("link with trailing separator, found by a scan") << QByteArray("dirlink/") << true << ENOTDIR;
    QTest::newRow("file") << QByteArray("file") << false << ENOTDIR;
    QTest::newRow("missing") << QByteArray("missing") << false << ENOENT;
}

void TestFolderListing::opening()
{
    QFETCH(QByteArray, relative);
    QFETCH(bool, refuseLinks);
    QFETCH(int, error);
    TestTree tree;
    QVERIFY(tree.folder("dir") && tree.file("dir/inside") && tree.file("file"));
    QVERIFY(tree.symlink("dir", "dirlink"));

    FolderListing listing(tree.nativeAt(relative), refuseLinks ? Links::Refuse : Links::Follow);
    QCOMPARE(listing.isOpen(), error == 0);
    QCOMPARE(listing.openError(), error);
    QStringList names;
    for (const qf::platform::FolderEntry &entry : listing)
        names.append(QString::fromUtf8(entry.name()));
    names.sort();
    QCOMPARE(names, error == 0 ? QStringList({u"."_qs, u".."_qs, u"inside"_qs}) : QStringList());
    if (error == 0) {
        const std::optional<qf::platform::PathStat> own = listing.stat();
        QVERIFY(own.has_value());
        const qf::platform::PathStat seen = qf::platform::statPath(tree.nativeAt("dir"));
        QCOMPARE(own->devMajor, seen.devMajor);
        QCOMPARE(own->devMinor, seen.devMinor);
    }
}

void TestFolderListing::entriesKeepTheirBytesAndKinds()
{
    TestTree tree;
    QVERIFY(tree.folder("top") && tree.folder("top/sub") && tree.file("top/plain.txt"));
    QVERIFY(tree.file("top/\xFF\xFE.bin") && tree.file("top/caf\xE9"));
    QVERIFY(tree.symlink("plain.txt", "top/filelink") && tree.symlink("sub", "top/dirlink"));
    QVERIFY(tree.symlink("nowhere", "top/dangling") && tree.fifo("top/pipe"));

    // name -> "folder", "file" or "neither", as the scan asks.
    const QMap<QByteArray, QByteArray> expected{
            {".", "folder"},          {"..", "folder"},    {"sub", "folder"},    {"plain.txt", "file"},
            {"\xFF\xFE.bin", "file"}, {"caf\xE9", "file"}, {"filelink", "file"}, {"dirlink", "neither"},
            {"dangling", "neither"},  {"pipe", "file"},
    };
    QMap<QByteArray, QByteArray> seen;
    FolderListing listing(tree.nativeAt("top"), Links::Refuse);
    QVERIFY(listing.isOpen());
    for (const qf::platform::FolderEntry &entry : listing) {
        const QByteArray name = entry.name().toByteArray();
        QCOMPARE(entry.isDotOrDotDot(), name == "." || name == "..");
        QVERIFY2(!(entry.isFolder() && entry.isFile()), name.constData());
        seen.insert(name, entry.isFolder() ? "folder" : entry.isFile() ? "file" : "neither");
    }
    QCOMPARE(seen, expected);
}

QTEST_GUILESS_MAIN(TestFolderListing)
#include "tst_folderlisting.moc"
