/*
 * Tests the list-file reader, which turns raw bytes into path rows. One table of byte inputs feeds
 * two tests: split checks qf::ListFileSplitter, both in a single call and fed in small blocks and
 * then finished, and load runs the same table through LoadFileToListview on a real file in a
 * TestTree, with the rows appended after one already in the list. Further tests cover a CR LF that
 * straddles the loader's 1 MiB read boundary, and entries past MaxEntryBytes that throw a Failure
 * naming the entry. Missing paths return NotFound, while folders, FIFOs and unreadable files throw
 * a Failure, and in each of these cases the list keeps the rows it had.
 */
#include "TestTree.h"

#include "base/Failure.h"
#include "filelist/ListFileLoader.h"
#include "filelist/PathList.h"

#include <QTest>

using qf::ListFileResult;

class TestListFile : public QObject
{
    Q_OBJECT
private slots:
    void split_data();
    void split();
    // Reuses the splitting table, so every split case is also run through a file on disk.
    void load_data() { split_data(); }
    void load();
    void loadAcrossReadBlocks();
    void entryLongerThanAnyPath_data();
    void entryLongerThanAnyPath();
    void missingListFile_data();
    void missingListFile();
    void folderAsListFile();
    void fifoAsListFile();
    void unreadableListFile();
};

static QString u8(const char *text)
{
    // Decodes the literal as UTF-8, so non-ASCII names such as "/déjà/€.txt" compare equal to what
    // the splitter decodes.
    return QString::fromUtf8(text);
}

// How a name keeps a byte that is not part of valid UTF-8: as the lone
// surrogate U+DC80..U+DCFF, which no valid name's text holds.
static QString escapedByte(unsigned char byte)
{
    // For example, byte 0xE9 becomes U+DCE9.
    return QString(QChar(char16_t(0xDC00 + byte)));
}

void TestListFile::split_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    const QStringList abc{u8(R"(C:\a.txt)"), u8(R"(C:\b.txt)"), u8(R"(C:\c.txt)")};
    QTest::newRow("CR LF after every line") << QByteArray("C:\\a.txt\r\nC:\\b.txt\r\nC:\\c.txt\r\n") << abc;
    QTest::newRow("CR LF, no line end at the end") << QByteArray("C:\\a.txt\r\nC:\\b.txt\r\nC:\\c.txt") << abc;
    // An LF-only file keeps an empty row after its last LF, while the CR LF and CR-only rows above
    // end with no extra row. The same split is shown by "\r\n" giving one empty row and "\n"
    // giving two.
    QTest::newRow("LF with a final LF gives an empty last row")
            << QByteArray("C:\\a.txt\nC:\\b.txt\nC:\\c.txt\n") << (abc + QStringList{QString()});
    QTest::newRow("LF without a final LF") << QByteArray("C:\\a.txt\nC:\\b.txt\nC:\\c.txt") << abc;
    QTest::newRow("CR alone") << QByteArray("C:\\a.txt\rC:\\b.txt\rC:\\c.txt\r") << abc;
    QTest::newRow("blank middle line") << QByteArray("/a\r\n\r\n/c\r\n") << QStringList{u8("/a"), QString(), u8("/c")};
    QTest::newRow("leading and trailing blanks and tabs kept")
            << QByteArray("  /a b  \r\n\t/c\t\r\n") << QStringList{u8("  /a b  "), u8("\t/c\t")};
    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("one CR LF only") << QByteArray("\r\n") << QStringList{QString()};
    QTest::newRow("one LF only") << QByteArray("\n") << QStringList{QString(), QString()};
    QTest::newRow("byte-order mark skipped")
            << QByteArray("\xEF\xBB\xBF/a\r\n/b\r\n") << QStringList{u8("/a"), u8("/b")};
    // The mark alone is skipped and leaves no row at all, not even an empty one.
    QTest::newRow("byte-order mark only") << QByteArray("\xEF\xBB\xBF") << QStringList();
    QTest::newRow("byte-order mark later is text")
            << QByteArray("/a\r\n\xEF\xBB\xBF/b") << QStringList{u8("/a"), QString(QChar(0xFEFF)) + u"/b"_qs};
    // Only one leading mark is dropped, so the second one begins the first name.
    QTest::newRow("a second mark is part of the first name")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF/b\r\n/c")
            << QStringList{QString(QChar(0xFEFF)) + u"/b"_qs, u8("/c")};
    // Two bytes of the three-byte mark are not a complete sequence, so each is escaped rather than
    // skipped.
    QTest::newRow("start of a mark only")
            << QByteArray("\xEF\xBB") << QStringList{escapedByte(0xEF) + escapedByte(0xBB)};
    QTest::newRow("UTF-8 names") << QByteArray("/d\xC3\xA9j\xC3\xA0/\xE2\x82\xAC.txt\r\n")
                                 << QStringList{u8("/déjà/€.txt")};
    // The explicit length of 11 is needed because the literal holds NUL bytes, and a plain char
    // pointer would stop at the first one.
    QTest::newRow("NUL bytes stay in their row")
            << QByteArray("/a\0b\r\n\0\r\n/c", 11)
            << QStringList{QStringView(u"/a\0b", 4).toString(), QString(QChar(u'\0')), u8("/c")};
    // Each byte that is not UTF-8 is kept, so the row never names the file
    // whose name holds U+FFFD in its place.
    QTest::newRow("invalid UTF-8 kept escaped, lines kept")
            << QByteArray("/caf\xE9\r\n/ok\r\n/\xC0\xAF\r\n/caf\xEF\xBF\xBD")
            << QStringList{u8("/caf") + escapedByte(0xE9), u8("/ok"), u8("/") + escapedByte(0xC0) + escapedByte(0xAF),
                           u8("/caf\uFFFD")};
    // After /d, the LF ends that row and the following CR LF ends an empty one.
    QTest::newRow("mixed line ends") << QByteArray("/a\r\n/b\n/c\r/d\n\r\n/e")
                                     << QStringList{u8("/a"), u8("/b"), u8("/c"), u8("/d"), QString(), u8("/e")};
    // The final CR LF ends an empty row, and no further empty row follows it.
    QTest::newRow("LF then CR LF at the end") << QByteArray("/a\n\r\n") << QStringList{u8("/a"), QString()};
    QTest::newRow("CR CR gives an empty row") << QByteArray("/a\r\r/b") << QStringList{u8("/a"), QString(), u8("/b")};
    // An LF followed by a CR counts as two line ends, not one.
    QTest::newRow("LF CR") << QByteArray("/a\n\r/b") << QStringList{u8("/a"), QString(), u8("/b")};
}

