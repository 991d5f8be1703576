/*
 * Tests FolderListing: how it opens a folder when links are followed or refused, the names and
 * kinds its entries report, whether its entry probes agree with the file tests and attribute reads
 * across folder permissions and users, and how folder-relative xattr reads fall back to reads by
 * path. Each filesystem test builds its own TestTree, so rows share no files. The xattr test swaps
 * in counting fakes for both read calls and puts the hooks back before it compares anything.
 */
#include "TestTree.h"

#include "platform/Attributes.h"
#include "platform/FileService.h"
#include "platform/FileTests.h"
#include "platform/FolderListing.h"
#include "platform/XattrAt.h"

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
    void fileProbeAgreesWithTheFileTests_data();
    void fileProbeAgreesWithTheFileTests();
    void xattrReadRelativeToAFolder_data();
    void xattrReadRelativeToAFolder();
};

void TestFolderListing::opening_data()
{
    QTest::addColumn<QByteArray>("relative");
    QTest::addColumn<bool>("refuseLinks");
    QTest::addColumn<int>("error"); // 0 when it opens

    QTest::newRow("folder") << QByteArray("dir") << true << 0;
    QTest::newRow("folder with trailing separator") << QByteArray("dir/") << true << 0;
    QTest::newRow("link to a folder, named by the user") << QByteArray("dirlink") << false << 0;
    // With Links::Refuse, naming the link itself is refused with ENOTDIR, even though the same
    // name opens when links are followed.
    QTest::newRow("link to a folder, found by a scan") << QByteArray("dirlink") << true << ENOTDIR;
    // A trailing separator would otherwise make the system follow the link.
    QTest::newRow("link with trailing separator, found by a scan") << QByteArray("dirlink/") << true << ENOTDIR;
    // A plain file fails with ENOTDIR even when links are followed.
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

    // The row's refuseLinks flag picks the link policy; any open error is kept for openError()
    // rather than thrown.
    FolderListing listing(tree.nativeAt(relative), refuseLinks ? Links::Refuse : Links::Follow);
    QCOMPARE(listing.isOpen(), error == 0);
    QCOMPARE(listing.openError(), error);
    QStringList names;
    // A listing that failed to open iterates as empty, which is why the comparison below expects
    // an empty list for every failing row.
    for (const qf::platform::FolderEntry &entry : listing)
        names.append(QString::fromUtf8(entry.name()));
    names.sort();
    // Sorting makes the comparison independent of the order the system returns entries in; "." and
    // ".." are listed like any other entry.
    QCOMPARE(names, error == 0 ? QStringList({u"."_qs, u".."_qs, u"inside"_qs}) : QStringList());
    if (error == 0) {
        const std::optional<qf::platform::PathStat> own = listing.stat();
        QVERIFY(own.has_value());
        // The listing's own stat is compared with a stat of "dir" by path, so opening through
        // "dirlink" must report the target folder's device.
        const qf::platform::PathStat seen = qf::platform::statPath(tree.nativeAt("dir"));
        QCOMPARE(own->devMajor, seen.devMajor);
        QCOMPARE(own->devMinor, seen.devMinor);
    }
}

void TestFolderListing::entriesKeepTheirBytesAndKinds()
{
    TestTree tree;
    QVERIFY(tree.folder("top") && tree.folder("top/sub") && tree.file("top/plain.txt"));
    // These names are not valid UTF-8, so the map is keyed by raw bytes and the entries must hand
    // back their exact bytes.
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
    // The expected map shows that even with Links::Refuse a link to a file counts as a file, while
    // a link to a folder and a dangling link count as neither; a pipe counts as a file.
    FolderListing listing(tree.nativeAt("top"), Links::Refuse);
    QVERIFY(listing.isOpen());
    for (const qf::platform::FolderEntry &entry : listing) {
        const QByteArray name = entry.name().toByteArray();
        QCOMPARE(entry.isDotOrDotDot(), name == "." || name == "..");
        // No entry may claim both kinds; the name is printed on failure.
        QVERIFY2(!(entry.isFolder() && entry.isFile()), name.constData());
        seen.insert(name, entry.isFolder() ? "folder" : entry.isFile() ? "file" : "neither");
    }
    QCOMPARE(seen, expected);
}

void TestFolderListing::fileProbeAgreesWithTheFileTests_data()
{
    QTest::addColumn<int>("mode");      // of the folder
    QTest::addColumn<bool>("asNobody"); // a user who is neither its owner nor in its group
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("byPath"); // attribute words read by path, as on kernels before 6.13
    // Every permission row runs twice, once with folder-relative attribute reads and once by path.
    for (const bool byPath : {false, true}) {
        const char *how = byPath ? ", words read by path" : "";
        QTest::addRow("own folder%s", how) << 0755 << false << true << byPath;
        QTest::addRow("open folder%s", how) << 0755 << true << true << byPath;
        // Without execute permission a user who is not the owner can read the names but cannot
        // reach the entries, so nothing should be seen to exist.
        QTest::addRow("folder listed, not entered%s", how) << 0644 << true << false << byPath;
    }
}

