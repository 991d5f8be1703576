#include "TestTree.h"

#include "base/Failure.h"
#include "platform/FileService.h"
#include "platform/MimeCache.h"
#include "platform/MimeGlobs.h"
#include "platform/MimeMagic.h"

#include <QDirIterator>
#include <QFile>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qf;
using platform::MimeGlobs;

namespace {

const QByteArray Elf = QByteArray("\x7f"
                                  "ELF\x02\x01\x01",
                                  7)
                       + QByteArray(57, '\0');
const QByteArray Pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
const QByteArray Gzip = QByteArray("\x1f\x8b\x08\x00", 4) + QByteArray(16, '\0');
const QByteArray Text = "Some words on a line.\n";
// Five packets of an MPEG transport stream, each starting with its sync byte.
const QByteArray TransportStream = [] {
    QByteArray bytes(5 * 188, '\0');
    for (int packet = 0; packet < 5; ++packet)
        bytes[packet * 188] = '\x47';
    return bytes;
}();

// The type as the database gives it for the path, the reference for every row.
FileType databaseType(const QString &path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    return FileType{type.name(), type.comment()};
}

QString describe(const FileType &type)
{
    return type.name + QLatin1String(" (") + type.description + QLatin1Char(')');
}

// Counts the opens and reads of one file that the kernel reports.
class ReadWatch
{
public:
    explicit ReadWatch(const QString &path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            m_ok = ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS) >= 0;
    }
    ~ReadWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isWatching() const { return m_ok; }
    bool sawAny() const
    {
        alignas(struct inotify_event) char buffer[4096];
        return ::read(m_fd, buffer, sizeof buffer) > 0;
    }

private:
    int m_fd;
    bool m_ok = false;
};

} // namespace

class TestFileType : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sameAsTheDatabase_data();
    void sameAsTheDatabase();
    void sameAsTheDatabaseInEveryOrder();
    void weighedNamesFollowEachFilesContent();
    void magicBytesGiveTheDatabasesAnswer();
    void damagedMagicCacheIsRefused();
    void contentReadOnlyWhereTheNameLeavesItOpen_data();
    void contentReadOnlyWhereTheNameLeavesItOpen();
    void specialFilesAsTheDatabaseNamesThem();
    void contentThatCannotBeReadIsAFailure_data();
    void contentThatCannotBeReadIsAFailure();

    void extensionKey_data();
    void extensionKey();
    void everyDatabasePatternBeyondTheExtensionIsSeen();
    void patternsComeFromTheCacheTheDatabaseReads();
    void systemCacheIsSound();
    void damagedCachesAreFound_data();
    void damagedCachesAreFound();
    void contentTestFindsItsValueOnlyInItsRange_data();
    void contentTestFindsItsValueOnlyInItsRange();
    void firstMatchingRuleWhereverItsTestsLook_data();
    void firstMatchingRuleWhereverItsTestsLook();
    void rulesBeyondTheIndexStillMatch();

private:
    void addRows();
    TestTree *m_tree = nullptr;
};

void TestFileType::init()
{
    m_tree = new TestTree;
    QVERIFY(m_tree->isValid());
}

void TestFileType::cleanup()
{
    delete m_tree;
    m_tree = nullptr;
}

void TestFileType::addRows()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("linkTo"); // when set, the name is a link to this file, which holds the content
    QTest::addColumn<bool>("wholeName"); // a pattern of the whole name beats the extension's

    // Patterns of a whole name, a beginning or a longer suffix, where the
    // extension alone gives another type.
    QTest::newRow("CMakeLists.txt") << u"CMakeLists.txt"_qs << QByteArray("project(x)\n") << QString() << true;
    QTest::newRow("meson.build") << u"meson.build"_qs << QByteArray("project('x')\n") << QString() << true;
    QTest::newRow("Makefile.am") << u"Makefile.am"_qs << QByteArray("SUBDIRS = src\n") << QString() << true;
    QTest::newRow("Makefile.in") << u"Makefile.in"_qs << QByteArray("all:\n") << QString() << true;
    QTest::newRow("README.Debian") << u"README.Debian"_qs << Text << QString() << true;
    QTest::newRow("README.mkdosfs") << u"README.mkdosfs"_qs << Text << QString() << true;
    QTest::newRow("README.Debian, PDF inside") << u"README.Debian"_qs << Pdf << QString() << true;
    QTest::newRow("a.tar.gz") << u"a.tar.gz"_qs << Gzip << QString() << true;
    QTest::newRow("libfoo.so.1, ELF inside") << u"libfoo.so.1"_qs << Elf << QString() << true;
    QTest::newRow("backup~") << u"notes.txt~"_qs << Text << QString() << false;

    // The extension decides, whatever the content says.
    QTest::newRow("report.txt, ELF inside") << u"report.txt"_qs << Elf << QString() << false;
    QTest::newRow("a.gz") << u"a.gz"_qs << Gzip << QString() << false;
    QTest::newRow("man page, compressed") << u"ls.1.gz"_qs << Gzip << QString() << false;
    QTest::newRow("hidden, with an extension") << u".hidden.txt"_qs << Text << QString() << false;
    QTest::newRow("unknown extension, PDF inside") << u"data.xyz123"_qs << Pdf << QString() << false;

    // Case: "*.C" is C++ and "*.c" is C; most patterns ignore case.
    QTest::newRow("upper-case C") << u"main.C"_qs << QByteArray("int main() {}\n") << QString() << false;
    QTest::newRow("lower-case c") << u"main.c"_qs << QByteArray("int main() {}\n") << QString() << false;
    QTest::newRow("upper-case TXT") << u"NOTES.TXT"_qs << Text << QString() << false;
    QTest::newRow("upper-case whole name") << u"MAKEFILE"_qs << QByteArray("all:\n") << QString() << false;
    QTest::newRow("accents, upper-case PDF") << u"Résumé.PDF"_qs << Pdf << QString() << false;

    // Names that several patterns match: the content decides among them.
    QTest::newRow("ts, translations") << u"strings.ts"_qs
                                      << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n")
                                      << QString() << false;
    QTest::newRow("ts, video") << u"video.ts"_qs << TransportStream << QString() << false;
    QTest::newRow("ts, empty") << u"empty.ts"_qs << QByteArray() << QString() << false;
    QTest::newRow("README.1, a man page") << u"README.1"_qs << QByteArray(".TH README 1\n") << QString() << false;

    // Names that say nothing: the content decides.
    QTest::newRow("no extension, PDF") << u"paper"_qs << Pdf << QString() << false;
    QTest::newRow("no extension, script") << u"run"_qs << QByteArray("#!/bin/sh\necho hi\n") << QString() << false;
    QTest::newRow("no extension, text") << u"notes"_qs << Text << QString() << false;
    QTest::newRow("no extension, binary") << u"blob"_qs << QByteArray("\x01\x02\x03\x04\x05", 5) << QString() << false;
    QTest::newRow("no extension, empty") << u"nothing"_qs << QByteArray() << QString() << false;
    QTest::newRow("hidden, no extension") << u".profile"_qs << Text << QString() << false;
    QTest::newRow("ends in a dot") << u"name."_qs << Pdf << QString() << false;

    // A link is named by its own name and read through to its target.
    QTest::newRow("link without extension to a PDF") << u"latest"_qs << Pdf << u"paper-2024.pdf"_qs << false;
    QTest::newRow("link.txt to a PDF") << u"link.txt"_qs << Pdf << u"target.pdf"_qs << false;
}

