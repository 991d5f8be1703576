
#include "TestFiles.h"

#include "base/Failure.h"
#include "platform/FileContent.h"
#include "platform/FileNames.h"
#include "platform/FileService.h"
#include "platform/MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace qf;

class TestFileService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void getFileFailures_data();
    void getFileFailures();
    void getFileOfPlainFile();
    void getFileOfAwkwardNames_data();
    void getFileOfAwkwardNames();
    void relativePathIsMadeAbsolute();
    void foundFileNamesWhatALookUpNames_data();
    void foundFileNamesWhatALookUpNames();
    void symlinkIsJudgedByItsTarget();
    void upFromLinkedFolderReachesWhatTheSystemReaches();
    void fifoIsNeverOpened();
    void fileSwappedForFifoIsNeverOpened_data();
    void fileSwappedForFifoIsNeverOpened();
    void inexactNameIsLookedUpByItsBytes();
    void listedRegularFoundAsAnotherKind_data();
    void listedRegularFoundAsAnotherKind();
    void factsOfSwappedFilesAreOfOneInode_data();
    void factsOfSwappedFilesAreOfOneInode();
    void foldersBelowScanRootAreNotFollowed_data();
    void foldersBelowScanRootAreNotFollowed();
    void pathLongerThanTheSystemTakesIsLookedUp();

    void parentFolder_data();
    void parentFolder();
    void extensionName_data();
    void extensionName();
    void shortNamesFallBackToLongNames();

    void driveIsTheMountPoint_data();
    void driveIsTheMountPoint();
    void mountInfoParsing();
    void mountInfoEscapes_data();
    void mountInfoEscapes();
    void longestPrefixMount();
    void fileSystemKinds_data();
    void fileSystemKinds();

    void typeByName_data();
    void typeByName();
    void typeCacheKeepsCompoundSuffixesApart();
    void typeByContentWhenNameSaysNothing();
    void headIsReadAsFarAsAsked();
    void contentUnreadWhereReadingChangesTheSystem_data();
    void contentUnreadWhereReadingChangesTheSystem();

    void ownReadsKeepLastAccessed();

private:
    QString make(const QString &name, const QByteArray &content = "content");
    QTemporaryDir *m_dir = nullptr;
    QString m_savedCwd;
};

void TestFileService::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_savedCwd = QDir::currentPath();
}

void TestFileService::cleanup()
{
    QDir::setCurrent(m_savedCwd);
    // Give write permission back so the folder can be removed.
    ::chmod(QFile::encodeName(m_dir->filePath(QStringLiteral("locked"))).constData(), 0755);
    delete m_dir;
    m_dir = nullptr;
}

QString TestFileService::make(const QString &name, const QByteArray &content)
{
    const QString path = m_dir->filePath(name);
    if (!writeFile(path, content))
        qWarning("cannot create %s", qPrintable(path));
    return path;
}

void TestFileService::getFileFailures_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("relative"); // the path asked for, below the test folder
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("err"); // 0: no errno wording expected

    QTest::newRow("missing file: 53") << ""
                                      << "absent.txt" << FailureCode::FileNotFound << ENOENT;
    QTest::newRow("missing folder on the way: 53") << ""
                                                   << "nowhere/absent.txt" << FailureCode::FileNotFound << ENOENT;
    QTest::newRow("a folder is no file: 53") << "dir"
                                             << "sub" << FailureCode::FileNotFound << 0;
    QTest::newRow("symlink to a folder is no file: 53") << "linkdir"
                                                        << "sub-link" << FailureCode::FileNotFound << 0;
    QTest::newRow("dangling symlink: 53") << "dangling"
                                          << "dangling" << FailureCode::FileNotFound << ENOENT;
    QTest::newRow("symlink loop: 75") << "loop"
                                      << "loop-a" << FailureCode::PathFileAccessError << ELOOP;
    QTest::newRow("file used as folder: 53") << "file"
                                             << "plain.txt/inner" << FailureCode::FileNotFound << ENOTDIR;
    QTest::newRow("file with a trailing slash: 53") << "file"
                                                    << "plain.txt/" << FailureCode::FileNotFound << ENOTDIR;
    QTest::newRow("file used as folder, then left again: 53")
            << "file"
            << "plain.txt/../plain.txt" << FailureCode::FileNotFound << ENOTDIR;
    QTest::newRow("file followed by a dot: 53") << "file"
                                                << "plain.txt/." << FailureCode::FileNotFound << ENOTDIR;
    // hop -> deep/inner, so hop/.. is deep, which holds no plain.txt.
    QTest::newRow("up from a linked folder goes up from its target: 53")
            << "hop"
            << "hop/../plain.txt" << FailureCode::FileNotFound << ENOENT;
    QTest::newRow("name too long: 75") << "" << QString(300, QLatin1Char('n')) << FailureCode::PathFileAccessError
                                       << ENAMETOOLONG;
    QTest::newRow("no permission: 70") << "locked"
                                       << "locked/secret.txt" << FailureCode::PermissionDenied << EACCES;
}