void TestFolderListing::fileProbeAgreesWithTheFileTests()
{
    // For every entry of a folder, isFile() and probeFile() answer as
    // FileExistsOnDisk and pathAttributes do for its path.
    QFETCH(int, mode);
    QFETCH(bool, asNobody);
    QFETCH(bool, reachable);
    QFETCH(bool, byPath);
    // Switching to another user in the child needs root, so those rows are skipped otherwise.
    if (asNobody && !isRoot())
        QSKIP("needs root to run as another user");
    TestTree tree;
    // The tree's root stays 0755 so that the other user can get as far as "top".
    QVERIFY(tree.chmod("", 0755));
    QVERIFY(tree.folder("top") && tree.folder("top/sub"));
    for (const char *f : {"top/plain.txt", "top/.dot", "top/stored34", "top/stored2", "top/.stored32", "top/\xFF\xFE"})
        QVERIFY(tree.file(f));
    QVERIFY(tree.chmod("top/.dot", 0444));
    QVERIFY(tree.file("top/.dotrw"));
    // Whether DOS attributes could be stored is recorded, and the checks on stored values further
    // down run only when it worked.
    const bool stored = tree.setDosAttrib("top/stored34", "0x22");
    if (stored)
        QVERIFY(tree.setDosAttrib("top/stored2", "0x2") && tree.setDosAttrib("top/.stored32", "0x20"));
    QVERIFY(tree.symlink("plain.txt", "top/filelink") && tree.symlink("sub", "top/dirlink"));
    QVERIFY(tree.symlink("nowhere", "top/dangling") && tree.fifo("top/pipe"));
    // The folder's mode is applied last, because 0644 would stop the files above from being
    // created inside it.
    QVERIFY(tree.chmod("top", unsigned(mode)));

    const QByteArray top = tree.nativeAt("top");
    // The lambda captures by value and returns packed bytes, so it can run unchanged in a child
    // process.
    const auto probe = [top, byPath] {
        // name -> {isFile, probe's isFile, hidden, attributes} and the file tests' answers.
        QMap<QByteArray, QList<int>> seen;
        // The read mode is set for this listing and reset to true below, so later tests start with
        // folder-relative reads.
        qf::platform::setFolderRelativeXattrReads(!byPath);
        FolderListing listing(top, Links::Follow);
        for (const qf::platform::FolderEntry &entry : listing) {
            // Dot entries and "sub" are skipped; "dirlink" is kept because its entry does not
            // count as a folder.
            if (entry.isDotOrDotDot() || entry.isFolder())
                continue;
            const qf::platform::FileProbe p = entry.probeFile();
            const QByteArray path = top + '/' + entry.name().toByteArray();
            const QString text = QString::fromUtf8(path);
            // A name that is not UTF-8 cannot survive the trip through QString, so its existence
            // is checked by a stat on the raw bytes.
            const bool exists = entry.name().isValidUtf8() ? qf::FileExistsOnDisk(text)
                                                           : qf::platform::statPath(path).exists();
            int value = -1;
            if (exists) {
                // A throwing attribute read leaves value at -1, which the checks below treat as
                // not hidden.
                try {
                    value = int(qf::platform::nativePathAttributes(path, QString::fromUtf8(entry.name()), false));
                } catch (...) {
                }
            }
            // Order of the six values: isFile, the probe's isFile, hidden, attributes, exists by
            // the file tests, attributes by path.
            seen.insert(entry.name().toByteArray(),
                        {entry.isFile(), p.isFile, p.hidden, int(p.attributes), exists, value});
        }
        qf::platform::setFolderRelativeXattrReads(true);
        return pack(seen);
    };
    QByteArray result;
    if (asNobody)
        QVERIFY2(runInChild(probe, &result, true), "the unprivileged child failed");
    else
        result = probe();
    const auto seen = unpack<QMap<QByteArray, QList<int>>>(result);
    // Eleven entries: the seven regular files, the three links and the pipe.
    QCOMPARE(seen.size(), 11);
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        const QList<int> &v = it.value();
        QCOMPARE(v.size(), 6);
        const bool exists = v[4];
        const int value = v[5];
        // Only the link to a folder and the dangling link fail to exist when the folder is
        // reachable; the pipe counts as existing.
        QVERIFY2(exists == (reachable && it.key() != "dirlink" && it.key() != "dangling"), it.key().constData());
        QVERIFY2(bool(v[0]) == exists, it.key().constData());
        QVERIFY2(bool(v[1]) == exists, it.key().constData());
        // The probe must say hidden exactly when the attributes read by path carry the Hidden bit,
        // and its attributes are compared only then.
        const bool hidden = value >= 0 && (value & qf::Attr::Hidden);
        QVERIFY2(bool(v[2]) == hidden, it.key().constData());
        if (hidden)
            QCOMPARE(v[3], value);
    }
    if (stored && reachable)
        QCOMPARE(seen.value("stored34").value(3), 34);
    if (reachable)
        QCOMPARE(seen.value(".dotrw").value(3), 34);
}