void TestFileType::sameAsTheDatabase_data()
{
    addRows();
}

void TestFileType::sameAsTheDatabase()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, linkTo);
    QFETCH(bool, wholeName);
    if (linkTo.isEmpty()) {
        QVERIFY(m_tree->file(name.toUtf8(), content));
    } else {
        QVERIFY(m_tree->file(linkTo.toUtf8(), content));
        QVERIFY(m_tree->symlink(linkTo.toUtf8(), name.toUtf8()));
    }
    const QString path = m_tree->at(name);
    if (wholeName) {
        // The row is only worth its name where the database has such a pattern.
        const QMimeDatabase db;
        const QString extension = FileService::extensionName(path);
        if (db.mimeTypeForFile(name, QMimeDatabase::MatchExtension)
            == db.mimeTypeForFile(u"x."_qs + extension, QMimeDatabase::MatchExtension))
            QSKIP("this MIME database types the name as its extension");
    }

    FileService service;
    const FileType found = service.type(service.getFile(path));
    const FileType expected = databaseType(path);
    QVERIFY2(found.name == expected.name && found.description == expected.description,
             qPrintable(describe(found) + u" instead of "_qs + describe(expected)));
}

namespace {

// Heads of files as the type look-up reads them: real files of the system
// (programs, libraries, shared data of every kind) and made-up ones.
QList<QByteArray> sampleHeads()
{
    QList<QByteArray> heads;
    for (const char *root : {"/usr/bin", "/usr/lib/x86_64-linux-gnu", "/usr/share", "/etc"}) {
        QDirIterator it(QString::fromLatin1(root), QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
        int taken = 0;
        int seen = 0;
        while (it.hasNext() && taken < 700) {
            const QString path = it.next();
            if (++seen % 7 != 0) // spread over the tree
                continue;
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                heads.append(file.read(16384));
                ++taken;
            }
        }
    }
    QRandomGenerator random(20261213);
    for (int i = 0; i < 300; ++i) {
        QByteArray bytes(1 + int(random.bounded(2000)), Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        if (i % 3 == 0)
            bytes.prepend("MZ");
        heads.append(bytes);
    }
    for (int b = 0; b < 256; ++b)
        heads.append(QByteArray(1, char(b)));
    heads << QByteArray("\xFE\xFFtext") << QByteArray("\xFF\xFE") << QByteArray("plain words\n") << Elf << Pdf << Gzip
          << TransportStream << TransportStream.left(400) << Text;
    return heads;
}

} // namespace

void TestFileType::magicBytesGiveTheDatabasesAnswer()
{
    // The look-up hands the database only the bytes it needs: for every head
    // and every kind of name that leaves the type to the content, the answer
    // must be the database's answer for the whole head.
    const platform::MimeMagic &magic = platform::MimeMagic::system();
    if (!magic.isUsable())
        QSKIP("this system's MIME database is not one folder with a cache");
    const QMimeDatabase db;
    const QList<QByteArray> heads = sampleHeads();
    QVERIFY(heads.size() > 1000);
    int matched = 0;
    for (const QByteArray &head : heads) {
        const QByteArray given = magic.bytesFor(head);
        QVERIFY(given.size() <= head.size() || head.size() <= 1);
        if (magic.firstMatch(head) >= 0)
            ++matched;
        // Without a name, the matcher answers on its own.
        const QString unnamed = magic.typeOfUnnamed(head);
        if (!unnamed.isEmpty())
            QCOMPARE(unnamed, db.mimeTypeForFileNameAndData(QString(), head).name());
        for (const QString &name : {QString(), u"noextension"_qs, u"library.dll"_qs, u"name.C"_qs}) {
            const QString whole = db.mimeTypeForFileNameAndData(name, head).name();
            const QString fromGiven = db.mimeTypeForFileNameAndData(name, given).name();
            QVERIFY2(whole == fromGiven, qPrintable(u"%1 for %2 bytes %3 named '%4', %5 from the bytes given"_qs.arg(
                                                 whole, QString::number(head.size()),
                                                 QString::fromLatin1(head.left(16).toHex()), name, fromGiven)));
        }
    }
    QVERIFY(matched > 100);
}

void TestFileType::damagedMagicCacheIsRefused()
{
    QFile file(u"/usr/share/mime/mime.cache"_qs);
    if (!file.open(QIODevice::ReadOnly))
        QSKIP("no MIME cache on this system");
    const QByteArray cache = file.readAll();
    QVERIFY(platform::MimeMagic::fromCache(cache).isUsable());
    // Cut anywhere, or with offsets pointing out of it: refused or still
    // sound, never read out of bounds (the sanitizer build checks that).
    for (const qsizetype length : {qsizetype(0), qsizetype(3), qsizetype(28), cache.size() / 2, cache.size() - 1}) {
        const platform::MimeMagic cut = platform::MimeMagic::fromCache(cache.left(length));
        QVERIFY(!cut.isUsable() || cut.firstMatch(Pdf) >= -1);
    }
    QByteArray wild = cache;
    for (int i = 24; i < 28; ++i)
        wild[i] = '\xff';
    QVERIFY(!platform::MimeMagic::fromCache(wild).isUsable());
    QCOMPARE(platform::MimeMagic::fromCache(wild).bytesFor(Pdf), Pdf);
    QCOMPARE(platform::MimeMagic::fromCache(wild).typeOfUnnamed(Pdf), QString());
}

void TestFileType::sameAsTheDatabaseInEveryOrder()
{
    // Every name of the table and a twin with its extension, typed by one
    // service in three orders: what was learnt of one name never changes the
    // answer for another.
    QStringList paths;
    QList<std::pair<QString, QByteArray>> files = {
            {u"CMakeLists.txt"_qs, "project(x)\n"},
            {u"other.txt"_qs, Text},
            {u"meson.build"_qs, "project('x')\n"},
            {u"ship.build"_qs, Text},
            {u"Makefile.am"_qs, "SUBDIRS = src\n"},
            {u"x.am"_qs, Text},
            {u"Makefile.in"_qs, "all:\n"},
            {u"config.in"_qs, Text},
            {u"README.Debian"_qs, Text},
            {u"notes.Debian"_qs, Text},
            {u"README.mkdosfs"_qs, Text},
            {u"notes.mkdosfs"_qs, Text},
            {u"a.tar.gz"_qs, Gzip},
            {u"b.gz"_qs, Gzip},
            {u"libfoo.so.1"_qs, Elf},
            {u"chapter.1"_qs, ".TH X 1\n"},
            {u"main.C"_qs, "int x;\n"},
            {u"main.c"_qs, "int x;\n"},
            {u"strings.ts"_qs, "<?xml version=\"1.0\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n"},
            {u"video.ts"_qs, TransportStream},
            {u"Makefile"_qs, "all:\n"},
            {u"makefile.txt"_qs, Text},
            {u"paper"_qs, Pdf},
            {u"notes"_qs, Text},
            {u"nothing"_qs, QByteArray()},
            {u"data.xyz123"_qs, Pdf},
            {u"more.xyz123"_qs, Text},
            // A whole name and an extension that are the same word.
            {u"README"_qs, Text},
            {u"x.README"_qs, Pdf},
    };
    // Names learnt, then many new ones (the service's tables grow), then
    // the first again.
    QList<std::pair<QString, QByteArray>> growing = {{u"first.txt"_qs, Text}, {u"second.txt"_qs, Text}};
    for (int i = 0; i < 200; ++i)
        growing.append({u"n%1.q%1"_qs.arg(i), Text});
    growing.append({u"third.txt"_qs, Text});
    files.append(growing);
    for (const auto &[name, content] : files) {
        QVERIFY(m_tree->file(name.toUtf8(), content));
        paths.append(m_tree->at(name));
    }
    QStringList reversed(paths.crbegin(), paths.crend());
    QStringList twice = paths + paths;
    for (const QStringList &order : {paths, reversed, twice}) {
        FileService service;
        for (const QString &path : order) {
            const FileType found = service.type(service.getFile(path));
            const FileType expected = databaseType(path);
            QVERIFY2(found.name == expected.name && found.description == expected.description,
                     qPrintable(path + u": "_qs + describe(found) + u" instead of "_qs + describe(expected)));
        }
    }
}

void TestFileType::weighedNamesFollowEachFilesContent()
{
    // Names that several patterns match are weighed by content, and what the
    // database answered is kept per name and per what decided the bytes it
    // saw. Files sharing such an extension, with every kind of content, typed
    // by one service in turn and again: each answer is the database's for
    // that file.
    const QList<QByteArray> contents = {
            "<?xml version=\"1.0\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n",
            TransportStream,
            Text,
            QByteArray("\x01\x02\x03\x04\x05", 5),
            QByteArray(),
            Pdf,
            Elf,
            Gzip,
            "{\"a\": 1}\n",
    };
    QStringList paths;
    for (const char *extension : {"ts", "json", "pot", "mo", "html"}) {
        for (qsizetype i = 0; i < contents.size(); ++i) {
            const QByteArray name = "file" + QByteArray::number(i) + '.' + extension;
            QVERIFY(m_tree->file(name, contents.at(i)));
            paths.append(m_tree->at(QString::fromLatin1(name)));
        }
    }
    QStringList order = paths + QStringList(paths.crbegin(), paths.crend()) + paths;
    FileService service;
    for (const QString &path : std::as_const(order)) {
        const FileType found = service.type(service.getFile(path));
        const FileType expected = databaseType(path);
        QVERIFY2(found.name == expected.name,
                 qPrintable(path + u": "_qs + describe(found) + u" instead of "_qs + describe(expected)));
    }
}

void TestFileType::contentReadOnlyWhereTheNameLeavesItOpen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("read");
    QTest::newRow("whole name") << u"CMakeLists.txt"_qs << false;
    QTest::newRow("beginning") << u"README.Debian"_qs << false;
    QTest::newRow("extension") << u"report.txt"_qs << false;
    QTest::newRow("several patterns") << u"strings.ts"_qs << true;
    QTest::newRow("no pattern") << u"notes"_qs << true;
    QTest::newRow("unknown extension") << u"data.xyz123"_qs << true;
}

