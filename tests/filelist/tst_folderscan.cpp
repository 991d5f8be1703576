#include "FakeOperation.h"
#include "TestTree.h"

#include "base/ErrorReport.h"
#include "base/Failure.h"
#include "filelist/FolderScan.h"
#include "filelist/PathList.h"
#include "platform/FileNames.h"
#include "platform/FileService.h"

#include <QSet>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using qf::RecordingReporter;

class TestFolderScan : public QObject
{
    Q_OBJECT
private slots:
    void rowsKeepWhereTheirScanStarted();
    void droppedFolderLeavesOutTildeFiles();
    void levelsComeOutBreadthFirst();
    void dotFilesAndDotFolders();
    void storedDosAttributes();
    void scanAgreesWithTheExtraction_data();
    void scanAgreesWithTheExtraction();
    void deniedFoldersDroppedSilently();
    void filesOfFoldersThatCannotBeEntered_data();
    void filesOfFoldersThatCannotBeEntered();
    void symbolicLinksAndSpecialFiles();
    void linkSwappedInForAFoundFolderIsNotEntered_data();
    void linkSwappedInForAFoundFolderIsNotEntered();
    void stopEndsTheScan();
    void readAheadAgreesWithOneWorker();
    void bigFolderJudgedOnManyThreads();
    void rowsHandedOverAsTheWalkGoes_data();
    void rowsHandedOverAsTheWalkGoes();
    void linkSwappedInAboveAFoundFolder_data();
    void linkSwappedInAboveAFoundFolder();
    void folderAndLinkSwappingDuringScans();
    void byteOrderMarkAndInvalidNames();
    void manyDroppedFoldersWithFewDescriptors();
    void emptyFolder();
    void severalDroppedPaths();
    void oddFolderNamesSkipped();
    void listFilesInFolder_data();
    void listFilesInFolder();
    void droppedRootScansFromTheTop();
    void rootFolderListHasSingleSeparators();
    void foldersBeyondThePathLimit();
    void failuresReportedWithStatementNumbers_data();
    void failuresReportedWithStatementNumbers();
    void yieldsPerFolderAndSubfolder();
    void dropDuringAScan();
};

namespace {

struct Scan
{
    QStringList rows;
    qsizetype returned = 0;
    RecordingReporter reports;
};

Scan drop(const QStringList &paths, qf::Operation &operation = qf::Operation::unwatched())
{
    Scan scan;
    qf::PathList list;
    scan.returned = qf::AddDroppedPaths(paths, list, scan.reports, operation);
    scan.rows = list.rows();
    return scan;
}

QStringList reportTexts(const RecordingReporter &reports)
{
    QStringList texts;
    for (const auto &e : reports.entries)
        texts.append(QStringLiteral("%1 %2 %3").arg(e.description, e.tag).arg(e.line));
    return texts;
}

// Names of `tree`'s folder `relative` in listing order that are in `wanted`,
// each prefixed with `prefix`.
QStringList inListingOrder(const TestTree &tree, const QByteArray &relative, const QSet<QString> &wanted,
                           const QString &prefix)
{
    QStringList out;
    for (const QString &name : tree.listingOrder(relative))
        if (wanted.contains(name))
            out.append(prefix + name);
    return out;
}

} // namespace

void TestFolderScan::rowsKeepWhereTheirScanStarted()
{
    // Each row a scan adds keeps how long the text naming the dropped folder
    // is; a file dropped directly keeps none. Each regular file is listed as
    // one, found by the scan or by the drop's own test. Removing rows and
    // exchanging rows of one scan keeps it; a text from elsewhere loses it.
    TestTree tree;
    QVERIFY(tree.folder("Top") && tree.folder("Top/Sub") && tree.file("Top/Sub/a") && tree.file("Top/b"));
    QVERIFY(tree.folder("Next") && tree.file("Next/c") && tree.file("loose"));
    const QString top = tree.at(u"Top"_qs);
    const QString next = tree.at(u"Next"_qs) + u'/';
    qf::PathList list;
    RecordingReporter reports;
    qf::AddDroppedPaths({top, tree.at(u"loose"_qs), next}, list, reports, qf::Operation::unwatched());
    QCOMPARE(list.count(), qsizetype(4));
    for (qsizetype r = 0; r < list.count(); ++r) {
        const QString &row = list.text(r);
        const qsizetype expected = row.startsWith(top + u'/') ? top.size() + 1 : row.startsWith(next) ? next.size() : 0;
        QCOMPARE(list.scanRootLength(r), expected);
        QVERIFY(list.listedRegular(r));
    }
    const qsizetype loose = list.rows().indexOf(tree.at(u"loose"_qs));
    QVERIFY(loose >= 0);
    list.removeAt(loose);
    QCOMPARE(list.count(), qsizetype(3));
    QCOMPARE(list.scanRootLength(2), next.size());
    QVERIFY(list.listedRegular(2));
    // Rows 0 and 1 both come from Top: exchanged, they keep it, but not
    // what the listing said of the file each text named before.
    const QString first = list.text(0);
    const QString second = list.text(1);
    list.setText(0, first); // the same text: still that file
    QVERIFY(list.listedRegular(0));
    list.setText(0, second);
    list.setText(1, first);
    QCOMPARE(list.scanRootLength(0), top.size() + 1);
    QCOMPARE(list.scanRootLength(1), top.size() + 1);
    QVERIFY(!list.listedRegular(0));
    QVERIFY(!list.listedRegular(1));
    // A Next row given a Top text is a path named directly now.
    list.setText(2, first);
    QCOMPARE(list.scanRootLength(2), qsizetype(0));
    list.append(tree.at(u"loose"_qs));
    QCOMPARE(list.scanRootLength(3), qsizetype(0));
    list.clear();
    list.append(tree.at(u"loose"_qs));
    QCOMPARE(list.scanRootLength(0), qsizetype(0));
    // A file dropped directly, given another text, is not what was seen.
    qf::AddDroppedPaths({tree.at(u"loose"_qs)}, list, reports, qf::Operation::unwatched());
    QVERIFY(list.listedRegular(1));
    list.setText(1, tree.at(u"Next/c"_qs));
    QVERIFY(!list.listedRegular(1));
    QCOMPARE(list.scanRootLength(1), qsizetype(0));
}

void TestFolderScan::droppedFolderLeavesOutTildeFiles()
{
    TestTree tree;
    QVERIFY(tree.folder("Docs") && tree.folder("Docs/Sub"));
    QVERIFY(tree.file("Docs/a.txt") && tree.file("Docs/~tmp.txt") && tree.file("Docs/Sub/b.txt"));
    QVERIFY(tree.file("Docs/Sub/~lock"));
    const Scan scan = drop({tree.at(u"Docs"_qs)});
    QCOMPARE(scan.rows, QStringList({tree.at(u"Docs/a.txt"_qs), tree.at(u"Docs/Sub/b.txt"_qs)}));
    QCOMPARE(scan.returned, 2);
    QVERIFY(scan.reports.entries.isEmpty());
}