void TestFileService::getFileFailures()
{
    QFETCH(QString, setup);
    QFETCH(QString, relative);
    QFETCH(int, code);
    QFETCH(int, err);

    const QByteArray base = QFile::encodeName(m_dir->path());
    if (setup == QLatin1String("dir")) {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
    } else if (setup == QLatin1String("linkdir")) {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
        QCOMPARE(::symlink((base + "/sub").constData(), (base + "/sub-link").constData()), 0);
    } else if (setup == QLatin1String("dangling")) {
        QCOMPARE(::symlink("gone", (base + "/dangling").constData()), 0);
    } else if (setup == QLatin1String("loop")) {
        QCOMPARE(::symlink("loop-b", (base + "/loop-a").constData()), 0);
        QCOMPARE(::symlink("loop-a", (base + "/loop-b").constData()), 0);
    } else if (setup == QLatin1String("file")) {
        make(QStringLiteral("plain.txt"));
    } else if (setup == QLatin1String("hop")) {
        make(QStringLiteral("plain.txt"));
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("deep/inner")));
        QCOMPARE(::symlink("deep/inner", (base + "/hop").constData()), 0);
    } else if (setup == QLatin1String("locked")) {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("locked")));
        make(QStringLiteral("locked/secret.txt"));
        QCOMPARE(::chmod((base + "/locked").constData(), 0), 0);
    }

    const QString path = m_dir->path() + QLatin1Char('/') + relative;
    if (setup == QLatin1String("locked") && ::geteuid() == 0) {
        // Root is never refused: ask as nobody, in a child process.
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            FileService service;
            try {
                service.getFile(path);
                ::_exit(1);
            } catch (const Failure &f) {
                ::_exit(f.code() == code && f.description() == QString::fromLocal8Bit(strerror(err)) ? 0 : 2);
            }
        }
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0); // 1: no failure, 2: another failure, 3: could not drop root
        return;
    }

    FileService service;
    try {
        service.getFile(path);
        QFAIL("getFile did not fail");
    } catch (const Failure &f) {
        QCOMPARE(f.code(), code);
        if (err != 0)
            QCOMPARE(f.description(), QString::fromLocal8Bit(strerror(err)));
        else
            QCOMPARE(f.description(), QStringLiteral("File not found"));
    }
}

void TestFileService::getFileOfPlainFile()
{
    const QString path = make(QStringLiteral("report.txt"), QByteArray(1234, 'a'));
    FileService service;
    const FileObject f = service.getFile(path);
    QCOMPARE(f.path, path);
    QCOMPARE(f.name, QStringLiteral("report.txt"));
    QCOMPARE(f.size, 1234u);
    QCOMPARE(f.attributes, Attr::Archive);
    QVERIFY(f.isRegular);
    QVERIFY(!f.isSymlink);

    const QFileInfo info(path);
    QVERIFY(f.modified.valid);
    QCOMPARE(f.modified.seconds, info.lastModified().toSecsSinceEpoch());
    QVERIFY(f.accessed.valid);
    QCOMPARE(f.accessed.seconds, info.lastRead().toSecsSinceEpoch());
    // Birth time, where this file system keeps one.
    if (info.birthTime().isValid())
        QCOMPARE(f.created.seconds, info.birthTime().toSecsSinceEpoch());
}

void TestFileService::getFileOfAwkwardNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("attributes");
    QTest::newRow("newline") << QStringLiteral("line\nbreak.txt") << uint(Attr::Archive);
    QTest::newRow("tab") << QStringLiteral("tab\there.txt") << uint(Attr::Archive);
    QTest::newRow("blanks and non-ASCII") << QStringLiteral("  Ärger  ünd  €.txt ") << uint(Attr::Archive);
    QTest::newRow("backslash is an ordinary character") << QStringLiteral("a\\b.txt") << uint(Attr::Archive);
    QTest::newRow("dot file") << QStringLiteral(".profile") << uint(Attr::Hidden | Attr::Archive);
}

void TestFileService::getFileOfAwkwardNames()
{
    QFETCH(QString, name);
    QFETCH(uint, attributes);
    const QString path = make(name);
    FileService service;
    const FileObject f = service.getFile(path);
    QCOMPARE(f.name, name);
    QCOMPARE(f.path, path);
    QCOMPARE(f.attributes, uint32_t(attributes));
    QCOMPARE(service.parentFolder(f), m_dir->path());
}

void TestFileService::relativePathIsMadeAbsolute()
{
    make(QStringLiteral("here.txt"));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("d")));
    QVERIFY(QDir::setCurrent(m_dir->filePath(QStringLiteral("d"))));
    FileService service;
    const FileObject f = service.getFile(QStringLiteral("./../d/../here.txt"));
    QCOMPARE(f.path, m_dir->filePath(QStringLiteral("here.txt")));
    QCOMPARE(f.name, QStringLiteral("here.txt"));
}

// A file a scan found is named as its look-up would name it, without one
// where the path's text says it all.
void TestFileService::foundFileNamesWhatALookUpNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("absolute") << QStringLiteral("@/d/here.txt");
    QTest::newRow("relative") << QStringLiteral("here.txt");
    QTest::newRow("dot steps") << QStringLiteral("././/here.txt");
    QTest::newRow("up through a link") << QStringLiteral("@/hop/../here.txt");
    QTest::newRow("trailing slash") << QStringLiteral("here.txt/");
}

void TestFileService::foundFileNamesWhatALookUpNames()
{
    QFETCH(QString, path);
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("d/deeper")));
    make(QStringLiteral("d/here.txt"));
    make(QStringLiteral("here.txt"), "the one beside the link");
    QCOMPARE(::symlink("d/deeper", QFile::encodeName(m_dir->filePath(QStringLiteral("hop"))).constData()), 0);
    QVERIFY(QDir::setCurrent(m_dir->filePath(QStringLiteral("d"))));
    path.replace(u'@', m_dir->path());
    FileService looked;
    FileService found;
    QString lookedPath, foundPath, lookedName, foundName;
    try {
        const FileObject f = looked.getFile(path);
        lookedPath = f.path;
        lookedName = f.name;
    } catch (const Failure &) {
        lookedPath = QStringLiteral("failed");
    }
    try {
        const FileObject f = found.foundFile(path, 0);
        foundPath = f.path;
        foundName = f.name;
    } catch (const Failure &) {
        foundPath = QStringLiteral("failed");
    }
    QCOMPARE(foundPath, lookedPath);
    QCOMPARE(foundName, lookedName);
}