void TestFileType::contentReadOnlyWhereTheNameLeavesItOpen()
{
    QFETCH(QString, name);
    QFETCH(bool, read);
    QVERIFY(m_tree->file(name.toUtf8(), Text));
    const QString path = m_tree->at(name);
    // Asked twice of one service: neither the first look-up nor the kept answer reads more than it must.
    FileService service;
    const FileObject file = service.getFile(path);
    for (int pass = 0; pass < 2; ++pass) {
        ReadWatch watch(path);
        QVERIFY(watch.isWatching());
        QCOMPARE(service.type(file).name, databaseType(path).name);
        QVERIFY2(watch.sawAny() == read, read ? "the content was not read" : "the content was read");
    }
}

void TestFileType::specialFilesAsTheDatabaseNamesThem()
{
    // A FIFO, a socket and a device are typed as such whatever their names
    // say, and never opened.
    QVERIFY(m_tree->fifo("queue.txt"));
    const QByteArray socketPath = m_tree->nativeAt("socket.pdf");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(sock >= 0);
    struct sockaddr_un address
    { };
    address.sun_family = AF_UNIX;
    QVERIFY(size_t(socketPath.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    const int bound = ::bind(sock, reinterpret_cast<const struct sockaddr *>(&address), sizeof address);
    ::close(sock);
    QCOMPARE(bound, 0);
    QVERIFY(m_tree->symlink("queue.txt", "queue-link"));

    for (const QString &path :
         {m_tree->at(u"queue.txt"_qs), m_tree->at(u"socket.pdf"_qs), m_tree->at(u"queue-link"_qs), u"/dev/null"_qs}) {
        FileService service;
        const FileType found = service.type(service.getFile(path));
        const FileType expected = databaseType(path);
        QVERIFY2(found.name == expected.name && found.description == expected.description,
                 qPrintable(path + u": "_qs + describe(found) + u" instead of "_qs + describe(expected)));
        QVERIFY2(found.name.startsWith(u"inode/"), qPrintable(found.name));
    }
}

void TestFileType::contentThatCannotBeReadIsAFailure_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // After the look-up: "shrink" cuts the file to 3 bytes, "empty" to none,
    // "descriptors" leaves the process none to open it with.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("version");    // asks the version instead of the type
    QTest::addColumn<QString>("failure"); // empty: the answer needs no read, and is the database's

    const QByteArray image = "MZ" + QByteArray(300, '\x01');
    QTest::newRow("text, shrunk") << u"notes"_qs << Text << u"shrink"_qs << false << u"Input past end of file"_qs;
    QTest::newRow("PDF, emptied") << u"paper"_qs << Pdf << u"empty"_qs << false << u"Input past end of file"_qs;
    QTest::newRow("name decides, shrunk") << u"report.txt"_qs << Text << u"shrink"_qs << false << QString();
    QTest::newRow("text, no descriptors")
            << u"notes"_qs << Text << u"descriptors"_qs << false << u"Too many open files"_qs;
    QTest::newRow("name decides, no descriptors")
            << u"report.txt"_qs << Text << u"descriptors"_qs << false << QString();
    QTest::newRow("version, shrunk") << u"app.exe"_qs << image << u"shrink"_qs << true << u"Input past end of file"_qs;
    QTest::newRow("version, no descriptors")
            << u"app.exe"_qs << image << u"descriptors"_qs << true << u"Too many open files"_qs;
}

void TestFileType::contentThatCannotBeReadIsAFailure()
{
    // Content that cannot be read, or that ends short of the size the
    // look-up saw, makes no answer from part of it (or none of it): the
    // type or version fails with the reason.
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, fault);
    QFETCH(bool, version);
    QFETCH(QString, failure);
    QVERIFY(m_tree->file(name.toUtf8(), content));
    QVERIFY(m_tree->file("warm-up", Pdf));
    const QString path = m_tree->at(name);
    const QString expected = failure.isEmpty() ? u"answer "_qs + databaseType(path).name : u"failure "_qs + failure;
    QByteArray result;
    // In a child, which may run out of descriptors without harm.
    QVERIFY(runInChild(
            [&] {
                FileService service;
                // The database and the mount table are loaded while there are descriptors.
                service.type(service.getFile(m_tree->at(u"warm-up"_qs)));
                const FileObject file = service.getFile(path);
                if (fault == u"descriptors") {
                    // A failure made while descriptors remain: the sanitizers'
                    // check of its type, which needs descriptors of its own,
                    // then knows it.
                    (void)Failure::fromErrno(EMFILE).code();
                    struct rlimit limit
                    { };
                    ::getrlimit(RLIMIT_NOFILE, &limit);
                    limit.rlim_cur = 256;
                    ::setrlimit(RLIMIT_NOFILE, &limit);
                    while (::fcntl(0, F_DUPFD_CLOEXEC, 0) >= 0) { }
                } else {
                    ::truncate(QFile::encodeName(path).constData(), fault == u"shrink" ? 3 : 0);
                }
                try {
                    return pack(u"answer "_qs + (version ? FileService::fileVersion(file) : service.type(file).name));
                } catch (const Failure &f) {
                    return pack(u"failure "_qs + f.description());
                }
            },
            &result, false));
    QCOMPARE(unpack<QString>(result), expected);
}