void TestFolderScan::levelsComeOutBreadthFirst()
{
    TestTree tree;
    for (const char *f : {"Top", "Top/A", "Top/A/A1", "Top/A/A2", "Top/B", "Top/B/B1", "Top/C", "Top/B/B1/Deep"})
        QVERIFY(tree.folder(f));
    for (const char *f : {"Top/t1.txt", "Top/t2.txt", "Top/A/a.txt", "Top/A/A1/a1.txt", "Top/A/A2/a2.txt",
                          "Top/B/b.txt", "Top/B/B1/b1.txt", "Top/B/B1/Deep/d.txt"})
        QVERIFY(tree.file(f));

    // Expected: each level in the order the system lists it, parents in order.
    const QString top = tree.at(u"Top/"_qs);
    QStringList folders{top};
    QStringList rows = inListingOrder(tree, "Top", {u"t1.txt"_qs, u"t2.txt"_qs}, top);
    const QHash<QString, QStringList> children{{u"Top"_qs, {u"A"_qs, u"B"_qs, u"C"_qs}},
                                               {u"Top/A"_qs, {u"A1"_qs, u"A2"_qs}},
                                               {u"Top/B"_qs, {u"B1"_qs}},
                                               {u"Top/B/B1"_qs, {u"Deep"_qs}}};
    const QHash<QString, QString> fileOf{{u"Top/A"_qs, u"a.txt"_qs},     {u"Top/A/A1"_qs, u"a1.txt"_qs},
                                         {u"Top/A/A2"_qs, u"a2.txt"_qs}, {u"Top/B"_qs, u"b.txt"_qs},
                                         {u"Top/B/B1"_qs, u"b1.txt"_qs}, {u"Top/B/B1/Deep"_qs, u"d.txt"_qs}};
    QStringList level{u"Top"_qs};
    while (!level.isEmpty()) {
        QStringList next;
        for (const QString &parent : level) {
            const QStringList names = children.value(parent);
            const QSet<QString> kids(names.begin(), names.end());
            for (const QString &child : inListingOrder(tree, parent.toUtf8(), kids, parent + u'/'))
                next.append(child);
        }
        for (const QString &f : next) {
            folders.append(tree.at(f) + u'/');
            if (fileOf.contains(f))
                rows.append(tree.at(f) + u'/' + fileOf.value(f));
        }
        level = next;
    }

    QStringList walked{top};
    RecordingReporter reports;
    qf::GetSubDirectories2016(walked, true, reports);
    QCOMPARE(walked, folders);
    QVERIFY(reports.entries.isEmpty());

    const Scan scan = drop({tree.at(u"Top"_qs)});
    QCOMPARE(scan.rows, rows);
    QVERIFY(scan.reports.entries.isEmpty());

    // Without recursion only the first level below is added.
    QStringList shallow{top};
    qf::GetSubDirectories2016(shallow, false, reports);
    QCOMPARE(shallow, folders.first(4));
}

void TestFolderScan::dotFilesAndDotFolders()
{
    TestTree tree;
    QVERIFY(tree.folder("Top") && tree.folder("Top/.cfg"));
    QVERIFY(tree.file("Top/visible.txt"));
    QVERIFY(tree.file("Top/.hidden"));                                        // hidden + archive: 34
    QVERIFY(tree.file("Top/.readonly") && tree.chmod("Top/.readonly", 0444)); // 35
    QVERIFY(tree.file("Top/.cfg/inside.txt"));                                // a hidden folder (18) is scanned
    QVERIFY(tree.file("Top/.cfg/.dotinside"));
    const QString top = tree.at(u"Top/"_qs);
    const Scan scan = drop({tree.at(u"Top"_qs)});
    QCOMPARE(scan.rows, inListingOrder(tree, "Top", {u"visible.txt"_qs, u".readonly"_qs}, top)
                                + QStringList{top + u".cfg/inside.txt"_qs});
}

void TestFolderScan::storedDosAttributes()
{
    TestTree tree;
    QVERIFY(tree.folder("Top"));
    if (!tree.setDosAttrib("Top", "0x10"))
        QSKIP("the temporary folder's file system keeps no user attributes");
    for (const char *f : {"Top/Sys", "Top/Sys/Deeper", "Top/Hid", "Top/Plain"})
        QVERIFY(tree.folder(f));
    for (const char *f : {"Top/tagged34.txt", "Top/hidden2.txt", "Top/hs6.txt", "Top/untagged.txt", "Top/Sys/x.txt",
                          "Top/Sys/Deeper/z.txt", "Top/Hid/y.txt", "Top/Plain/p.txt", "Top/Plain/t34.txt"})
        QVERIFY(tree.file(f));
    QVERIFY(tree.setDosAttrib("Top/tagged34.txt", "0x22"));  // hidden + archive: left out
    QVERIFY(tree.setDosAttrib("Top/Plain/t34.txt", "0x22")); // in a folder with no word of its own too
    QVERIFY(tree.setDosAttrib("Top/hidden2.txt", "0x2"));    // hidden only: added
    QVERIFY(tree.setDosAttrib("Top/hs6.txt", "0x6"));        // hidden + system: added
    QVERIFY(tree.setDosAttrib("Top/Sys", "0x16"));           // 22: neither scanned nor listed
    QVERIFY(tree.setDosAttrib("Top/Hid", "0x12"));           // 18: scanned

    const QString top = tree.at(u"Top/"_qs);
    QStringList expected = inListingOrder(tree, "Top", {u"hidden2.txt"_qs, u"hs6.txt"_qs, u"untagged.txt"_qs}, top);
    expected += inListingOrder(tree, "Top", {u"Hid"_qs, u"Plain"_qs}, top);
    expected.replaceInStrings(QRegularExpression(u"/Hid$"_qs), u"/Hid/y.txt"_qs);
    expected.replaceInStrings(QRegularExpression(u"/Plain$"_qs), u"/Plain/p.txt"_qs);
    QCOMPARE(drop({tree.at(u"Top"_qs)}).rows, expected);

    // A dropped folder valued 22 is still listed, but not descended into.
    QCOMPARE(drop({tree.at(u"Top/Sys"_qs)}).rows, QStringList{tree.at(u"Top/Sys/x.txt"_qs)});
}

namespace {

// Runs `work` as an unprivileged user when the tests run as root, so that
// permission bits apply; as the user running them otherwise.
QByteArray unprivileged(const std::function<QByteArray()> &work)
{
    QByteArray result;
    if (!isRoot())
        return work();
    if (!runInChild(work, &result, true))
        qWarning("the unprivileged child failed");
    return result;
}

} // namespace