// The same entries however the bytes are cut into blocks, so a CR LF, a
// byte-order mark or a UTF-8 sequence split between two reads is handled.
void TestListFile::split()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QCOMPARE(qf::ListFileSplitter::split(bytes), expected);
    // A block size of 1 cuts between every pair of bytes; the sizes 2, 3 and 5 place the cuts at
    // other offsets inside CR LF pairs, the three-byte mark and multi-byte characters.
    for (const qsizetype blockSize : {1, 2, 3, 5}) {
        qf::ListFileSplitter splitter;
        QStringList entries;
        // The last block may be shorter than blockSize; qMin keeps the slice inside the bytes.
        for (qsizetype at = 0; at < bytes.size(); at += blockSize)
            splitter.feed(QByteArrayView(bytes).sliced(at, qMin(blockSize, bytes.size() - at)), entries);
        // An empty feed must leave the rows unchanged before finish adds what is still pending.
        splitter.feed(QByteArrayView(), entries);
        splitter.finish(entries);
        QVERIFY2(entries == expected, qPrintable(QStringLiteral("blocks of %1: got %2 entries: %3")
                                                         .arg(blockSize)
                                                         .arg(entries.size())
                                                         .arg(entries.join(u'|'))));
    }
}

// Through the file: rows follow those already in the list.
void TestListFile::load()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    TestTree tree;
    QVERIFY(tree.file("list.txt", bytes));
    qf::PathList list;
    // A row already in the list shows that loading appends rows rather than replacing them.
    list.append(QStringLiteral("/already/there"));
    QCOMPARE(qf::LoadFileToListview(list, tree.at(u"list.txt"_qs)), ListFileResult::Loaded);
    QCOMPARE(list.rows(), QStringList{u"/already/there"_qs} + expected);
}

