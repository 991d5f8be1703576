/*
 * Tests AtomicFile, the writer that prepares content in a temporary file and puts it in place on
 * commit, against the real file system. Targets covered are regular files, symbolic links, FIFOs,
 * sockets, devices and folders, along with permissions under several umasks, write failures and
 * writers killed mid-write. Each test builds its files in a fresh TestTree and afterwards lists
 * the folder to prove no temporary file stayed behind. writeWhole runs the usual open, write and
 * commit sequence and returns any failure as text. killWriterMidway forks a child that dies by
 * SIGKILL with its writer open. UnnamedFiles switches a process-wide setting for one test and
 * restores the default when it goes out of scope.
 */
#include "FileSizeLimit.h"
#include "TestFiles.h"
#include "TestTree.h"

#include "base/Failure.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using qf::Failure;
using qf::platform::AtomicFile;

class TestAtomicFile : public QObject
{
    Q_OBJECT
private slots:
    void targets_data();
    void targets();
    void permissions_data();
    void permissions();
    void fifoWithReaderIsWrittenDirectly_data();
    void fifoWithReaderIsWrittenDirectly();
    void characterDeviceStaysADevice();
    void failedWriteKeepsTheOldFile();
    void interruptedWriteLeavesNoJunk();
    void writerByNameCommitsTheSameWay();
    void largeContentArrivesWhole_data();
    void largeContentArrivesWhole();
    void namedTemporaryOfAKilledWriterIsRemoved();
    void namesKeepTheirBytes_data();
    void namesKeepTheirBytes();
};