void TestFileService::upFromLinkedFolderReachesWhatTheSystemReaches()
{
    // Two files of the same name: one beside the link, one beside its target.
    make(QStringLiteral("same.txt"), "near");
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("deep/inner")));
    make(QStringLiteral("deep/same.txt"), "the one reached");
    QCOMPARE(::symlink("deep/inner", QFile::encodeName(m_dir->filePath(QStringLiteral("hop"))).constData()), 0);
    FileService service;
    const FileObject f = service.getFile(m_dir->filePath(QStringLiteral("hop/../same.txt")));
    QCOMPARE(f.size, 15u);
    const QString deep = QFileInfo(m_dir->filePath(QStringLiteral("deep"))).canonicalFilePath();
    QCOMPARE(f.path, deep + QStringLiteral("/same.txt"));
    QCOMPARE(f.name, QStringLiteral("same.txt"));
    QCOMPARE(service.parentFolder(f), deep);
}

void TestFileService::symlinkIsJudgedByItsTarget()
{
    const QString target = make(QStringLiteral("target.bin"), QByteArray(4096, 'x'));
    const QString link = m_dir->filePath(QStringLiteral("link.bin"));
    QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    FileService service;
    const FileObject f = service.getFile(link);
    QCOMPARE(f.path, link); // never resolved
    QCOMPARE(f.name, QStringLiteral("link.bin"));
    QCOMPARE(f.size, 4096u);
    QVERIFY(f.isSymlink);
    QVERIFY(f.isRegular);
    QCOMPARE(f.attributes, Attr::Archive | Attr::Alias);
}