void TestListFile::loadAcrossReadBlocks()
{
    // The loader reads 1 MiB at a time: the first line's length puts a CR of
    // a later line on the last byte of the first block, its LF in the next.
    QByteArray bytes = QByteArray(7, 'x') + "\r\n";
    constexpr int lines = 250000;
    for (int i = 0; i < lines; ++i)
        bytes += QByteArray::number(1000000 + i).sliced(1) + "\r\n";
    // These checks confirm the byte layout before the load relies on it.
    QCOMPARE(bytes.at((1 << 20) - 1), '\r');
    QCOMPARE(bytes.at(1 << 20), '\n');
    TestTree tree;
    QVERIFY(tree.file("big.txt", bytes));
    qf::PathList list;
    QCOMPARE(qf::LoadFileToListview(list, tree.at(u"big.txt"_qs)), ListFileResult::Loaded);
    // The extra row is the seven-x first line.
    QCOMPARE(list.count(), lines + 1);
    for (qsizetype row = 1; row < list.count(); ++row)
        QVERIFY2(list.text(row) == QString::number(1000000 + row - 1).sliced(1),
                 qPrintable(QStringLiteral("row %1: %2").arg(row).arg(list.text(row))));
}

void TestListFile::entryLongerThanAnyPath_data()
{
    // %L stands for the long entry: %1 bytes.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("longBytes");
    QTest::addColumn<QStringList>("rows");   // the rows appended
    QTest::addColumn<qsizetype>("overlong"); // the failing entry's number; 0: none fails
    // The expected failure text below spells the limit as 1048576 bytes.
    constexpr qsizetype Max = qf::ListFileSplitter::MaxEntryBytes;
    // An entry of exactly Max bytes loads, so no entry number fails.
    QTest::newRow("at the limit") << QByteArray("/a\r\n%L\r\n/b\r\n") << Max << QStringList{"/a", "%L", "/b"}
                                  << qsizetype(0);
    // Entries are numbered from 1, so the long entry is entry 3; the rows before it stay and /c is
    // never appended.
    QTest::newRow("one byte over, between lines")
            << QByteArray("/a\r\n/b\r\n%L\r\n/c\r\n") << Max + 1 << QStringList{"/a", "/b"} << qsizetype(3);
    // The long entry has no line end at all, so only finishing the file can detect it.
    QTest::newRow("one byte over, the last entry")
            << QByteArray("/a\n%L") << Max + 1 << QStringList{"/a"} << qsizetype(2);
    // The entry spans several read blocks before its LF arrives; /c after it is not loaded.
    QTest::newRow("several blocks long, LF inside a line")
            << QByteArray("/a\n%L\n/c") << 3 * Max << QStringList{"/a"} << qsizetype(2);
    // In this case the long text is cut into short rows by LFs (see the lines below), so no entry
    // fails even though the line holds no CR LF.
    QTest::newRow("a long line of short entries")
            << QByteArray("%L\r\n") << 3 * Max << QStringList{"%L"} << qsizetype(0);
}

void TestListFile::entryLongerThanAnyPath()
{
    // An entry longer than any path fails the load once, naming the entry;
    // the rows before it stay. It is never held whole.
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, longBytes);
    QFETCH(QStringList, rows);
    QFETCH(qsizetype, overlong);
    // The long line of short entries: "x" pieces ended by LF inside a line.
    const bool pieces = QTest::currentDataTag() == QByteArrayLiteral("a long line of short entries");
    QByteArray longEntry(longBytes, 'x');
    if (pieces)
        for (qsizetype i = 99; i < longEntry.size(); i += 100)
            longEntry[i] = '\n';
    QStringList expected;
    // Builds the rows to expect by putting the long entry, whole or split at its LFs, in place of
    // each %L.
    for (const QString &row : std::as_const(rows)) {
        if (row != u"%L") {
            expected.append(row);
            continue;
        }
        if (pieces) {
            const QStringList parts = QString::fromLatin1(longEntry).split(u'\n');
            expected += parts;
        } else {
            expected.append(QString::fromLatin1(longEntry));
        }
    }
    TestTree tree;
    QVERIFY(tree.file("list.txt", QByteArray(bytes).replace("%L", longEntry)));
    qf::PathList list;
    // Either the load returns Loaded and no entry may fail, or it throws and the description must
    // name the expected entry number.
    try {
        QCOMPARE(qf::LoadFileToListview(list, tree.at(u"list.txt"_qs)), ListFileResult::Loaded);
        QCOMPARE(overlong, qsizetype(0));
    } catch (const qf::Failure &f) {
        QVERIFY2(overlong > 0, qPrintable(f.description()));
        QCOMPARE(f.description(),
                 u"Entry %1 of the list is longer than any path (more than 1048576 bytes)"_qs.arg(overlong));
    }
    // Whether the load succeeded or threw, the list holds exactly the rows before any failing
    // entry.
    QCOMPARE(list.count(), expected.size());
    QVERIFY(list.rows() == expected);
}