void TestFolderScan::scanAgreesWithTheExtraction_data()
{
    // One file, placed in a folder with no stored word of its own and in one
    // that Samba tagged; a drop leaves it out exactly when the attribute value
    // the extraction shows for it is 34 (hidden + archive).
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("stored"); // user.DOSATTRIB as Samba writes it; empty: none
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("added");
    const QByteArray record = QByteArray("0x22\0", 5) + QByteArray(400, '\x01'); // a long binary record
    QTest::newRow("stored 34") << QByteArray("t.txt") << QByteArray("0x22") << 0644 << false;
    QTest::newRow("stored 34 in upper case") << QByteArray("u.txt") << QByteArray("0X22") << 0644 << false;
    QTest::newRow("stored 34, long record") << QByteArray("l.txt") << record << 0644 << false;
    QTest::newRow("stored hidden only") << QByteArray("h.txt") << QByteArray("0x2") << 0644 << true;
    QTest::newRow("stored hidden + system") << QByteArray("hs.txt") << QByteArray("0x6") << 0644 << true;
    QTest::newRow("stored 34 + read-only") << QByteArray("r.txt") << QByteArray("0x23") << 0644 << true;
    QTest::newRow("stored 34 + compressed") << QByteArray("c.txt") << QByteArray("0x822") << 0644 << true;
    QTest::newRow("stored archive, dot name") << QByteArray(".a") << QByteArray("0x20") << 0644 << true;
    QTest::newRow("nothing stored, dot name") << QByteArray(".d") << QByteArray() << 0644 << false;
    QTest::newRow("nothing stored, dot name, read-only") << QByteArray(".r") << QByteArray() << 0444 << true;
    QTest::newRow("unreadable word, dot name") << QByteArray(".g") << QByteArray("zz") << 0644 << false;
    QTest::newRow("unreadable word") << QByteArray("g.txt") << QByteArray("zz") << 0644 << true;
    // Only the owner (root) may read the word: the user sees name and mode.
    QTest::newRow("stored 34, word not readable") << QByteArray("p.txt") << QByteArray("0x22") << 0600 << true;
    QTest::newRow("link to a file stored 34") << QByteArray("link") << QByteArray("0x22") << 0644 << true;
}

void TestFolderScan::scanAgreesWithTheExtraction()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, stored);
    QFETCH(int, mode);
    QFETCH(bool, added);
    if (mode == 0600 && !isRoot())
        QSKIP("the owner reads the word: needs a run as root and as another user");
    TestTree tree;
    QVERIFY(tree.chmod("", 0755));
    QVERIFY(tree.folder("Top") && tree.folder("Top/Plain") && tree.folder("Top/Tagged"));
    if (!tree.setDosAttrib("Top/Tagged", "0x10"))
        QSKIP("the temporary folder's file system keeps no user attributes");
    for (const QByteArray &folder : {QByteArray("Top/Plain/"), QByteArray("Top/Tagged/")}) {
        // A link is judged as a link: the word stored on what it names is not its own.
        const QByteArray file = name == "link" ? folder + "~target" : folder + name;
        QVERIFY(tree.file(file));
        if (!stored.isEmpty())
            QCOMPARE(::lsetxattr(tree.nativeAt(file).constData(), "user.DOSATTRIB", stored.constData(),
                                 size_t(stored.size()), 0),
                     0);
        QVERIFY(tree.chmod(file, unsigned(mode)));
        if (name == "link")
            QVERIFY(tree.symlink("~target", folder + name));
    }

    const QStringList paths{tree.at(u"Top/Plain/"_qs) + QString::fromUtf8(name),
                            tree.at(u"Top/Tagged/"_qs) + QString::fromUtf8(name)};
    const QString top = tree.at(u"Top"_qs);
    const QByteArray result = unprivileged([top, paths] {
        const Scan scan = drop({top});
        QList<int> values;
        qf::FileService service;
        for (const QString &path : paths)
            values.append(int(service.getFile(path).attributes));
        return pack(QPair<QStringList, QList<int>>(scan.rows, values));
    });
    const auto [rows, values] = unpack<QPair<QStringList, QList<int>>>(result);
    QCOMPARE(values.size(), 2);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        QCOMPARE(rows.contains(paths[i]), added);
        QCOMPARE(values[i] != 34, added);
    }
}
void TestFolderScan::deniedFoldersDroppedSilently()
{
    TestTree tree;
    QVERIFY(tree.chmod("", 0755));
    for (const char *f : {"Top", "Top/Locked", "Top/Locked/Inner", "Top/Open", "Top/Open/Deep"})
        QVERIFY(tree.folder(f));
    for (const char *f :
         {"Top/a.txt", "Top/Locked/x.txt", "Top/Locked/Inner/i.txt", "Top/Open/o.txt", "Top/Open/Deep/d.txt"})
        QVERIFY(tree.file(f));
    QVERIFY(tree.chmod("Top/Locked", 0000));

    const QString top = tree.at(u"Top"_qs);
    const QString locked = tree.at(u"Top/Locked"_qs);
    const auto scan = [top, locked] {
        const Scan all = drop({top});
        const Scan denied = drop({locked});
        QStringList walked{top + u'/'};
        RecordingReporter reports;
        qf::GetSubDirectories2016(walked, true, reports);
        return pack(QList<QStringList>{all.rows, reportTexts(all.reports), denied.rows, reportTexts(denied.reports),
                                       walked, reportTexts(reports)});
    };
    QByteArray result;
    if (isRoot())
        QVERIFY2(runInChild(scan, &result, true), "the unprivileged child failed");
    else
        result = scan();
    const auto parts = unpack<QList<QStringList>>(result);
    QCOMPARE(parts.size(), 6);
    QCOMPARE(parts[0], QStringList({tree.at(u"Top/a.txt"_qs), tree.at(u"Top/Open/o.txt"_qs),
                                    tree.at(u"Top/Open/Deep/d.txt"_qs)}));
    QCOMPARE(parts[1], QStringList());
    QCOMPARE(parts[2], QStringList());
    QCOMPARE(parts[3], QStringList());
    QCOMPARE(parts[4], QStringList({top + u'/', tree.at(u"Top/Open/"_qs), tree.at(u"Top/Open/Deep/"_qs)}));
    QCOMPARE(parts[5], QStringList());
}

void TestFolderScan::filesOfFoldersThatCannotBeEntered_data()
{
    // For a user who is neither the folder's owner nor in its group.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("filesAdded");
    QTest::newRow("rwxr-xr-x: listed and entered") << 0755 << true;
    // Its names can be read, but none can be reached: none opens as a file.
    QTest::newRow("rw-r--r--: listed, not entered") << 0644 << false;
    QTest::newRow("rwx--x--x: entered, not listed") << 0711 << false;
}