void TestFileType::extensionKey_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key"); // empty: the whole name decides

    QTest::newRow("extension") << u"notes.txt"_qs << u"txt"_qs;
    QTest::newRow("several dots") << u"shot.2024.01.png"_qs << u"png"_qs;
    QTest::newRow("hidden, with an extension") << u".hidden.txt"_qs << u"txt"_qs;
    QTest::newRow("case kept") << u"main.C"_qs << u"C"_qs;
    QTest::newRow("accents") << u"Résumé.pdf"_qs << u"pdf"_qs;
    QTest::newRow("literal") << u"CMakeLists.txt"_qs << QString();
    QTest::newRow("literal, other case") << u"cmakelists.TXT"_qs << QString();
    QTest::newRow("literal, longer name") << u"CMakeLists.txt.in"_qs << u"in"_qs;
    QTest::newRow("literal, case-sensitive") << u"SConstruct.x"_qs << u"x"_qs;
    QTest::newRow("beginning") << u"README.Debian"_qs << QString();
    QTest::newRow("beginning, lower case") << u"readme.txt"_qs << QString();
    QTest::newRow("beginning with a dot") << u"Makefile.am"_qs << QString();
    QTest::newRow("beginning, case-sensitive") << u"SConscript.py"_qs << QString();
    QTest::newRow("longer suffix") << u"a.tar.gz"_qs << QString();
    QTest::newRow("longer suffix, upper case") << u"A.TAR.GZ"_qs << QString();
    QTest::newRow("its last part") << u"a.gz"_qs << u"gz"_qs;
    QTest::newRow("suffix without a dot") << u"notes.txt~"_qs << QString();
    QTest::newRow("class") << u"ls.1"_qs << QString();
    QTest::newRow("class, then an extension") << u"ls.1.gz"_qs << u"gz"_qs;
    QTest::newRow("classes of digits") << u"001.vdr"_qs << QString();
    QTest::newRow("classes of other digits") << u"\u0661\u0662\u0663.vdr"_qs << QString();
    QTest::newRow("wildcard inside") << u"libfoo.so.1.2"_qs << QString();
    QTest::newRow("wildcard inside, not reached") << u"libfoo.so"_qs << u"so"_qs;
    QTest::newRow("no dot") << u"Makefile"_qs << QString();
    QTest::newRow("only a leading dot") << u".gz"_qs << QString();
    QTest::newRow("ends in a dot") << u"name."_qs << QString();
    QTest::newRow("surrogate pair") << u"\U0001F600.txt"_qs << QString();
}