void TestListFile::missingListFile_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("deleted after it was chosen") << u"gone.txt"_qs;
    QTest::newRow("in a folder that does not exist") << u"nofolder/list.txt"_qs;
    QTest::newRow("dangling link") << u"dangling.txt"_qs;
    // An empty path is passed as it is, not resolved inside the tree.
    QTest::newRow("empty path") << QString();
}

void TestListFile::missingListFile()
{
    QFETCH(QString, relative);
    TestTree tree;
    // The file is created and then removed, so the path existed once but is gone when loaded.
    QVERIFY(tree.file("gone.txt", "/a\r\n"));
    QVERIFY(QFile::remove(tree.at(u"gone.txt"_qs)));
    QVERIFY(tree.symlink("nowhere", "dangling.txt"));
    qf::PathList list;
    const QString path = relative.isEmpty() ? QString() : tree.at(relative);
    // A missing file is reported by the return value, not by a throw, and adds no rows.
    QCOMPARE(qf::LoadFileToListview(list, path), ListFileResult::NotFound);
    QCOMPARE(list.count(), 0);
}

void TestListFile::folderAsListFile()
{
    TestTree tree;
    QVERIFY(tree.folder("lists"));
    qf::PathList list;
    list.append(QStringLiteral("/kept"));
    try {
        // Loading a folder must throw rather than return, leaving the existing row in place.
        qf::LoadFileToListview(list, tree.at(u"lists"_qs));
        QFAIL("a folder loaded as a list file");
    } catch (const qf::Failure &f) {
        QCOMPARE(f.code(), qf::FailureCode::PathFileAccessError);
        QVERIFY(!f.description().isEmpty());
    }
    QCOMPARE(list.rows(), QStringList{u"/kept"_qs});
}

void TestListFile::fifoAsListFile()
{
    // Opening a FIFO for reading would wait for a writer forever.
    TestTree tree;
    QVERIFY(tree.fifo("pipe.txt"));
    qf::PathList list;
    // The load must throw instead of blocking, and it adds no rows.
    QVERIFY_THROWS_EXCEPTION(qf::Failure, qf::LoadFileToListview(list, tree.at(u"pipe.txt"_qs)));
    QCOMPARE(list.count(), 0);
}

void TestListFile::unreadableListFile()
{
    TestTree tree;
    QVERIFY(tree.chmod("", 0755));
    QVERIFY(tree.file("secret.txt", "/a\r\n/b\r\n"));
    // Mode 0000 removes every permission bit, including the owner's read.
    QVERIFY(tree.chmod("secret.txt", 0000));
    const QString path = tree.at(u"secret.txt"_qs);
    // The lambda packs the failure code and the row count into bytes, so the result can be carried
    // back from a child process.
    const auto load = [path] {
        qf::PathList list;
        int code = 0;
        try {
            qf::LoadFileToListview(list, path);
        } catch (const qf::Failure &f) {
            code = f.code();
        }
        return pack(QPair<int, qsizetype>(code, list.count()));
    };
    QByteArray result;
    // Root can read a file despite mode 0000, so under root the load runs in the child that the
    // failure message calls unprivileged.
    if (isRoot())
        QVERIFY2(runInChild(load, &result, true), "the unprivileged child failed");
    else
        result = load();
    const auto [code, rows] = unpack<QPair<int, qsizetype>>(result);
    // The file is opened and its read fails with PermissionDenied, and no row is added.
    QCOMPARE(code, qf::FailureCode::PermissionDenied);
    QCOMPARE(rows, 0);
}

// Runs the tests with a core application only, as none of them need a GUI.
QTEST_GUILESS_MAIN(TestListFile)

#include "tst_listfile.moc"