void TestFolderScan::filesOfFoldersThatCannotBeEntered()
{
    QFETCH(int, mode);
    QFETCH(bool, filesAdded);
    TestTree tree;
    QVERIFY(tree.chmod("", 0755));
    QVERIFY(tree.folder("Top") && tree.folder("Top/In") && tree.folder("Top/In/Sub"));
    QVERIFY(tree.file("Top/a.txt") && tree.file("Top/In/x.txt") && tree.file("Top/In/Sub/y.txt"));
    QVERIFY(tree.symlink("x.txt", "Top/In/link") && tree.fifo("Top/In/pipe"));
    QVERIFY(tree.chmod("Top/In", unsigned(mode)));

    const QString top = tree.at(u"Top"_qs);
    const QString in = tree.at(u"Top/In"_qs);
    const QByteArray result = unprivileged([top, in] {
        return pack(QList<QStringList>{drop({top}).rows, drop({in}).rows, qf::ListFilesInFolder(in, u"*.*"_qs)});
    });
    const auto parts = unpack<QList<QStringList>>(result);
    QCOMPARE(parts.size(), 3);
    const QStringList own = filesAdded
                                    ? inListingOrder(tree, "Top/In", {u"x.txt"_qs, u"link"_qs, u"pipe"_qs}, in + u'/')
                                    : QStringList();
    const QStringList below = filesAdded ? QStringList{in + u"/Sub/y.txt"_qs} : QStringList();
    QCOMPARE(parts[0], QStringList{top + u"/a.txt"_qs} + own + below);
    QCOMPARE(parts[1], own + below);
    QStringList names = own;
    names.replaceInStrings(in + u'/', QString());
    QCOMPARE(parts[2], names);
}

void TestFolderScan::symbolicLinksAndSpecialFiles()
{
    TestTree tree;
    QVERIFY(tree.folder("Top") && tree.folder("Top/Sub"));
    QVERIFY(tree.file("Top/a.txt") && tree.file("Top/Sub/b.txt"));
    QVERIFY(tree.symlink("..", "Top/loop"));
    QVERIFY(tree.symlink(".", "Top/self"));
    QVERIFY(tree.symlink("../..", "Top/Sub/up"));
    QVERIFY(tree.symlink("Sub", "Top/dirlink"));
    QVERIFY(tree.symlink("a.txt", "Top/filelink"));
    QVERIFY(tree.symlink("nowhere", "Top/dangling"));
    QVERIFY(tree.fifo("Top/pipe"));
    const QString top = tree.at(u"Top/"_qs);
    const Scan scan = drop({tree.at(u"Top"_qs)});
    QCOMPARE(scan.rows, inListingOrder(tree, "Top", {u"a.txt"_qs, u"filelink"_qs, u"pipe"_qs}, top)
                                + QStringList{top + u"Sub/b.txt"_qs});

    // A dropped link to a folder is the user's own choice and is scanned;
    // links met inside it are not followed.
    QVERIFY(tree.symlink("Top", "TopLink"));
    const QString link = tree.at(u"TopLink/"_qs);
    QCOMPARE(drop({tree.at(u"TopLink"_qs)}).rows,
             inListingOrder(tree, "Top", {u"a.txt"_qs, u"filelink"_qs, u"pipe"_qs}, link)
                     + QStringList{link + u"Sub/b.txt"_qs});
}

void TestFolderScan::linkSwappedInForAFoundFolderIsNotEntered_data()
{
    QTest::addColumn<bool>("asDrop");
    QTest::newRow("folder walk") << false;
    QTest::newRow("drop") << true;
}

void TestFolderScan::linkSwappedInForAFoundFolderIsNotEntered()
{
    QFETCH(bool, asDrop);
    TestTree tree;
    QVERIFY(tree.folder("Top") && tree.folder("Top/A") && tree.file("Top/t.txt") && tree.file("Top/A/a.txt"));
    QVERIFY(tree.folder("Outside") && tree.folder("Outside/Deeper"));
    QVERIFY(tree.file("Outside/secret.txt") && tree.file("Outside/Deeper/d.txt"));
    // The walk yields once Top's listing has found A, a real folder (its
    // second yield, see failuresReportedWithStatementNumbers); then A becomes
    // a link to a folder outside the one being scanned.
    FakeOperation operation;
    bool swapped = false;
    operation.onYield = [&] {
        if (operation.yields == 2)
            swapped = ::rename(tree.nativeAt("Top/A").constData(), tree.nativeAt("Aside").constData()) == 0
                      && tree.symlink("../Outside", "Top/A");
    };
    if (asDrop) {
        const Scan scan = drop({tree.at(u"Top"_qs)}, operation);
        QCOMPARE(scan.rows, QStringList{tree.at(u"Top/t.txt"_qs)});
    } else {
        QStringList walked{tree.at(u"Top/"_qs)};
        RecordingReporter reports;
        qf::GetSubDirectories2016(walked, true, reports, operation);
        // A is gone as a folder that vanished would be.
        QCOMPARE(walked, QStringList{tree.at(u"Top/"_qs)});
        QCOMPARE(reports.lines(), QList<int>());
    }
    QVERIFY(swapped);
}

void TestFolderScan::stopEndsTheScan()
{
    // A stop asked part-way ends the drop: the folders not yet walked add
    // nothing, and what was added stays.
    TestTree tree;
    QVERIFY(tree.folder("Top"));
    for (int i = 0; i < 30; ++i) {
        const QByteArray folder = "Top/F" + QByteArray::number(i);
        QVERIFY(tree.folder(folder) && tree.file(folder + "/a.txt"));
    }
    const qsizetype all = drop({tree.at(u"Top"_qs)}).rows.size();
    QCOMPARE(all, qsizetype(30));
    FakeOperation operation;
    operation.stopAfterYields = 5;
    const Scan stopped = drop({tree.at(u"Top"_qs)}, operation);
    QVERIFY2(stopped.rows.size() < all, qPrintable(QString::number(stopped.rows.size())));
    for (const QString &row : stopped.rows)
        QVERIFY(row.startsWith(tree.at(u"Top/F"_qs)));
    QCOMPARE(stopped.returned, stopped.rows.size());
}