void TestFileService::fifoIsNeverOpened()
{
    // A FIFO without a writer blocks every open for reading; each call here
    // returning at all is the point.
    const QString fifo = m_dir->filePath(QStringLiteral("queue"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    FileService service;
    const FileObject f = service.getFile(fifo);
    QCOMPARE(f.attributes, Attr::System | Attr::Archive);
    QVERIFY(!f.isRegular);
    QVERIFY(!service.typeDescription(f).isEmpty());
    QCOMPARE(FileService::fileVersion(fifo), QString());
    QCOMPARE(service.shortName(f), QStringLiteral("queue"));
}

void TestFileService::fileSwappedForFifoIsNeverOpened_data()
{
    QTest::addColumn<bool>("throughFolder");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("mayOpenFifo");
    QTest::newRow("by path") << false << 0700 << false;
    QTest::newRow("shared folder, by name in it") << true << 0777 << false;
    QTest::newRow("group-writable folder, by name in it") << true << 0770 << false;
    // Only this user and root can swap entries there, and they could as
    // well change the process itself: the file is opened by its name and
    // checked afterwards. A FIFO may then be opened (without blocking), but
    // never read as the file.
    QTest::newRow("private folder, by name in it") << true << 0700 << true;
}

void TestFileService::fileSwappedForFifoIsNeverOpened()
{
    // A neighbour swaps a file with a FIFO over and over, while files are
    // looked up and their content read for type and version. Where another
    // user could do it, the FIFO must never be opened (it could block, or be
    // a device with side effects); and a row must never mix the FIFO's facts
    // with the file's.
    QFETCH(bool, throughFolder);
    QFETCH(int, folderMode);
    QFETCH(bool, mayOpenFifo);
    const QString folder = m_dir->filePath(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkdir(folder));
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);
    const QByteArray name = QFile::encodeName(folder + QStringLiteral("/swapped"));
    const QByteArray spare = QFile::encodeName(folder + QStringLiteral("/spare"));
    QByteArray content("MZ");
    content.append(QByteArray(200, '\x01'));
    QVERIFY(writeFile(QFile::decodeName(name), content));
    QCOMPARE(::mkfifo(spare.constData(), 0644), 0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(::inotify_add_watch(watch, spare.constData(), IN_OPEN | IN_ACCESS) >= 0);

    // Most look-ups race the neighbour. Every sixteenth is made while it
    // holds still, with the file in place and with the FIFO in place by
    // turns: on a fast machine a look-up by path may otherwise never find
    // the file unswapped between looking and reading.
    std::atomic<int> swaps{0};
    std::atomic<int> want{0}; // 0: swap; 1: hold with the file in place; 2: with the FIFO
    std::atomic<int> holding{0};
    // Stopped and joined however the test ends.
    std::jthread neighbour([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            const int w = want.load();
            if (w != 0 && holding.load() == w) {
                std::this_thread::yield();
                continue;
            }
            struct stat st;
            if (w != 0 && ::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) == (w == 1)) {
                holding = w;
                continue;
            }
            holding = 0;
            if (::syscall(SYS_renameat2, AT_FDCWD, name.constData(), AT_FDCWD, spare.constData(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    FileService service;
    int regular = 0;
    int special = 0;
    int read = 0;
    for (int i = 0; i < 3000; ++i) {
        const int hold = i % 16 == 15 ? 1 + (i / 16) % 2 : 0;
        want = hold;
        while (hold != 0 && holding.load() != hold)
            std::this_thread::yield();
        FileObject f;
        try {
            f = service.getFile(QFile::decodeName(name));
        } catch (const Failure &) {
            continue; // caught between the two names of an exchange: not there
        }
        const platform::EntryPlace entry = throughFolder ? service.entryOf(f) : platform::EntryPlace{};
        if (throughFolder) {
            QVERIFY(entry.inFolder());
            QCOMPARE(entry.privateFolder, mayOpenFifo);
        }
        platform::FileContent reader(f, entry);
        const FileType type = service.type(f, reader);
        const QString version = FileService::fileVersion(f, reader);
        QVERIFY(version.isEmpty());
        if (f.isRegular) {
            ++regular;
            QVERIFY2(!type.name.startsWith(QLatin1String("inode/")), qPrintable(type.name));
            if (const QByteArray *head = reader.head()) {
                QCOMPARE(*head, content);
                ++read;
            }
        } else {
            ++special;
            QCOMPARE(type.name, QStringLiteral("inode/fifo"));
            QCOMPARE(reader.head(), nullptr);
        }
    }
    neighbour.request_stop();
    neighbour.join();
    alignas(struct inotify_event) char buffer[4096];
    const ssize_t events = ::read(watch, buffer, sizeof buffer);
    ::close(watch);
    if (!mayOpenFifo)
        QVERIFY2(events <= 0, "the FIFO was opened");
    QVERIFY(swaps > 0);
    QVERIFY(regular > 0);
    QVERIFY(special > 0);
    QVERIFY(read > 0);
}

void TestFileService::inexactNameIsLookedUpByItsBytes()
{
    // "bad\xFF" shows as "bad\uFFFD": it is looked up by its own bytes, and
    // a file named "bad\uFFFD" never answers for it.
    QVERIFY(writeFile(m_dir->filePath(QStringLiteral("bad\uFFFD")), QByteArray("other file")));
    const QByteArray bytes = QFile::encodeName(m_dir->path()) + "/bad\xFF";
    const QString listed = platform::decodeFileName(bytes);
    FileService service;
    try {
        service.getFile(listed);
        QFAIL("a name of no file was found");
    } catch (const Failure &failure) {
        QCOMPARE(failure.code(), FailureCode::FileNotFound);
    }
    QCOMPARE(FileService::fileVersion(listed), QString());

    QByteArray content("MZ");
    content.append(QByteArray(98, '\x01'));
    const int fd = ::open(bytes.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
    const FileObject f = service.getFile(listed);
    QCOMPARE(f.size, uint64_t(content.size()));
    QCOMPARE(f.path, listed);
    QCOMPARE(platform::encodeFileName(f.name), QByteArray("bad\xFF"));
    platform::FileContent reader(f, service.entryOf(f));
    const QByteArray *head = reader.head();
    // Qt cannot name this file to remove it with the folder.
    QCOMPARE(::unlink(bytes.constData()), 0);
    QVERIFY(head != nullptr);
    QCOMPARE(*head, content);
}

void TestFileService::headIsReadAsFarAsAsked()
{
    // A reader of a file's first bytes reads only those; the head read
    // later is the file's own, and a file that shrank since is a failure.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"data.bin"_qs);
    QByteArray bytes(20000, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 256);
    QVERIFY(writeFile(path, bytes));
    FileService service;
    for (const bool shrinks : {false, true}) {
        const FileObject f = service.getFile(path);
        platform::FileContent reader(f, service.entryOf(f));
        const QByteArray *start = reader.start(2);
        QVERIFY(start != nullptr);
        QCOMPARE(*start, bytes.left(2));
        if (shrinks)
            QCOMPARE(::truncate(QFile::encodeName(path).constData(), 1000), 0);
        const QByteArray *head = reader.head();
        if (shrinks) {
            QVERIFY(head == nullptr);
            QVERIFY_THROWS_EXCEPTION(Failure, reader.throwIfFailed());
        } else {
            QVERIFY(head != nullptr);
            QCOMPARE(*head, bytes.left(platform::FileContent::HeadBytes));
            QCOMPARE(*reader.start(100), *head); // what was read stays
            reader.throwIfFailed();
        }
    }
}

void TestFileService::listedRegularFoundAsAnotherKind_data()
{
    // What a scan listed as a regular file is by the look-up something else
    // (put in its place since, by this user or root: the folder is private).
    QTest::addColumn<QString>("kind");
    QTest::newRow("still a regular file") << u"file"_qs;
    QTest::newRow("a file no one may read") << u"unreadable"_qs;
    QTest::newRow("a FIFO") << u"fifo"_qs;
    QTest::newRow("a link to a file") << u"link"_qs;
    QTest::newRow("a link to nothing") << u"dangling"_qs;
    QTest::newRow("a folder") << u"folder"_qs;
    QTest::newRow("a character device") << u"device"_qs;
}

void TestFileService::listedRegularFoundAsAnotherKind()
{
    // The look-up told the entry was listed as a regular file gives what the
    // one not told gives: the same facts, or the same failure, and the same
    // content.
    QFETCH(QString, kind);
    const QString folder = m_dir->filePath(u"private"_qs);
    QVERIFY(QDir().mkdir(folder));
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    const QString path = folder + u"/x"_qs;
    const QByteArray native = QFile::encodeName(path);
    const QByteArray content(300, 'c');
    QVERIFY(writeFile(folder + u"/target"_qs, content));
    if (kind == u"file" || kind == u"unreadable") {
        QVERIFY(writeFile(path, content));
        if (kind == u"unreadable")
            QCOMPARE(::chmod(native.constData(), 0), 0);
        ::setxattr(native.constData(), "user.DOSATTRIB", "0x2", 3, 0); // where the file system keeps them
    } else if (kind == u"fifo") {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else if (kind == u"link") {
        QVERIFY(QFile::link(u"target"_qs, path));
    } else if (kind == u"dangling") {
        QVERIFY(QFile::link(u"nowhere"_qs, path));
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkdir(path));
    } else if (::mknod(native.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
        QSKIP("only root makes devices");
    }
    auto lookUp = [&](qsizetype scanRoot, bool listed, QByteArray *head) -> QString {
        FileService service;
        try {
            const FileObject f = service.getFile(path, scanRoot, listed);
            platform::FileContent reader(f, service.entryOf(f));
            const QByteArray *read = reader.head();
            *head = read ? *read : QByteArray("(not read)");
            return QStringLiteral("regular %1 link %2 size %3 inode %4 mode %5 attributes %6")
                    .arg(f.isRegular)
                    .arg(f.isSymlink)
                    .arg(f.size)
                    .arg(f.inode)
                    .arg(f.mode, 0, 8)
                    .arg(f.attributes);
        } catch (const Failure &failure) {
            return failure.description();
        }
    };
    // Found by a scan of the folder, and named directly (a list's line).
    for (const qsizetype scanRoot : {folder.size() + 1, qsizetype(0)}) {
        QByteArray told;
        QByteArray notTold;
        const QString facts = lookUp(scanRoot, true, &told);
        QCOMPARE(facts, lookUp(scanRoot, false, &notTold));
        QCOMPARE(told, notTold);
        if (kind == u"file" || kind == u"link")
            QCOMPARE(told, content);
    }
}

void TestFileService::factsOfSwappedFilesAreOfOneInode_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("listed");  // seen as a regular file where it was listed
    QTest::addColumn<bool>("scanned"); // found by a scan of the folder (else a list's line)
    QTest::newRow("private folder") << 0700 << false << false;
    QTest::newRow("shared folder") << 0777 << false << false;
    QTest::newRow("private folder, listed regular") << 0700 << true << true;
    QTest::newRow("shared folder, listed regular") << 0777 << true << true;
    QTest::newRow("private folder, list line seen regular") << 0700 << true << false;
    QTest::newRow("shared folder, list line seen regular") << 0777 << true << false;
}

void TestFileService::factsOfSwappedFilesAreOfOneInode()
{
    // Two files that differ in size, content and stored attributes trade
    // places over and over: whatever the look-up finds, its attributes and
    // the content read after it are of that same file.
    QFETCH(int, folderMode);
    QFETCH(bool, listed);
    QFETCH(bool, scanned);
    const QString folder = m_dir->filePath(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkdir(folder));
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);
    const QByteArray a = QFile::encodeName(folder + QStringLiteral("/a"));
    const QByteArray b = QFile::encodeName(folder + QStringLiteral("/b"));
    const QByteArray aBytes(500, 'a');
    const QByteArray bBytes(7, 'b');
    QVERIFY(writeFile(QFile::decodeName(a), aBytes));
    QVERIFY(writeFile(QFile::decodeName(b), bBytes));
    if (::setxattr(a.constData(), "user.DOSATTRIB", "0x2", 3, 0) != 0)
        QSKIP("this file system keeps no user attributes");

    std::atomic<int> swaps{0};
    // Stopped and joined however the test ends.
    std::jthread neighbour([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            if (::syscall(SYS_renameat2, AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    FileService service;
    int ofA = 0;
    int ofB = 0;
    QString mixed; // the first look-up whose facts disagree
    // A busy machine may not run the neighbour for a while: the look-ups go
    // on, every one checked, until both files have been found.
    for (int i = 0; (i < 5000 || ofA == 0 || ofB == 0) && i < 400000 && mixed.isEmpty(); ++i) {
        const FileObject f = service.getFile(QFile::decodeName(a), scanned ? folder.size() + 1 : 0, listed);
        const bool isA = f.size == uint64_t(aBytes.size());
        (isA ? ofA : ofB)++;
        platform::FileContent reader(f, service.entryOf(f));
        const QByteArray *head = reader.head();
        if (f.attributes != (isA ? Attr::Hidden : Attr::Archive) || head == nullptr || *head != (isA ? aBytes : bBytes))
            mixed = QStringLiteral("look-up %1: size %2, attributes %3, content %4")
                            .arg(i)
                            .arg(f.size)
                            .arg(f.attributes)
                            .arg(head ? QString::fromLatin1(head->left(10)) : QStringLiteral("unread"));
    }
    neighbour.request_stop();
    neighbour.join();
    QVERIFY2(mixed.isEmpty(), qPrintable(mixed));
    QVERIFY(swaps > 0);
    QVERIFY(ofA > 0);
    QVERIFY(ofB > 0);
}

void TestFileService::foldersBelowScanRootAreNotFollowed_data()
{
    // Top -> Real (a link the user named), Real/Sub/f, Real/Link -> Elsewhere,
    // Real/Sub/last -> ../../Elsewhere/f.
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("below");
    QTest::addColumn<bool>("scanned");
    QTest::addColumn<qint64>("size"); // -1: the look-up fails with ENOTDIR
    QTest::newRow("file in a real subfolder") << "Top/"
                                              << "Sub/f" << true << qint64(3);
    QTest::newRow("file in the root itself") << "Top/"
                                             << "g" << true << qint64(2);
    QTest::newRow("subfolder that is a link") << "Top/"
                                              << "Link/f" << true << qint64(-1);
    QTest::newRow("root below a linked folder") << "Top/Link/"
                                                << "f" << true << qint64(9);
    QTest::newRow("last name a link, judged by its target") << "Top/"
                                                            << "Sub/last" << true << qint64(9);
    QTest::newRow("named directly, links followed") << "Top/"
                                                    << "Link/f" << false << qint64(9);
}

void TestFileService::foldersBelowScanRootAreNotFollowed()
{
    QFETCH(QString, root);
    QFETCH(QString, below);
    QFETCH(bool, scanned);
    QFETCH(qint64, size);
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Real/Sub")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Elsewhere")));
    make(QStringLiteral("Real/Sub/f"), "abc");
    make(QStringLiteral("Real/g"), "de");
    make(QStringLiteral("Elsewhere/f"), "elsewhere");
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("Real")), m_dir->filePath(QStringLiteral("Top"))));
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("Elsewhere")), m_dir->filePath(QStringLiteral("Real/Link"))));
    QVERIFY(QFile::link(QStringLiteral("../../Elsewhere/f"), m_dir->filePath(QStringLiteral("Real/Sub/last"))));

    const QString rootPath = m_dir->path() + u'/' + root;
    const QString path = rootPath + below;
    FileService service;
    // Twice: the second look-up finds its folder kept open.
    for (int round = 0; round < 2; ++round) {
        try {
            const FileObject f = service.getFile(path, scanned ? rootPath.size() : 0);
            QCOMPARE(qint64(f.size), size);
            QCOMPARE(f.path, path);
        } catch (const Failure &failure) {
            QVERIFY2(size < 0, qPrintable(failure.description()));
            QCOMPARE(failure.description(), QString::fromLocal8Bit(std::strerror(ENOTDIR)));
        }
    }
}

void TestFileService::pathLongerThanTheSystemTakesIsLookedUp()
{
    // A scan reaches files whose full path is longer than one system call
    // takes (4,095 bytes): they are looked up all the same.
    QByteArray folder = QFile::encodeName(m_dir->path());
    int fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const QByteArray level(200, 'd');
    while (folder.size() < 5000) {
        QCOMPARE(::mkdirat(fd, level.constData(), 0755), 0);
        const int next = ::openat(fd, level.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        QVERIFY(fd >= 0);
        folder += '/' + level;
    }
    const int file = ::openat(fd, "deep.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ::close(fd);
    QVERIFY(file >= 0);
    QCOMPARE(::write(file, "twelve bytes", 12), ssize_t(12));
    ::close(file);

    const QString path = QFile::decodeName(folder + "/deep.txt");
    // Asked for by its path, and as a scan of the test folder found it (the
    // folders below the scan's own then opened without following links).
    for (const qsizetype scanRootLength : {qsizetype(0), m_dir->path().size() + 1}) {
        FileService service;
        const FileObject f = service.getFile(path, scanRootLength, scanRootLength > 0);
        QCOMPARE(f.size, uint64_t(12));
        QCOMPARE(f.path, path);
        QCOMPARE(f.name, QStringLiteral("deep.txt"));
        QVERIFY(f.isRegular);
    }

    // The test folder's own removal goes by full paths: take the deep part
    // down first, from the bottom.
    std::vector<int> levels{::open(QFile::encodeName(m_dir->path()).constData(), O_RDONLY | O_DIRECTORY)};
    while (levels.back() >= 0) {
        const int next = ::openat(levels.back(), level.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (next < 0)
            break;
        levels.push_back(next);
    }
    ::unlinkat(levels.back(), "deep.txt", 0);
    for (size_t i = levels.size() - 1; i > 0; --i) {
        ::close(levels[i]);
        QCOMPARE(::unlinkat(levels[i - 1], level.constData(), AT_REMOVEDIR), 0);
    }
    ::close(levels[0]);
}

void TestFileService::parentFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("parent");
    QTest::newRow("nested") << "/home/ann/report.txt"
                            << "/home/ann";
    QTest::newRow("at the top") << "/vmlinuz"
                                << "/";
    QTest::newRow("one level") << "/etc/hostname"
                               << "/etc";
}

void TestFileService::parentFolder()
{
    QFETCH(QString, path);
    QFETCH(QString, parent);
    FileObject f;
    f.path = path;
    FileService service;
    QCOMPARE(service.parentFolder(f), parent);
}

void TestFileService::extensionName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extension");
    QTest::newRow("simple") << "/data/report.txt"
                            << "txt";
    QTest::newRow("last dot counts") << "/data/archive.tar.gz"
                                     << "gz";
    QTest::newRow("no dot") << "/data/Makefile"
                            << "";
    QTest::newRow("dot file") << "/home/ann/.bashrc"
                              << "bashrc";
    QTest::newRow("trailing dot") << "/data/name."
                                  << "";
    QTest::newRow("dot only in a folder name") << "/data/v1.2/README"
                                               << "";
    QTest::newRow("case kept") << "/data/PHOTO.JPG"
                               << "JPG";
    QTest::newRow("relative") << "notes.md"
                              << "md";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blank in the extension") << "/x/a.b c"
                                            << "b c";
}

void TestFileService::extensionName()
{
    QFETCH(QString, path);
    QFETCH(QString, extension);
    QCOMPARE(FileService::extensionName(path), extension);
}

void TestFileService::shortNamesFallBackToLongNames()
{
    // Nothing here keeps 8.3 names, so the long forms come back unchanged;
    // in particular no "~1" name is made up.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("A rather long folder name")));
    const QString path = make(QStringLiteral("A rather long folder name/long file name.text"));
    FileService service;
    const FileObject f = service.getFile(path);
    QCOMPARE(service.shortName(f), QStringLiteral("long file name.text"));
    QCOMPARE(service.shortPath(f), path);
}

void TestFileService::driveIsTheMountPoint_data()
{
    QTest::addColumn<QString>("path"); // empty: a file in the test folder
    QTest::newRow("file in the temporary folder") << QString();
    QTest::newRow("/proc/self/status") << QStringLiteral("/proc/self/status");
    QTest::newRow("/etc/hostname") << QStringLiteral("/etc/hostname");
}

void TestFileService::driveIsTheMountPoint()
{
    QFETCH(QString, path);
    if (path.isEmpty())
        path = make(QStringLiteral("on-a-drive.txt"));
    if (!QFileInfo::exists(path))
        QSKIP("not present on this system");
    FileService service;
    const FileObject f = service.getFile(path);
    // QStorageInfo finds the mount its own way (longest prefix of the canonical path).
    QCOMPARE(service.drive(f), QStorageInfo(QFileInfo(path).canonicalFilePath()).rootPath());

    // Without a mount id the longest-prefix match gives the same.
    FileObject noId = f;
    noId.mountId = 0;
    noId.path = QFileInfo(path).canonicalFilePath();
    QCOMPARE(service.drive(noId), service.drive(f));
}

void TestFileService::mountInfoParsing()
{
    const QByteArray text =
            "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
            "23 22 0:21 / /proc rw,nosuid - proc proc rw\n"
            "41 22 8:17 / /media/USB\\040STICK rw,relatime shared:5 master:2 - vfat /dev/sdb1 rw,fmask=0022\n"
            "garbage line\n"
            "50 22 0:40 / /no/separator rw,relatime ext4 x rw\n"
            "xx 22 0:40 / /bad/id rw - ext4 x rw\n"
            "51 22 0:41 / relative rw - ext4 x rw\n"
            "52 22 0:42 / /trailing rw -\n"
            "\n";
    const auto entries = platform::MountTable::parse(text);
    QCOMPARE(entries.size(), size_t(3));
    QCOMPARE(entries[0].id, 22u);
    QCOMPARE(entries[0].mountPoint, QStringLiteral("/"));
    QCOMPARE(entries[0].fsType, QStringLiteral("ext4"));
    QCOMPARE(entries[1].mountPoint, QStringLiteral("/proc"));
    QCOMPARE(entries[2].id, 41u);
    QCOMPARE(entries[2].mountPoint, QStringLiteral("/media/USB STICK"));
    QCOMPARE(entries[2].fsType, QStringLiteral("vfat"));
}

void TestFileService::mountInfoEscapes_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("decoded");
    QTest::newRow("blank") << QByteArray("/a\\040b") << QByteArray("/a b");
    QTest::newRow("tab and newline") << QByteArray("/t\\011n\\012") << QByteArray("/t\tn\n");
    QTest::newRow("backslash") << QByteArray("/x\\134y") << QByteArray("/x\\y");
    QTest::newRow("cut short at the end") << QByteArray("/x\\04") << QByteArray("/x\\04");
    QTest::newRow("not octal") << QByteArray("/x\\089") << QByteArray("/x\\089");
    QTest::newRow("above a byte") << QByteArray("/x\\777") << QByteArray("/x\\777");
    QTest::newRow("lone backslash") << QByteArray("\\") << QByteArray("\\");
}

void TestFileService::mountInfoEscapes()
{
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, decoded);
    QCOMPARE(platform::MountTable::unescape(field), decoded);
}