namespace {

// The content ends in \r\n, so the byte-exact comparisons would catch any line-ending conversion.
const QByteArray NewContent("new content\r\n");

QString systemText(int err)
{
    // Expected texts for system errors are strerror's message, decoded from the local encoding.
    return QString::fromLocal8Bit(std::strerror(err));
}

// The names in a folder, "." and ".." left out, sorted.
QStringList namesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

mode_t modeOf(const QString &path)
{
    struct stat st
    { };
    // When stat fails the result is 0, which has no file-type or permission bits set.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// Binding creates the socket's entry in the folder, and the entry stays after the descriptor is
// closed.
bool makeSocket(const QByteArray &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path was zero-initialised, so a path shorter than the field stays NUL-terminated.
    if (fd < 0 || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// Writers use unnamed temporary files as `allowed` says while it lives,
// then as they do by default.
struct UnnamedFiles
{
    explicit UnnamedFiles(bool allowed) { AtomicFile::setUnnamedFiles(allowed); }
    ~UnnamedFiles() { AtomicFile::setUnnamedFiles(true); }
    // Copying is deleted, so only one object restores the setting.
    UnnamedFiles(const UnnamedFiles &) = delete;
    UnnamedFiles &operator=(const UnnamedFiles &) = delete;
};

// Opens, writes and commits; the failure's text, or empty when all went well.
QString writeWhole(const QString &path, const QByteArray &content)
{
    try {
        AtomicFile file(path);
        file.open();
        // On a short write the device's error text is returned and nothing is committed.
        if (file.device().write(content) != content.size())
            return file.device().errorString();
        file.commit();
        return {};
    } catch (const Failure &failure) {
        return failure.description();
    }
}

} // namespace

void TestAtomicFile::targets_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QString>("error");     // empty: written
    QTest::addColumn<QByteArray>("holder"); // the file that then holds the new content
    QTest::addColumn<bool>("stillLink");    // `target` is still a symbolic link

    // Each row gives the target, the expected error text (where %1 stands for the target's path),
    // the file that should hold the new content, and whether the target stays a link.
    QTest::newRow("regular file: replaced") << QByteArray("old.txt") << QString() << QByteArray("old.txt") << false;
    QTest::newRow("no file yet: created") << QByteArray("fresh.txt") << QString() << QByteArray("fresh.txt") << false;
    QTest::newRow("link to a file: that file replaced, the link kept")
            << QByteArray("link.txt") << QString() << QByteArray("old.txt") << true;
    QTest::newRow("link into another folder")
            << QByteArray("farlink") << QString() << QByteArray("sub/far.txt") << true;
    QTest::newRow("link to nothing: refused")
            << QByteArray("dangling") << u"The symbolic link %1 leads to no existing file"_qs << QByteArray() << false;
    QTest::newRow("link in a loop: refused")
            << QByteArray("loop1") << u"The symbolic link %1 leads around in a loop"_qs << QByteArray() << false;
    QTest::newRow("FIFO without a reader: fails at once")
            << QByteArray("pipe") << systemText(ENXIO) << QByteArray() << false;
    QTest::newRow("socket: refused") << QByteArray("socket") << u"Not a regular file"_qs << QByteArray() << false;
    QTest::newRow("folder: refused") << QByteArray("sub") << u"Filename refers to a directory"_qs << QByteArray()
                                     << false;
    QTest::newRow("missing folder") << QByteArray("nodir/x.txt") << systemText(ENOENT) << QByteArray() << false;
    QTest::newRow("file used as a folder") << QByteArray("old.txt/x") << systemText(ENOTDIR) << QByteArray() << false;
}

void TestAtomicFile::targets()
{
    QFETCH(QByteArray, target);
    QFETCH(QString, error);
    QFETCH(QByteArray, holder);
    QFETCH(bool, stillLink);
    TestTree tree;
    QVERIFY(tree.file("old.txt", "old") && tree.folder("sub") && tree.file("sub/far.txt", "far"));
    QVERIFY(tree.symlink("old.txt", "link.txt") && tree.symlink("sub/far.txt", "farlink"));
    QVERIFY(tree.symlink("named-by-link.txt", "dangling") && tree.fifo("pipe"));
    // loop1 and loop2 point at each other, so resolving either never ends.
    QVERIFY(tree.symlink("loop2", "loop1") && tree.symlink("loop1", "loop2"));
    QVERIFY(makeSocket(tree.nativeAt("socket")));
    // The listing is taken before the write, so only names the write itself adds are judged
    // afterwards.
    const QStringList before = namesIn(tree.root());

    const QString path = tree.at(QString::fromUtf8(target));
    QCOMPARE(writeWhole(path, NewContent), error.contains(u"%1") ? error.arg(path) : error);

    QStringList after = before;
    if (error.isEmpty()) {
        QCOMPARE(readFile(tree.at(QString::fromUtf8(holder))), NewContent);
        QCOMPARE(QFileInfo(tree.at(QString::fromUtf8(target))).isSymLink(), stillLink);
        // A newly created top-level file adds its name to the expected listing. Holders inside sub
        // are covered by the check on sub's listing.
        if (!holder.contains('/') && !after.contains(QString::fromUtf8(holder)))
            after.append(QString::fromUtf8(holder));
        after.sort();
    } else {
        // On every refusal or failure, old.txt keeps its old content.
        QCOMPARE(readFile(tree.at(u"old.txt"_qs)), QByteArray("old"));
    }
    // No temporary file stays behind, whatever happened.
    QCOMPARE(namesIn(tree.root()), after);
    QCOMPARE(namesIn(tree.at(u"sub"_qs)), QStringList{u"far.txt"_qs});
}

void TestAtomicFile::permissions_data()
{
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("existing"); // -1: no file yet
    QTest::addColumn<int>("expected");
    // New files get 0666 minus the umask; for example, with umask 027, 0666 & ~027 = 0640.
    QTest::newRow("new file, umask 022") << 022 << -1 << 0644;
    QTest::newRow("new file, umask 027") << 027 << -1 << 0640;
    QTest::newRow("new file, umask 077") << 077 << -1 << 0600;
    QTest::newRow("existing 0604 keeps its bits, umask aside") << 077 << 0604 << 0604;
    QTest::newRow("private 0600 stays private") << 022 << 0600 << 0600;
}

void TestAtomicFile::permissions()
{
    QFETCH(int, umask);
    QFETCH(int, existing);
    QFETCH(int, expected);
    TestTree tree;
    if (existing >= 0)
        QVERIFY(tree.file("report.txt", "old") && tree.chmod("report.txt", unsigned(existing)));
    // The umask is process-wide and is put back right after the write.
    const mode_t saved = ::umask(mode_t(umask));
    const QString error = writeWhole(tree.at(u"report.txt"_qs), NewContent);
    ::umask(saved);
    QCOMPARE(error, QString());
    QCOMPARE(modeOf(tree.at(u"report.txt"_qs)) & 07777, mode_t(expected));
}

void TestAtomicFile::fifoWithReaderIsWrittenDirectly_data()
{
    QTest::addColumn<bool>("byName");
    QTest::newRow("through the device") << false;
    // The spreadsheet library writes a file by name; the commit copies it.
    QTest::newRow("through the temporary file's name") << true;
}

void TestAtomicFile::fifoWithReaderIsWrittenDirectly()
{
    QFETCH(bool, byName);
    TestTree tree;
    QVERIFY(tree.fifo("pipe"));
    // A reader that is there before the writer opens, so nobody waits.
    const int reader = ::open(tree.nativeAt("pipe").constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    {
        AtomicFile file(tree.at(u"pipe"_qs));
        file.open();
        if (byName) {
            // For a FIFO target the temporary file lives in QDir::tempPath() and not beside the
            // FIFO.
            QCOMPARE(file.temporaryFolder(), QDir::tempPath());
            QVERIFY(writeFile(file.temporaryPath(), NewContent));
        } else {
            QCOMPARE(file.device().write(NewContent), NewContent.size());
        }
        file.commit();
    }
    char buffer[256];
    // All 13 bytes were written before the writer went away, so one read gets them.
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    ::close(reader);
    // A failed read's -1 is clamped to 0, so the comparison fails on content instead of building
    // an invalid array.
    QCOMPARE(QByteArray(buffer, int(qMax<ssize_t>(n, 0))), NewContent);
    QVERIFY(S_ISFIFO(modeOf(tree.at(u"pipe"_qs))));
    QCOMPARE(namesIn(tree.root()), QStringList{u"pipe"_qs});
}

void TestAtomicFile::characterDeviceStaysADevice()
{
    TestTree tree;
    if (::mknod(tree.nativeAt("null").constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        QSKIP("making a device node needs root");
    QCOMPARE(writeWhole(tree.at(u"null"_qs), NewContent), QString());
    QVERIFY(S_ISCHR(modeOf(tree.at(u"null"_qs))));
    QCOMPARE(namesIn(tree.root()), QStringList{u"null"_qs});
}

void TestAtomicFile::failedWriteKeepsTheOldFile()
{
    TestTree tree;
    QVERIFY(tree.file("report.txt", "the old report"));
    const QByteArray large(4096, 'x');
    QString error;
    {
        // The limit lasts only for this scope, so the checks below run without it; 4096 bytes
        // exceeds it and the write fails with EFBIG.
        FileSizeLimit limit(256);
        QVERIFY(limit.ok());
        error = writeWhole(tree.at(u"report.txt"_qs), large);
    }
    QCOMPARE(error, systemText(EFBIG));
    QCOMPARE(readFile(tree.at(u"report.txt"_qs)), QByteArray("the old report"));
    QCOMPARE(namesIn(tree.root()), QStringList{u"report.txt"_qs});
}

namespace {

// Has a child process open a writer of `path`, write part of the content and
// be killed with SIGKILL while the writer lives: nothing of the writer runs
// again, as in a program killed mid-write. True when the child died so.
bool killWriterMidway(const QString &path)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        try {
            AtomicFile file(path);
            file.open();
            // Only part of the content is written before the kill.
            file.device().write("half a rep");
            ::kill(::getpid(), SIGKILL);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(3);
    }
    int status = 0;
    // True only when the child was ended by SIGKILL.
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace

void TestAtomicFile::interruptedWriteLeavesNoJunk()
{
    TestTree tree;
    QVERIFY(tree.file("report.txt", "the old report"));
    const QString path = tree.at(u"report.txt"_qs);
    QVERIFY(killWriterMidway(path));
    QCOMPARE(readFile(path), QByteArray("the old report"));
    QCOMPARE(namesIn(tree.root()), QStringList{u"report.txt"_qs});
}

void TestAtomicFile::writerByNameCommitsTheSameWay()
{
    TestTree tree;
    QVERIFY(tree.file("book.xlsx", "old") && tree.chmod("book.xlsx", 0600));
    QVERIFY(tree.symlink("book.xlsx", "link.xlsx"));
    AtomicFile file(tree.at(u"link.xlsx"_qs));
    file.open();
    // The temporary folder is the folder of the link's target, here the tree root.
    QCOMPARE(file.temporaryFolder(), tree.root());
    QVERIFY(writeFile(file.temporaryPath(), NewContent));
    QCOMPARE(readFile(tree.at(u"book.xlsx"_qs)), QByteArray("old")); // nothing shows before the commit
    file.commit();
    QCOMPARE(readFile(tree.at(u"book.xlsx"_qs)), NewContent);
    // The replaced file keeps its 0600 mode.
    QCOMPARE(modeOf(tree.at(u"book.xlsx"_qs)) & 07777, mode_t(0600));
    QVERIFY(QFileInfo(tree.at(u"link.xlsx"_qs)).isSymLink());
    QCOMPARE(namesIn(tree.root()), (QStringList{u"book.xlsx"_qs, u"link.xlsx"_qs}));
}

void TestAtomicFile::largeContentArrivesWhole_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<bool>("replaces");
    QTest::newRow("unnamed temporary, new file") << true << false;
    QTest::newRow("unnamed temporary, replacing a file") << true << true;
    QTest::newRow("named temporary, replacing a file") << false << true;
}

// Past the size at which the system is asked to write ahead, in blocks that
// do not fall on its steps: every byte arrives, in order.
void TestAtomicFile::largeContentArrivesWhole()
{
    QFETCH(bool, unnamed);
    QFETCH(bool, replaces);
    const UnnamedFiles restore(unnamed);
    TestTree tree;
    if (replaces)
        QVERIFY(tree.file("big.txt", "old"));
    QByteArray content;
    // Blocks grow from 700 KiB by one byte each until the content reaches 21 MiB; that takes 31
    // blocks, or 22221265 bytes, each block in its own letter.
    for (int block = 0; content.size() < (qsizetype(21) << 20); ++block)
        content += QByteArray(700 * 1024 + block, char('a' + block % 26));
    AtomicFile file(tree.at(u"big.txt"_qs));
    file.open();
    // The content is written in 1 MiB pieces, the last one shorter, and each write must return its
    // full length.
    for (qsizetype at = 0; at < content.size(); at += 1 << 20)
        QCOMPARE(file.device().write(content.mid(at, 1 << 20)), qMin<qsizetype>(1 << 20, content.size() - at));
    file.commit();
    QCOMPARE(readFile(tree.at(u"big.txt"_qs)), content);
    QCOMPARE(namesIn(tree.root()), QStringList{u"big.txt"_qs});
}

void TestAtomicFile::namedTemporaryOfAKilledWriterIsRemoved()
{
    // As on a file system without unnamed files.
    const UnnamedFiles restore(false);
    TestTree tree;
    // The second file is named like another file's temporary, and it must survive.
    QVERIFY(tree.file("report.txt", "the old report") && tree.file(".other.txt.AbC123", "not ours"));
    const QString path = tree.at(u"report.txt"_qs);
    QVERIFY(killWriterMidway(path));
    // The killed writer's file is left...
    QCOMPARE(namesIn(tree.root()).size(), 3);

    // ...until the next writer of the same file, which leaves the file of a
    // writer still at work alone.
    AtomicFile live(path);
    // This writer stays open with its own temporary file while another writer commits.
    live.open();
    QVERIFY(live.device().write("live") == 4);
    QCOMPARE(writeWhole(path, NewContent), QString());
    QCOMPARE(readFile(path), NewContent);
    QStringList names = namesIn(tree.root());
    // Still three entries, because the killed writer's temporary is gone while the live writer's
    // temporary remains.
    QCOMPARE(names.size(), 3);
    QVERIFY(names.contains(u".other.txt.AbC123"_qs) && names.contains(u"report.txt"_qs));
    live.commit();
    // The later commit wins, replacing the content just written.
    QCOMPARE(readFile(path), QByteArray("live"));
    QCOMPARE(namesIn(tree.root()), (QStringList{u".other.txt.AbC123"_qs, u"report.txt"_qs}));
}

void TestAtomicFile::namesKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("target"); // bytes, relative to the tree
    QTest::addColumn<QByteArray>("twin");   // the name the text would give if decoded lossily
    QTest::newRow("byte that is not UTF-8 in the folder")
            << QByteArray("d\xFF/r.txt") << QByteArray("d\xEF\xBF\xBD/r.txt");
    QTest::newRow("leading byte-order mark") << QByteArray("\xEF\xBB\xBFr.txt") << QByteArray("r.txt");
}

void TestAtomicFile::namesKeepTheirBytes()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, twin);
    TestTree tree;
    // Both the raw-byte folder and its lossily decoded twin exist, so a writer that lost the bytes
    // would land in the twin.
    QVERIFY(tree.folder("d\xFF") && tree.folder("d\xEF\xBF\xBD"));
    QVERIFY(tree.file(twin, "twin"));
    // The path is decoded so that its original bytes can be recovered.
    const QString path = qf::platform::decodeFileName(tree.nativeAt(target));
    QCOMPARE(writeWhole(path, NewContent), QString());
    // The twin keeps its content, showing the write did not go to the lossy name.
    QCOMPARE(readFile(QFile::decodeName(tree.nativeAt(twin))), QByteArray("twin"));
    const int fd = ::open(tree.nativeAt(target).constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    QCOMPARE(QByteArray(buffer, int(n)), NewContent);
}

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