void TestFolderScan::readAheadAgreesWithOneWorker()
{
    // Folders read ahead by several workers give the rows and reports of
    // the walk that reads every folder itself; a stop at any point keeps
    // rows of that walk, in its order. Looped, as the workers race.
    TestTree tree;
    QVERIFY(tree.folder("Top") && tree.file("Top/~t") && tree.file("Top/top"));
    for (int i = 0; i < 6; ++i) {
        QVERIFY(tree.folder("Top/F" + QByteArray::number(i)));
        for (int j = 0; j < 5; ++j) {
            const QByteArray folder = "Top/F" + QByteArray::number(i) + "/G" + QByteArray::number(j);
            QVERIFY(tree.folder(folder));
            for (int k = 0; k < 3; ++k)
                QVERIFY(tree.file(folder + "/f" + QByteArray::number(k)));
        }
    }
    const QByteArray saved = qgetenv("QUILLFACET_WORKERS");
    auto run = [&](const char *workers, int stopAfter) {
        qputenv("QUILLFACET_WORKERS", workers);
        FakeOperation operation;
        operation.stopAfterYields = stopAfter;
        const Scan scan = drop({tree.at(u"Top"_qs)}, operation);
        return std::pair(scan.rows, reportTexts(scan.reports));
    };
    const auto whole = run("1", -1);
    QCOMPARE(whole.first.size(), qsizetype(1 + 6 * 5 * 3));
    for (int round = 0; round < 20; ++round) {
        const auto many = run(round % 2 ? "3" : "16", -1);
        QCOMPARE(many.first, whole.first);
        QCOMPARE(many.second, whole.second);
        const QStringList stopped = run("4", 3 + round * 5).first;
        qsizetype at = 0;
        for (const QString &row : stopped) {
            at = whole.first.indexOf(row, at);
            QVERIFY2(at >= 0, qPrintable(row));
            ++at;
        }
    }
    if (saved.isNull())
        qunsetenv("QUILLFACET_WORKERS");
    else
        qputenv("QUILLFACET_WORKERS", saved);
}

void TestFolderScan::bigFolderJudgedOnManyThreads()
{
    // Where each request waits on a server, the entries of a big folder are
    // judged on several threads: the rows, their order and the reports are
    // those of one thread. Every kind of entry is spread through the folder.
    // Looped, as the threads race.
    TestTree tree;
    QVERIFY(tree.folder("Big"));
    const bool dosAttributes = tree.file("Big/probe") && tree.setDosAttrib("Big/probe", "0x2");
    for (int i = 0; i < 400; ++i) {
        const QByteArray n = QByteArray::number(i);
        switch (i % 8) {
        case 0:
            QVERIFY(tree.file("Big/.dot" + n));
            break;
        case 1:
            QVERIFY(tree.file("Big/~tilde" + n));
            break;
        case 2:
            QVERIFY(tree.folder("Big/sub" + n) && tree.file("Big/sub" + n + "/inner"));
            break;
        case 3:
            QVERIFY(tree.symlink("file" + QByteArray::number(i + 1), "Big/link" + n));
            break;
        case 4:
            QVERIFY(tree.symlink("gone", "Big/dangling" + n));
            break;
        case 5:
            QVERIFY(tree.fifo("Big/fifo" + n));
            break;
        case 6:
            QVERIFY(tree.file("Big/hidden" + n));
            if (dosAttributes)
                QVERIFY(tree.setDosAttrib("Big/hidden" + n, "0x2"));
            break;
        default:
            QVERIFY(tree.file("Big/file" + n));
        }
    }
    const QByteArray saved = qgetenv("QUILLFACET_WORKERS");
    auto run = [&](const char *workers) {
        qputenv("QUILLFACET_WORKERS", workers);
        const Scan scan = drop({tree.at(u"Big"_qs)});
        return std::pair(scan.rows, reportTexts(scan.reports));
    };
    const auto one = run("1");
    QVERIFY(one.first.size() > 100);
    for (int round = 0; round < 5; ++round) {
        const auto many = run("16");
        QCOMPARE(many.first, one.first);
        QCOMPARE(many.second, one.second);
    }
    if (saved.isNull())
        qunsetenv("QUILLFACET_WORKERS");
    else
        qputenv("QUILLFACET_WORKERS", saved);
}

void TestFolderScan::rowsHandedOverAsTheWalkGoes_data()
{
    QTest::addColumn<QByteArray>("workers");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<int>("maxDepth");
    QTest::addColumn<QByteArray>("exclude");
    QTest::newRow("one worker") << QByteArray("1") << false << -1 << QByteArray();
    QTest::newRow("three workers") << QByteArray("3") << false << -1 << QByteArray();
    QTest::newRow("hidden taken in, depth 2") << QByteArray("2") << true << 2 << QByteArray();
    QTest::newRow("excluded folder") << QByteArray("2") << false << -1 << QByteArray("G1");
}

void TestFolderScan::rowsHandedOverAsTheWalkGoes()
{
    // Files handed over folder by folder as the walk takes them are the rows,
    // scan roots, reports and counts of the drop that adds them once the
    // walk is over. Looped, as the read-ahead's workers race the walk.
    QFETCH(QByteArray, workers);
    QFETCH(bool, hidden);
    QFETCH(int, maxDepth);
    QFETCH(QByteArray, exclude);
    TestTree tree;
    QVERIFY(tree.folder("Top") && tree.file("Top/~t") && tree.file("Top/top") && tree.file("single.txt"));
    QVERIFY(tree.folder("Top/.dot") && tree.file("Top/.dot/in-dot") && tree.file("Top/.hidden"));
    QVERIFY(tree.symlink("F0", "Top/link-to-folder") && tree.symlink("nowhere", "Top/broken"));
    QVERIFY(tree.symlink("top", "Top/link-to-file") && tree.fifo("Top/pipe"));
    for (int i = 0; i < 4; ++i) {
        QVERIFY(tree.folder("Top/F" + QByteArray::number(i)));
        for (int j = 0; j < 3; ++j) {
            const QByteArray folder = "Top/F" + QByteArray::number(i) + "/G" + QByteArray::number(j);
            QVERIFY(tree.folder(folder) && tree.folder(folder + "/H"));
            QVERIFY(tree.file(folder + "/f") && tree.file(folder + "/H/deep"));
        }
    }
    const QStringList paths{tree.at(u"Top"_qs), tree.at(u"single.txt"_qs), tree.at(u"gone"_qs), tree.at(u"Top/F2"_qs)};
    const QByteArray saved = qgetenv("QUILLFACET_WORKERS");
    qputenv("QUILLFACET_WORKERS", workers);
    auto scan = [&](bool handOver) {
        qf::ScanOptions options;
        options.includeHidden = hidden;
        options.select.maxDepth = maxDepth;
        if (!exclude.isEmpty())
            options.select.exclude = {exclude};
        QStringList problems;
        options.problem = [&](const QString &path, const QString &reason) { problems.append(path + reason); };
        qf::PathList list;
        if (handOver)
            options.takeRows = [&](QStringList &&rows, qsizetype scanRoot, std::vector<bool> &&regular) {
                list.append(std::move(rows), scanRoot, regular);
            };
        RecordingReporter reports;
        const qsizetype returned = qf::AddDroppedPaths(paths, list, reports, qf::Operation::unwatched(), options);
        QStringList out = reportTexts(reports) + problems;
        for (qsizetype i = 0; i < list.count(); ++i) {
            out.append(list.text(i) + u' ' + QString::number(list.scanRootLength(i)));
            // Listed as a regular file exactly when it is one (not a link,
            // not a FIFO), whether a scan found it or it was dropped directly.
            struct stat st;
            const bool regular = ::lstat(QFile::encodeName(list.text(i)).constData(), &st) == 0 && S_ISREG(st.st_mode);
            if (list.listedRegular(i) != regular)
                out.append(u"wrongly listed: "_qs + list.text(i));
        }
        const qf::ScanOptions::Skipped &k = options.skipped;
        out.append(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                           .arg(returned)
                           .arg(k.hidden)
                           .arg(k.tilde)
                           .arg(k.excluded)
                           .arg(k.tooDeep)
                           .arg(k.linksNotFollowed)
                           .arg(k.brokenLinks)
                           .arg(k.unreadable));
        return out;
    };
    const QStringList afterTheWalk = scan(false);
    QVERIFY(afterTheWalk.size() > 5);
    QVERIFY2(!afterTheWalk.join(u'\n').contains(u"wrongly listed"), qPrintable(afterTheWalk.join(u'\n')));
    for (int round = 0; round < 10; ++round)
        QCOMPARE(scan(true), afterTheWalk);
    if (saved.isNull())
        qunsetenv("QUILLFACET_WORKERS");
    else
        qputenv("QUILLFACET_WORKERS", saved);
}