void TestFileService::longestPrefixMount()
{
    platform::MountTable table;
    table.setEntries({{1, QStringLiteral("/"), QStringLiteral("ext4")},
                      {2, QStringLiteral("/home"), QStringLiteral("ext4")},
                      {3, QStringLiteral("/home/ann/usb"), QStringLiteral("vfat")}});
    QCOMPARE(table.byPath(QStringLiteral("/home/ann/usb/x.txt"))->mountPoint, QStringLiteral("/home/ann/usb"));
    QCOMPARE(table.byPath(QStringLiteral("/home/ann/usb"))->mountPoint, QStringLiteral("/home/ann/usb"));
    // A shared prefix of characters is not a shared folder.
    QCOMPARE(table.byPath(QStringLiteral("/home/ann/usb2/x.txt"))->mountPoint, QStringLiteral("/home"));
    QCOMPARE(table.byPath(QStringLiteral("/homework/x"))->mountPoint, QStringLiteral("/"));
    QCOMPARE(table.byId(3)->fsType, QStringLiteral("vfat"));
}

void TestFileService::fileSystemKinds_data()
{
    // Kernel: no content is read there. Remote: more workers wait side by side.
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("kernel");
    QTest::addColumn<bool>("remote");
    for (const char *type : {"proc", "sysfs", "debugfs", "cgroup2", "efivarfs", "pstore", "hugetlbfs", "bpf",
                             "securityfs", "tracefs", "configfs", "binfmt_misc", "mqueue"})
        QTest::newRow(type) << QString::fromLatin1(type) << true << false;
    // Without a device, yet holding the files people keep.
    for (const char *type : {"tmpfs", "ramfs", "devtmpfs", "overlay", "rootfs"})
        QTest::newRow(type) << QString::fromLatin1(type) << false << false;
    for (const char *type : {"fuse", "fuseblk", "fuse.sshfs", "fuse.gvfsd-fuse", "nfs", "nfs4", "cifs", "smb3", "9p",
                             "ceph", "glusterfs", "lustre"})
        QTest::newRow(type) << QString::fromLatin1(type) << false << true;
    for (const char *type : {"ext4", "btrfs", "xfs", "vfat", "squashfs", "", "proc\xc3\xa9"})
        QTest::newRow(type[0] != 0 ? type : "empty") << QString::fromUtf8(type) << false << false;
}