void TestFileType::extensionKey()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    const QByteArray globs2 = "# a database of a few patterns\n"
                              "50:text/x-cmake:cmakelists.txt\n"
                              "50:text/x-makefile:makefile\n"
                              "50:text/x-makefile:makefile.*\n"
                              "10:text/x-readme:readme*\n"
                              "50:text/x-scons:SConstruct:cs\n"
                              "50:text/x-scons:SConscript.*:cs\n"
                              "50:application/x-compressed-tar:*.tar.gz\n"
                              "50:application/gzip:*.gz\n"
                              "50:text/plain:*.txt\n"
                              "50:text/x-c++src:*.C:cs\n"
                              "50:text/x-csrc:*.c\n"
                              "50:application/x-trash:*~\n"
                              "50:application/x-troff-man:*.[1-9]\n"
                              "50:video/mpeg:[0-9][0-9][0-9].vdr\n"
                              "50:application/x-sharedlib:*.so.[0-9]*\n"
                              "50:application/x-sharedlib:*.so\n"
                              "50:application/pdf:*.pdf\n";
    const MimeGlobs globs = MimeGlobs::fromGlobs2({globs2});
    QVERIFY(globs.isUsable());
    QCOMPARE(globs.extensionKey(name), key);
}

void TestFileType::everyDatabasePatternBeyondTheExtensionIsSeen()
{
    // For each pattern of this system's database that can match more than an
    // extension, a name that it matches (each '*' and '?' made "x", each
    // class its first member) is seen as possibly matched, in its own case
    // and in upper case.
    const QStringList files = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, u"mime/globs2"_qs);
    if (files.isEmpty())
        QSKIP("no globs2 in this system's MIME folders");
    const MimeGlobs globs = MimeGlobs::fromSystem();
    QVERIFY(globs.isUsable());
    int checked = 0;
    for (const QString &file : files) {
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        for (const QByteArray &line : in.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(':');
            if (line.startsWith('#') || fields.size() < 3 || fields.at(2) == "__NOGLOBS__")
                continue;
            const QString glob = QString::fromUtf8(fields.at(2));
            QString name;
            for (qsizetype i = 0; i < glob.size(); ++i) {
                if (glob.at(i) == u'[') {
                    const qsizetype close = glob.indexOf(u']', i + 2);
                    QVERIFY2(close > i, qPrintable(glob));
                    name += glob.at(i + 1);
                    i = close;
                } else {
                    name += (glob.at(i) == u'*' || glob.at(i) == u'?') ? u'x' : glob.at(i);
                }
            }
            const qsizetype dot = name.lastIndexOf(u'.');
            const bool onlyExtension = glob.startsWith(u"*.") && glob.count(u'.') == 1 && !glob.contains(u'[')
                                       && glob.count(u'*') == 1 && !glob.contains(u'?');
            if (onlyExtension) {
                // Matched by its extension alone: kept per extension.
                QCOMPARE(globs.extensionKey(name), name.mid(dot + 1));
                continue;
            }
            // Most patterns ignore case ("cs" marks those that do not).
            const bool caseSensitive = fields.size() > 3 && fields.at(3).split(',').contains("cs");
            QStringList forms{name};
            if (!caseSensitive)
                forms.append(name.toUpper());
            for (const QString &form : forms) {
                QVERIFY2(globs.mayMatchBeyondExtension(form), qPrintable(glob + u" -> "_qs + form));
                QVERIFY2(globs.extensionKey(form).isEmpty(), qPrintable(glob + u" -> "_qs + form));
            }
            ++checked;
        }
    }
    QVERIFY(checked > 0);
}