void TestFolderScan::linkSwappedInAboveAFoundFolder_data()
{
    QTest::addColumn<int>("swapAt");
    QTest::addColumn<QStringList>("rows");
    // Yields: (1) Top examined, (2) A listed, (3) A examined, (4) B listed,
    // (5) B examined. A is then swapped for a link to Outside, which holds a
    // B of its own. A, a link when the walk takes it into the folder list,
    // is left out as a vanished folder would be; what was listed through the
    // real A stays.
    QTest::newRow("before B is looked at") << 4 << QStringList{u"Top/t.txt"_qs};
    QTest::newRow("between B's look and its listing") << 5 << QStringList{u"Top/t.txt"_qs, u"Top/A/B/b.txt"_qs};
}

void TestFolderScan::linkSwappedInAboveAFoundFolder()
{
    QFETCH(int, swapAt);
    QFETCH(QStringList, rows);
    TestTree tree;
    QVERIFY(tree.folder("Top") && tree.folder("Top/A") && tree.folder("Top/A/B"));
    QVERIFY(tree.file("Top/t.txt") && tree.file("Top/A/a.txt") && tree.file("Top/A/B/b.txt"));
    QVERIFY(tree.folder("Outside") && tree.folder("Outside/B") && tree.file("Outside/B/secret.txt"));
    FakeOperation operation;
    bool swapped = false;
    operation.onYield = [&] {
        if (operation.yields == swapAt)
            swapped = ::rename(tree.nativeAt("Top/A").constData(), tree.nativeAt("Aside").constData()) == 0
                      && tree.symlink("../Outside", "Top/A");
    };
    const Scan scan = drop({tree.at(u"Top"_qs)}, operation);
    QVERIFY(swapped);
    QStringList expected;
    for (const QString &row : std::as_const(rows))
        expected.append(tree.at(row));
    QCOMPARE(scan.rows, expected);
}

void TestFolderScan::folderAndLinkSwappingDuringScans()
{
    // Top/A is swapped, again and again, with a link to a folder outside the
    // scanned one whose layout is the same; no scan may list a file of it.
    TestTree tree;
    QVERIFY(tree.folder("Top") && tree.folder("Top/A") && tree.folder("Outside"));
    for (const char *sub : {"B", "C", "D"}) {
        const QByteArray in = QByteArray("Top/A/") + sub;
        const QByteArray out = QByteArray("Outside/") + sub;
        QVERIFY(tree.folder(in) && tree.file(in + "/inside.txt"));
        QVERIFY(tree.folder(out) && tree.file(out + "/secret.txt"));
    }
    QVERIFY(tree.file("Outside/secret.txt"));
    QVERIFY(tree.symlink("../Outside", "Top/L"));
    const QByteArray a = tree.nativeAt("Top/A");
    const QByteArray l = tree.nativeAt("Top/L");

    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        while (!stop.load()) {
            if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, l.constData(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    QStringList leaked;
    int scansWithInsideFiles = 0;
    for (int run = 0; run < 300 && leaked.isEmpty(); ++run) {
        const Scan scan = drop({tree.at(u"Top"_qs)});
        for (const QString &row : scan.rows) {
            if (row.endsWith(u"secret.txt"))
                leaked.append(row);
        }
        if (!scan.rows.filter(u"inside.txt"_qs).isEmpty())
            ++scansWithInsideFiles;
    }
    stop = true;
    swapper.join();
    QVERIFY(swaps.load() > 0);
    QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(u", ")));
    // The scans did go below the swapped folder while it was real.
    QVERIFY(scansWithInsideFiles > 0);
}

void TestFolderScan::byteOrderMarkAndInvalidNames()
{
    // Each name below has a twin that differs only by a leading U+FEFF or by
    // bytes that are not UTF-8; every row must give back its own file's bytes.
    TestTree tree;
    QVERIFY(tree.folder("Top") && tree.file("Top/secret.txt") && tree.file("Top/\xEF\xBB\xBFsecret.txt"));
    QVERIFY(tree.file("Top/bad\xFFname") && tree.file("Top/bad\xEF\xBF\xBDname"));
    QVERIFY(tree.folder("Top/\xEF\xBB\xBFSub") && tree.file("Top/\xEF\xBB\xBFSub/in.txt"));
    QVERIFY(tree.folder("Top/Sub") && tree.file("Top/Sub/plain.txt"));

    const Scan scan = drop({tree.at(u"Top"_qs)});
    QByteArrayList native;
    for (const QString &row : scan.rows)
        native.append(qf::platform::encodeFileName(row));
    std::sort(native.begin(), native.end());
    QByteArrayList expected;
    for (const char *name : {"Top/secret.txt", "Top/\xEF\xBB\xBFsecret.txt", "Top/bad\xFFname",
                             "Top/bad\xEF\xBF\xBDname", "Top/\xEF\xBB\xBFSub/in.txt", "Top/Sub/plain.txt"})
        expected.append(tree.nativeAt(name));
    std::sort(expected.begin(), expected.end());
    QCOMPARE(native, expected);
    // The name that is not UTF-8 is marked so, never taken for its twin.
    QCOMPARE(std::count_if(scan.rows.begin(), scan.rows.end(),
                           [](const QString &row) { return !qf::platform::isExactFileName(row); }),
             1);
    QVERIFY(scan.reports.entries.isEmpty());
}