namespace {

// What the stand-ins for the folder-relative call and the read by path answer
// (0: the value "v"), and how often each was asked.
int callAnswer = 0;
int pathAnswer = 0;
int callsMade = 0;
int pathReads = 0;

// Counts each call; with a nonzero callAnswer it fails with that errno, otherwise it writes 'v'
// and returns a length of 1.
long fakeCall(int, const char *, int, const char *, void *value, size_t size)
{
    ++callsMade;
    if (callAnswer != 0) {
        errno = callAnswer;
        return -1;
    }
    if (size > 0)
        static_cast<char *>(value)[0] = 'v';
    return 1;
}

// Same behaviour for the read by path, driven by pathAnswer and counted in pathReads.
long fakePathRead(const char *, bool, const char *, void *value, size_t size)
{
    ++pathReads;
    if (pathAnswer != 0) {
        errno = pathAnswer;
        return -1;
    }
    if (size > 0)
        static_cast<char *>(value)[0] = 'v';
    return 1;
}

} // namespace

void TestFolderListing::xattrReadRelativeToAFolder_data()
{
    QTest::addColumn<int>("callAnswer");
    QTest::addColumn<int>("pathAnswer");
    QTest::addColumn<int>("result");    // errno of the read, 0 when it gave the value
    QTest::addColumn<int>("pathReads"); // in two reads
    QTest::addColumn<bool>("stillTried");

    QTest::newRow("the kernel has the call") << 0 << 0 << 0 << 0 << true;
    QTest::newRow("no value: the call's answer") << ENODATA << 0 << ENODATA << 0 << true;
    // ENOSYS, and an EPERM that the path read does not repeat, make getXattrAt stop using the call
    // after the first read, so both reads end up going by path.
    QTest::newRow("ENOSYS: an older kernel") << ENOSYS << 0 << 0 << 2 << false;
    QTest::newRow("EPERM from a system-call filter") << EPERM << 0 << 0 << 2 << false;
    QTest::newRow("EPERM from a filter, no value by path") << EPERM << ENODATA << ENODATA << 2 << false;
    // When the path read is refused as well, the EPERM is taken as real and the call stays
    // enabled.
    QTest::newRow("a real EPERM: the path is refused too") << EPERM << EPERM << EPERM << 2 << true;
}

void TestFolderListing::xattrReadRelativeToAFolder()
{
    QFETCH(int, callAnswer);
    QFETCH(int, pathAnswer);
    QFETCH(int, result);
    QFETCH(int, pathReads);
    QFETCH(bool, stillTried);
    ::callAnswer = callAnswer;
    ::pathAnswer = pathAnswer;
    callsMade = 0;
    ::pathReads = 0;
    qf::platform::setXattrAtCall(fakeCall);
    qf::platform::setXattrPathCall(fakePathRead);
    // Re-enabled here because an earlier row may have left the call disabled.
    qf::platform::setXattrAtEnabled(true);
    for (int read = 0; read < 2; ++read) {
        char value[4] = {};
        // errno is cleared so that a stale value cannot satisfy the comparison after a successful
        // read.
        errno = 0;
        // The fakes ignore the descriptor and the names, so neither 3 nor the paths need to exist.
        const ssize_t n = qf::platform::getXattrAt(3, "name", false, "/folder/name", "user.x", value, sizeof value);
        QCOMPARE(n < 0 ? errno : 0, result);
        if (n >= 0)
            QCOMPARE(value[0], 'v');
    }
    // The flag is read before the reset below overwrites it.
    const bool tried = qf::platform::xattrAtEnabled();
    // Hooks are reset before any comparison, because a failing QCOMPARE returns early and would
    // otherwise leave the fakes installed.
    qf::platform::setXattrAtCall(nullptr);
    qf::platform::setXattrPathCall(nullptr);
    qf::platform::setXattrAtEnabled(true);
    QCOMPARE(::pathReads, pathReads);
    // Given up after the first read: the second goes by path alone.
    QCOMPARE(callsMade, stillTried ? 2 : 1);
    QCOMPARE(tried, stillTried);
}

// A GUI-less main is enough, since the tests need no widgets.
QTEST_GUILESS_MAIN(TestFolderListing)
#include "tst_folderlisting.moc"