namespace {
const QString SystemCache = QStringLiteral("/usr/share/mime/mime.cache");

QByteArray systemCache()
{
    QFile file(SystemCache);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

uint32_t bigEndianWord(const QByteArray &bytes, qsizetype at)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData()) + at;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void setBigEndianWord(QByteArray &bytes, qsizetype at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}

// Sets an environment variable for the life of the object.
class EnvironmentChange
{
public:
    EnvironmentChange(const char *name, const QByteArray &value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentChange()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_old;
};
} // namespace

void TestFileType::patternsComeFromTheCacheTheDatabaseReads()
{
    // A globs2 beside the cache that says otherwise (here: nothing at all)
    // must not change an answer: "CMakeLists.txt" is a whole-name pattern of
    // the cache, so its type is never kept for every ".txt" file.
    if (systemCache().isEmpty())
        QSKIP("no MIME cache on this system");
    QVERIFY(m_tree->folder("data") && m_tree->folder("data/mime"));
    const QString mime = m_tree->path() + u"/data/mime"_qs;
    for (const QString &entry : QDir(u"/usr/share/mime"_qs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry != u"globs2")
            QVERIFY(QFile::link(u"/usr/share/mime/"_qs + entry, mime + u'/' + entry));
    }
    QVERIFY(m_tree->file("data/mime/globs2", ""));
    QVERIFY(m_tree->folder("home"));
    const EnvironmentChange dataDirs("XDG_DATA_DIRS", QFile::encodeName(m_tree->path() + u"/data"_qs));
    const EnvironmentChange dataHome("XDG_DATA_HOME", QFile::encodeName(m_tree->path() + u"/home"_qs));

    const MimeGlobs globs = MimeGlobs::fromSystem();
    QVERIFY(globs.isUsable());
    QVERIFY(globs.extensionKey(u"CMakeLists.txt"_qs).isEmpty());
    QCOMPARE(globs.extensionKey(u"notes.txt"_qs), u"txt"_qs);

    QVERIFY(m_tree->folder("files"));
    QStringList names{u"CMakeLists.txt"_qs};
    for (int i = 0; i < 6; ++i)
        names.append(u"plain%1.txt"_qs.arg(i));
    FileService service;
    for (const QString &name : std::as_const(names)) {
        const QByteArray relative = "files/" + name.toUtf8();
        QVERIFY(m_tree->file(relative, "project(x)\n"));
        const QString path = m_tree->path() + u'/' + QString::fromUtf8(relative);
        QCOMPARE(service.type(service.getFile(path)).name,
                 name == u"CMakeLists.txt" ? u"text/x-cmake"_qs : u"text/plain"_qs);
    }
}

void TestFileType::systemCacheIsSound()
{
    const QByteArray cache = systemCache();
    if (cache.isEmpty())
        QSKIP("no MIME cache on this system");
    QCOMPARE(platform::MimeCache::fault(cache), QString());
    const std::optional<QStringList> patterns = platform::MimeCache::patterns(cache);
    QVERIFY(patterns.has_value());
    for (const char *pattern : {"CMakeLists.txt", "*.txt", "*.tar.gz", "README*", "*~"})
        QVERIFY2(patterns->contains(QLatin1String(pattern), Qt::CaseInsensitive), pattern);
}

void TestFileType::damagedCachesAreFound_data()
{
    // What the database would follow out of the file, or round in a loop.
    QTest::addColumn<QByteArray>("cache");
    const QByteArray cache = systemCache();
    if (cache.isEmpty())
        return;
    for (const qsizetype length : {qsizetype(0), qsizetype(3), qsizetype(39), qsizetype(1000), cache.size() / 2})
        QTest::addRow("cut to %lld bytes", qlonglong(length)) << cache.left(length);
    const char *const lists[] = {"alias", "parent",    "literal", "suffix tree",  "glob",
                                 "magic", "namespace", "icons",   "generic icons"};
    for (int field = 0; field < 9; ++field) {
        const qsizetype at = 4 + 4 * field;
        QByteArray wild = cache;
        setBigEndianWord(wild, at, uint32_t(cache.size()) - 2);
        QTest::addRow("%s list at the end", lists[field]) << wild;
        // The list's count made far too large.
        wild = cache;
        setBigEndianWord(wild, bigEndianWord(cache, at), 0x00ffffff);
        QTest::addRow("%s count too large", lists[field]) << wild;
    }
    QByteArray version = cache;
    version[1] = 2;
    QTest::newRow("major version 2") << version;
    // The first content rule's first test made its own child: a loop.
    QByteArray loop = cache;
    const uint32_t magic = bigEndianWord(cache, 24);
    const uint32_t firstMatch = bigEndianWord(cache, magic + 8);
    const uint32_t firstTest = bigEndianWord(cache, firstMatch + 12);
    setBigEndianWord(loop, firstTest + 24, 1);
    setBigEndianWord(loop, firstTest + 28, firstTest);
    QTest::newRow("content test that contains itself") << loop;
    QByteArray negative = cache;
    setBigEndianWord(negative, firstTest, 0x80000000u);
    QTest::newRow("content test before the data") << negative;
}

void TestFileType::damagedCachesAreFound()
{
    QFETCH(QByteArray, cache);
    const QString fault = platform::MimeCache::fault(cache);
    QVERIFY(!fault.isEmpty());
    // Our own content rules refuse it too, or stay within it (the sanitizer
    // build checks that).
    const platform::MimeMagic magic = platform::MimeMagic::fromCache(cache);
    QVERIFY(!magic.isUsable() || magic.firstMatch(Pdf) >= -1);
}

namespace {

// One test of a content rule: `value` (under `mask`, when given) at some
// start in [start, start + length).
struct ContentTest
{
    uint32_t start;
    uint32_t length;
    QByteArray value;
    QByteArray mask = {};
};

// A cache of content rules of the given tests, in order, each of priority 50
// and of type "application/x-testN", N counting from 0.
QByteArray rulesCache(const QList<QList<ContentTest>> &rules)
{
    QByteArray cache(4 + 9 * 4, '\0');
    cache[1] = 1; // version 1.2
    cache[3] = 2;
    const auto append = [&cache](uint32_t word) {
        cache.append(4, '\0');
        setBigEndianWord(cache, cache.size() - 4, word);
    };
    const auto place = [&cache](const QByteArray &bytes) {
        const auto at = uint32_t(cache.size());
        cache.append(bytes);
        while (cache.size() % 4 != 0)
            cache.append('\0');
        return at;
    };
    QList<uint32_t> types;
    QList<std::pair<uint32_t, uint32_t>> values; // each test's value and mask
    uint32_t furthest = 0;
    for (qsizetype r = 0; r < rules.size(); ++r) {
        types.append(place("application/x-test" + QByteArray::number(r) + '\0'));
        for (const ContentTest &t : rules[r]) {
            const uint32_t value = place(t.value);
            values.append({value, t.mask.isEmpty() ? 0 : place(t.mask)});
            furthest = std::max(furthest, t.start + t.length + uint32_t(t.value.size()));
        }
    }
    const auto list = uint32_t(cache.size());
    setBigEndianWord(cache, 24, list);
    append(uint32_t(rules.size()));
    append(furthest);
    append(list + 12); // the first rule
    uint32_t test = list + 12 + 16 * uint32_t(rules.size());
    for (qsizetype r = 0; r < rules.size(); ++r) {
        append(50); // priority
        append(types[r]);
        append(uint32_t(rules[r].size()));
        append(test);
        test += 32 * uint32_t(rules[r].size());
    }
    qsizetype k = 0;
    for (const QList<ContentTest> &tests : rules) {
        for (const ContentTest &t : tests) {
            append(t.start);
            append(t.length);
            append(1); // word size
            append(uint32_t(t.value.size()));
            append(values[k].first);
            append(values[k].second);
            append(0); // no children
            append(0);
            ++k;
        }
    }
    return cache;
}

QByteArray oneTestCache(uint32_t start, uint32_t length, const QByteArray &value)
{
    return rulesCache({{{start, length, value}}});
}

} // namespace

void TestFileType::contentTestFindsItsValueOnlyInItsRange_data()
{
    QTest::addColumn<uint32_t>("start");
    QTest::addColumn<uint32_t>("length");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("matched");
    // The value "AB" starting anywhere from 2 to 9.
    const QByteArray pad(12, '.');
    auto at = [&pad](int offset, int size) { return (pad.left(offset) + "AB" + pad).left(size); };
    QTest::newRow("at the first start") << 2u << 8u << at(2, 12) << true;
    QTest::newRow("at the last start") << 2u << 8u << at(9, 11) << true;
    QTest::newRow("after the last start") << 2u << 8u << at(10, 12) << false;
    QTest::newRow("before the first start") << 2u << 8u << at(1, 12) << false;
    QTest::newRow("cut by the data's end") << 2u << 8u << at(9, 10) << false;
    QTest::newRow("first byte before the range, value in it") << 2u << 8u << QByteArray("A...AB.....") << true;
    QTest::newRow("first byte in the range, value after it") << 2u << 8u << QByteArray("..A.......AB") << false;
    QTest::newRow("first byte only") << 2u << 8u << QByteArray("..A.A.A.A.A.") << false;
    // Beyond the first bytes, which are looked at in one pass.
    QTest::newRow("range reaching past 256 bytes")
            << 250u << 20u << (QByteArray(268, '.') + "AB" + QByteArray(4, '.')) << true;
    QTest::newRow("range past 256 bytes, value after it")
            << 250u << 20u << (QByteArray(270, '.') + "AB" + QByteArray(4, '.')) << false;
    // A range from the start reaching past those bytes.
    const QByteArray dots(400, '.');
    QTest::newRow("long range, value just inside the first bytes")
            << 0u << 400u << (dots.left(255) + "AB" + dots.left(100)) << true;
    QTest::newRow("long range, value where the first bytes end") << 0u << 400u << (dots.left(257) + "AB") << true;
    QTest::newRow("long range, value across where the first bytes end")
            << 0u << 400u << (dots.left(256) + "AB" + dots.left(10)) << true;
    QTest::newRow("long range, first byte early, value late")
            << 0u << 400u << ("A" + dots.left(299) + "AB" + dots.left(10)) << true;
    QTest::newRow("long range, first byte early only") << 0u << 400u << ("..A" + dots) << false;
    QTest::newRow("long range, value past it") << 0u << 300u << (dots.left(300) + "AB") << false;
}

void TestFileType::contentTestFindsItsValueOnlyInItsRange()
{
    QFETCH(uint32_t, start);
    QFETCH(uint32_t, length);
    QFETCH(QByteArray, data);
    QFETCH(bool, matched);
    const platform::MimeMagic magic = platform::MimeMagic::fromCache(oneTestCache(start, length, "AB"));
    QVERIFY(magic.isUsable());
    QCOMPARE(magic.firstMatch(data) == 0, matched);
    QCOMPARE(magic.typeOfUnnamed(data), matched ? u"application/x-test0"_qs : u"text/plain"_qs);
}

void TestFileType::firstMatchingRuleWhereverItsTestsLook_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("rule");
    const QByteArray far = QByteArray(1000, '.') + "Z";
    QTest::newRow("one offset past the start") << QByteArray("....XY..") << 0;
    QTest::newRow("masked first byte, low end") << QByteArray("`abc") << 1;
    QTest::newRow("masked first byte, high end") << QByteArray("oabc") << 1;
    QTest::newRow("masked first byte, outside") << QByteArray("pabc") << -1;
    QTest::newRow("first of two tests") << QByteArray("Q...") << 2;
    QTest::newRow("second of two tests") << QByteArray("..RS") << 2;
    QTest::newRow("range rule before a rule at the start") << QByteArray("ABcd") << 3;
    QTest::newRow("earlier rule at another offset") << QByteArray("AB..XY") << 0;
    QTest::newRow("offset past the data") << QByteArray("XY") << -1;
    QTest::newRow("far offset") << far << 5;
    QTest::newRow("far offset, one byte short") << far.left(1000) << -1;
    QTest::newRow("nothing") << QByteArray() << -1;
}