void TestFolderScan::manyDroppedFoldersWithFewDescriptors()
{
    // Each dropped folder's walk holds descriptors of its tree; they must be
    // given back before the next, or a large drop runs out of them.
    TestTree tree;
    QStringList dropped;
    QStringList expected;
    for (int i = 0; i < 150; ++i) {
        const QByteArray top = "T" + QByteArray::number(i);
        QVERIFY(tree.folder(top) && tree.folder(top + "/S") && tree.file(top + "/S/f"));
        dropped.append(tree.at(QString::fromLatin1(top)));
        expected.append(dropped.last() + u"/S/f"_qs);
    }
    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
    rlimit few = saved;
    few.rlim_cur = 64;
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &few) == 0);
    const Scan scan = drop(dropped);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    QCOMPARE(scan.rows, expected);
}

void TestFolderScan::emptyFolder()
{
    TestTree tree;
    QVERIFY(tree.folder("Empty"));
    const Scan scan = drop({tree.at(u"Empty"_qs)});
    QCOMPARE(scan.rows, QStringList());
    QCOMPARE(scan.returned, 0);
    QVERIFY(scan.reports.entries.isEmpty());
    QStringList walked{tree.at(u"Empty/"_qs)};
    RecordingReporter reports;
    qf::GetSubDirectories2016(walked, true, reports);
    QCOMPARE(walked, QStringList{tree.at(u"Empty/"_qs)});
    QVERIFY(reports.entries.isEmpty());
}

void TestFolderScan::severalDroppedPaths()
{
    TestTree tree;
    QVERIFY(tree.folder("One") && tree.folder("One/In") && tree.folder("Two"));
    QVERIFY(tree.file("One/a.txt") && tree.file("One/In/i.txt") && tree.file("Two/b.txt"));
    QVERIFY(tree.file("loose.txt") && tree.file("~loose.txt"));
    // Dropped files are appended exactly as given: no test, no filter, no mending.
    const QString loose = tree.root() + u"//loose.txt"_qs;
    const QString tilde = tree.at(u"~loose.txt"_qs);
    const QString missing = tree.at(u"no/such/file"_qs);
    const Scan scan = drop({tree.at(u"One"_qs), loose, missing, tree.at(u"Two/"_qs), tilde, tree.at(u"One"_qs)});
    const QStringList one{tree.at(u"One/a.txt"_qs), tree.at(u"One/In/i.txt"_qs)};
    const QStringList expected = one + QStringList{loose, missing, tree.at(u"Two/b.txt"_qs), tilde} + one;
    QCOMPARE(scan.rows, expected);
    QCOMPARE(scan.returned, scan.rows.size());
    QVERIFY(scan.reports.entries.isEmpty());
}

void TestFolderScan::oddFolderNamesSkipped()
{
    TestTree tree;
    QVERIFY(tree.folder("Top"));
    for (const QByteArray &odd :
         {QByteArray("Top/\xFF\xFE"), QByteArray("Top/caf\xE9"), QByteArray("Top/bad\nname"), QByteArray("Top/what?"),
          QByteArray("Top/ctl\xC2\x85"), QByteArray("Top/tab\there")}) {
        QVERIFY2(tree.folder(odd), odd.constData());
        QVERIFY(tree.file(odd + "/in.txt"));
    }
    QVERIFY(tree.folder("Top/Ok") && tree.file("Top/Ok/ok.txt"));
    QVERIFY(tree.folder("Top/d\xC3\xA9j\xC3\xA0") && tree.file("Top/d\xC3\xA9j\xC3\xA0/in.txt"));
    // File names are not checked for odd characters; one that is not UTF-8
    // becomes a row holding its bytes escaped, which names no other file.
    QVERIFY(tree.file("Top/new\nline.txt") && tree.file("Top/caf\xE9.txt"));

    const QString top = tree.at(u"Top/"_qs);
    const QString latin1Name = qf::platform::decodeFileName("caf\xE9.txt");
    QStringList expected = inListingOrder(tree, "Top", {u"new\nline.txt"_qs, latin1Name}, top);
    for (const QString &f : inListingOrder(tree, "Top", {u"Ok"_qs, u"déjà"_qs}, top))
        expected.append(f + (f.endsWith(u"Ok") ? u"/ok.txt"_qs : u"/in.txt"_qs));
    const Scan scan = drop({tree.at(u"Top"_qs)});
    QCOMPARE(scan.rows, expected);
    QVERIFY(scan.reports.entries.isEmpty());
}

void TestFolderScan::listFilesInFolder_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("names");
    const QStringList every{u"a.txt"_qs,      u"B.TXT"_qs,    u"bare"_qs, u".hidden"_qs,
                            u"~tilde.doc"_qs, u"filelink"_qs, u"pipe"_qs, qf::platform::decodeFileName("caf\xE9")};
    QTest::newRow("*.* matches every file") << u"*.*"_qs << every;
    QTest::newRow("* matches every file") << u"*"_qs << every;
    QTest::newRow("extension ignores case") << u"*.txt"_qs << QStringList{u"a.txt"_qs, u"B.TXT"_qs};
    QTest::newRow("trailing .* matches no dot") << u"b*.*"_qs << QStringList{u"B.TXT"_qs, u"bare"_qs};
    QTest::newRow("question mark") << u"?.txt"_qs << QStringList{u"a.txt"_qs, u"B.TXT"_qs};
    QTest::newRow("nothing matches") << u"*.pdf"_qs << QStringList();
}

void TestFolderScan::listFilesInFolder()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, names);
    TestTree tree;
    QVERIFY(tree.folder("F") && tree.folder("F/dir.txt"));
    for (const char *f : {"F/a.txt", "F/B.TXT", "F/bare", "F/.hidden", "F/~tilde.doc"})
        QVERIFY(tree.file(f));
    QVERIFY(tree.symlink("a.txt", "F/filelink") && tree.symlink("dir.txt", "F/dirlink"));
    QVERIFY(tree.symlink("nowhere", "F/dangling") && tree.fifo("F/pipe"));
    QVERIFY(tree.file("F/caf\xE9"));

    const QSet<QString> wanted(names.begin(), names.end());
    const QStringList expected = inListingOrder(tree, "F", wanted, QString());
    QCOMPARE(qf::ListFilesInFolder(tree.at(u"F"_qs), pattern), expected);
    QCOMPARE(qf::ListFilesInFolder(tree.at(u"F/"_qs), pattern), expected);
    QCOMPARE(qf::ListFilesInFolder(tree.at(u"missing"_qs), pattern), QStringList());
    QCOMPARE(qf::ListFilesInFolder(tree.at(u"F/a.txt"_qs), pattern), QStringList());
}