void TestFileService::fileSystemKinds()
{
    QFETCH(QString, type);
    QFETCH(bool, kernel);
    QFETCH(bool, remote);
    QCOMPARE(platform::isKernelFileSystem(type), kernel);
    QCOMPARE(platform::isRemoteFileSystem(type), remote);
}

void TestFileService::typeByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::newRow("txt") << "report.txt"
                         << "plain text document";
    QTest::newRow("upper-case TXT") << "README.TXT"
                                    << "plain text document";
    QTest::newRow("pdf") << "paper.pdf"
                         << "PDF document";
    QTest::newRow("png, several dots") << "shot.2024.01.png"
                                       << "PNG image";
}

void TestFileService::typeByName()
{
    QFETCH(QString, name);
    QFETCH(QString, description);
    // Content that disagrees with the name: the name decides.
    const QString path = make(name, "\x7f"
                                    "ELF not really");
    FileService service;
    QCOMPARE(service.typeDescription(service.getFile(path)), description);
}

void TestFileService::typeCacheKeepsCompoundSuffixesApart()
{
    FileService service;
    const QString gz = service.typeDescription(service.getFile(make(QStringLiteral("a.gz"))));
    const QString tgz = service.typeDescription(service.getFile(make(QStringLiteral("b.tar.gz"))));
    QCOMPARE(gz, QStringLiteral("Gzip archive"));
    QVERIFY2(tgz != gz, qPrintable(tgz));
    // And in the other order, with a fresh cache.
    FileService other;
    QCOMPARE(other.typeDescription(other.getFile(make(QStringLiteral("c.tar.gz")))), tgz);
    QCOMPARE(other.typeDescription(other.getFile(make(QStringLiteral("d.gz")))), gz);
}