void TestFileType::firstMatchingRuleWhereverItsTestsLook()
{
    // Rules found by the bytes at the offsets their tests look at, by the
    // first bytes a mask allows, by any of several tests, or searched for
    // over a range: the first rule in order that matches.
    QFETCH(QByteArray, data);
    QFETCH(int, rule);
    const platform::MimeMagic magic = platform::MimeMagic::fromCache(rulesCache({
            {{4, 1, "XY"}},
            {{0, 1, "\x60", "\xf0"}},
            {{0, 1, "Q"}, {2, 1, "RS"}},
            {{0, 10, "AB"}},
            {{0, 1, "AB"}},
            {{1000, 1, "Z"}},
    }));
    QVERIFY(magic.isUsable());
    QCOMPARE(magic.firstMatch(data), rule);
}

void TestFileType::rulesBeyondTheIndexStillMatch()
{
    // A mask that lets many first bytes through (any of 0x60-0x7f), and more
    // offsets than the index takes: those rules are still tried, in order.
    const platform::MimeMagic anyByte = platform::MimeMagic::fromCache(
            rulesCache({{{4, 1, "X"}}, {{0, 1, "\x60", "\xe0"}}}));
    QVERIFY(anyByte.isUsable());
    QCOMPARE(anyByte.firstMatch("z"), 1);
    QCOMPARE(anyByte.firstMatch("....X"), 0);
    QCOMPARE(anyByte.firstMatch("A"), -1);
    QCOMPARE(anyByte.firstMatch(QByteArray()), -1);
    QList<QList<ContentTest>> offsets;
    for (uint32_t i = 0; i < 400; ++i)
        offsets.append({{i, 1, "Y"}});
    const platform::MimeMagic many = platform::MimeMagic::fromCache(rulesCache(offsets));
    QVERIFY(many.isUsable());
    for (const int at : {0, 255, 256, 399}) {
        QByteArray data(400, '.');
        data[at] = 'Y';
        QCOMPARE(many.firstMatch(data), at);
    }
    QCOMPARE(many.firstMatch(QByteArray(400, '.')), -1);
}

QTEST_GUILESS_MAIN(TestFileType)
#include "tst_filetype.moc"