void TestFolderScan::droppedRootScansFromTheTop()
{
    if (!isRoot())
        QSKIP("a scan of the root needs a private root folder (chroot), which needs root");
    TestTree tree;
    QVERIFY(tree.folder("Sub") && tree.file("a.txt") && tree.file("Sub/b.txt") && tree.file("~c.txt"));
    const auto scan = [] {
        const Scan single = drop({u"/"_qs});
        const Scan doubled = drop({u"//"_qs});
        return pack(QList<QStringList>{single.rows, doubled.rows, reportTexts(single.reports)});
    };
    QByteArray result;
    QVERIFY2(runInChild(scan, &result, false, tree.root()), "the chrooted child failed");
    const auto parts = unpack<QList<QStringList>>(result);
    QCOMPARE(parts.size(), 3);
    const QStringList expected{u"/a.txt"_qs, u"/Sub/b.txt"_qs};
    QCOMPARE(parts[0], expected);
    QCOMPARE(parts[1], expected);
    QCOMPARE(parts[2], QStringList());
}

void TestFolderScan::rootFolderListHasSingleSeparators()
{
    QStringList folders{u"/"_qs};
    RecordingReporter reports;
    qf::GetSubDirectories2016(folders, false, reports);
    QVERIFY(folders.size() > 1);
    QCOMPARE(folders.first(), u"/"_qs);
    for (const QString &f : std::as_const(folders)) {
        QVERIFY2(f.startsWith(u'/') && f.endsWith(u'/') && !f.contains(u"//"), qPrintable(f));
        QVERIFY2(f == u"/"_qs || f.count(u'/') == 2, qPrintable(f));
    }
    QVERIFY(folders.contains(u"/tmp/"_qs));
}

void TestFolderScan::foldersBeyondThePathLimit()
{
    // A chain of folders with 200-byte names, deeper than the 4095 bytes a
    // path may have, each holding one file.
    TestTree tree;
    const QByteArray name(200, 'n');
    int fd = ::open(tree.root().toUtf8().constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(fd >= 0);
    QString folder = tree.root() + u'/';
    QStringList expected;
    for (int level = 0; level < 25; ++level) {
        QVERIFY(::mkdirat(fd, name.constData(), 0755) == 0);
        const int child = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = child;
        QVERIFY(fd >= 0);
        const int file = ::openat(fd, "f", O_WRONLY | O_CREAT, 0644);
        QVERIFY(file >= 0);
        ::close(file);
        folder += QString::fromLatin1(name) + u'/';
        // The walk reaches each folder from the one above it, so a path
        // beyond the limit does not stop it: the extraction reports such a
        // row, rather than the scan leaving it out unseen.
        expected.append(folder + u'f');
    }
    ::close(fd);
    QVERIFY(expected.last().toUtf8().size() > qf::MaxPathBytes);
    const Scan scan = drop({tree.root()});
    QCOMPARE(scan.rows, expected);
    QVERIFY(scan.reports.entries.isEmpty());
}

void TestFolderScan::failuresReportedWithStatementNumbers_data()
{
    QTest::addColumn<int>("failingCall");
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<QStringList>("folders");
    // Top holds the one subfolder A. The walk yields: (1) Top examined,
    // (2) A listed, (3) A examined by the deeper walk, (4) A taken into the
    // folder list.
    const QStringList both{u"Top/"_qs, u"Top/A/"_qs};
    QTest::newRow("first folder examined: reported") << 1 << QList<int>{114} << both;
    QTest::newRow("subfolder listing: silent, listing cut short") << 2 << QList<int>{} << QStringList{u"Top/"_qs};
    QTest::newRow("first folder of the deeper walk: reported") << 3 << QList<int>{114} << both;
    QTest::newRow("taking a folder into the list: reported") << 4 << QList<int>{156} << both;
}

void TestFolderScan::failuresReportedWithStatementNumbers()
{
    QFETCH(int, failingCall);
    QFETCH(QList<int>, lines);
    QFETCH(QStringList, folders);
    TestTree tree;
    QVERIFY(tree.folder("Top") && tree.folder("Top/A"));
    FakeOperation operation;
    operation.onYield = [&] {
        if (operation.yields == failingCall)
            throw qf::Failure(5, QStringLiteral("Invalid procedure call"));
    };
    QStringList walked{tree.at(u"Top/"_qs)};
    RecordingReporter reports;
    qf::GetSubDirectories2016(walked, true, reports, operation);
    QCOMPARE(operation.yields, failingCall == 2 ? 2 : 4);
    QCOMPARE(reports.lines(), lines);
    for (const auto &e : reports.entries) {
        QCOMPARE(e.tag, qf::FolderScanTag);
        QCOMPARE(e.description, u"Invalid procedure call"_qs);
    }
    for (QString &f : folders)
        f = tree.at(f);
    QCOMPARE(walked, folders);
}

void TestFolderScan::yieldsPerFolderAndSubfolder()
{
    TestTree tree;
    for (const char *f : {"Top", "Top/A", "Top/B", "Top/B/C"})
        QVERIFY(tree.folder(f));
    FakeOperation operation;
    const Scan scan = drop({tree.at(u"Top"_qs)}, operation);
    // Four folders examined, three subfolders listed, three taken into a list.
    QVERIFY2(operation.yields >= 10, qPrintable(QString::number(operation.yields)));
}

void TestFolderScan::dropDuringAScan()
{
    // Another drop may run while a scan yields; both sets of rows arrive,
    // each folder's rows together.
    TestTree tree;
    QVERIFY(tree.folder("One") && tree.folder("One/Sub") && tree.folder("Two"));
    QVERIFY(tree.file("One/a.txt") && tree.file("One/Sub/s.txt") && tree.file("Two/b.txt"));
    qf::PathList list;
    RecordingReporter reports;
    bool nested = false;
    FakeOperation operation;
    operation.onYield = [&] {
        if (!nested) {
            nested = true;
            qf::AddDroppedPaths({tree.at(u"Two"_qs)}, list, reports);
        }
    };
    QCOMPARE(qf::AddDroppedPaths({tree.at(u"One"_qs)}, list, reports, operation), 2);
    QCOMPARE(list.rows(),
             QStringList({tree.at(u"Two/b.txt"_qs), tree.at(u"One/a.txt"_qs), tree.at(u"One/Sub/s.txt"_qs)}));
    QVERIFY(reports.entries.isEmpty());
}

QTEST_GUILESS_MAIN(TestFolderScan)

#include "tst_folderscan.moc"