void TestFileService::typeByContentWhenNameSaysNothing()
{
    FileService service;
    QCOMPARE(service.typeDescription(service.getFile(make(QStringLiteral("paper"), "%PDF-1.4\n%..."))),
             QStringLiteral("PDF document"));
    QCOMPARE(service.typeDescription(service.getFile(make(QStringLiteral("run"), "#!/bin/sh\necho hi\n"))),
             QStringLiteral("shell script"));
}

namespace {

// The first of the paths that exists; empty when none does.
QString firstExisting(const QStringList &paths)
{
    for (const QString &path : paths)
        if (QFileInfo::exists(path))
            return path;
    return {};
}

// Counts the opens and reads of one file that the kernel reports, whoever
// makes them and however they are made.
class ContentWatch
{
public:
    explicit ContentWatch(const QString &path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            m_ok = ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS) >= 0;
    }
    ~ContentWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isWatching() const { return m_ok; }
    // The events since the watch began.
    int events()
    {
        int count = 0;
        alignas(struct inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return count;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
                ++count;
                at += ssize_t(sizeof(struct inotify_event)) + event->len;
            }
        }
    }

private:
    int m_fd;
    bool m_ok = false;
};

} // namespace

void TestFileService::contentUnreadWhereReadingChangesTheSystem_data()
{
    // A file's content is read for its type only when its name says nothing,
    // and for its version when it is a regular file of 64 bytes or more; but
    // never when it is empty (/proc/kmsg is empty and its reads take messages
    // out of the kernel's log), nor on the kernel's own file systems.
    QTest::addColumn<QString>("path"); // relative: made in the test's folder
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("type"); // the expected type name; empty: not checked
    QTest::addColumn<bool>("read");
    const QByteArray exe = QByteArray("MZ") + QByteArray(510, '\0');
    QTest::newRow("content, name says nothing: read") << u"unnamed"_qs << exe << QString() << true;
    QTest::newRow("empty, name says nothing") << u"unnamed"_qs << QByteArray() << u"application/x-zerosize"_qs << false;
    QTest::newRow("empty, name says text") << u"empty.txt"_qs << QByteArray() << u"text/plain"_qs << false;
    QTest::newRow("empty, a program's name") << u"setup.exe"_qs << QByteArray() << QString() << false;
    QTest::newRow("proc, empty") << u"/proc/self/status"_qs << QByteArray() << u"application/x-zerosize"_qs << false;
    QTest::newRow("proc, with a size") << firstExisting({u"/proc/config.gz"_qs, u"/proc/kcore"_qs}) << QByteArray()
                                       << QString() << false;
    QTest::newRow("sysfs, with a size") << firstExisting(
            {u"/sys/kernel/uevent_seqnum"_qs, u"/sys/power/state"_qs, u"/sys/kernel/profiling"_qs})
                                        << QByteArray() << u"application/octet-stream"_qs << false;
}

void TestFileService::contentUnreadWhereReadingChangesTheSystem()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, content);
    QFETCH(QString, type);
    QFETCH(bool, read);
    if (path.isEmpty())
        QSKIP("no such file on this system");
    if (!path.startsWith(u'/'))
        path = make(path, content);

    ContentWatch watch(path);
    QVERIFY(watch.isWatching());
    FileService service;
    const FileObject f = service.getFile(path);
    const FileType found = service.type(f);
    if (!type.isEmpty())
        QCOMPARE(found.name, type);
    QVERIFY(!found.description.isEmpty());
    QCOMPARE(FileService::fileVersion(f), QString());
    QCOMPARE(FileService::fileVersion(path), QString());
    QCOMPARE(watch.events() > 0, read);
}

void TestFileService::ownReadsKeepLastAccessed()
{
    // "Last accessed" well before "last modified": an ordinary read would
    // move it even under relatime.
    struct timespec times[2] = {{1000000000, 0}, {1700000000, 0}};
    const QByteArray content = QByteArray("MZ") + QByteArray(8190, '\0');

    // Control: a plain read must move it here, or this mount hides the fault.
    const QByteArray control = QFile::encodeName(make(QStringLiteral("control"), content));
    QCOMPARE(::utimensat(AT_FDCWD, control.constData(), times, 0), 0);
    {
        QFile f(QFile::decodeName(control));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.read(16).isEmpty());
    }
    struct stat controlStat
    { };
    QCOMPARE(::stat(control.constData(), &controlStat), 0);
    if (controlStat.st_atim.tv_sec == 1000000000)
        QSKIP("this mount does not record access times");

    // Our own file, so O_NOATIME is allowed; no suffix, so the type is read from content.
    const QString path = make(QStringLiteral("unnamed"), content);
    const QByteArray native = QFile::encodeName(path);
    QCOMPARE(::utimensat(AT_FDCWD, native.constData(), times, 0), 0);
    FileService service;
    const FileObject f = service.getFile(path);
    QCOMPARE(f.accessed.seconds, qint64(1000000000));
    QVERIFY(!service.typeDescription(f).isEmpty());
    QCOMPARE(FileService::fileVersion(path), QString());

    struct stat after
    { };
    QCOMPARE(::stat(native.constData(), &after), 0);
    QCOMPARE(qint64(after.st_atim.tv_sec), qint64(1000000000));
}

QTEST_GUILESS_MAIN(TestFileService)
#include "tst_fileservice.moc"
