/*
 * Unit tests of the batch command's parts, driven by QTest data rows: mode and size texts,
 * escaping of names that are not UTF-8, splitting path lists whole and in pieces, field lists,
 * failure reporting, hashing of files that shrink, and comparing a run with an earlier output. The
 * compare tests write the earlier output with the program's own encoder or SQLite writer, then
 * pass current records through RecordCompare into a ChangeList that keeps one line per record.
 */
#include "TestTree.h"

#include "base/Failure.h"
#include "base/ProcedureTags.h"
#include "cli/BatchFields.h"
#include "cli/BatchReporter.h"
#include "cli/ListInput.h"
#include "extract/FileFacts.h"
#include "extract/Property.h"
#include "output/RecordCompare.h"
#include "output/RecordEncoder.h"
#include "output/SqliteRecords.h"
#include "platform/FileContent.h"
#include "platform/FileNames.h"
#include "platform/FileService.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <limits>

#include <unistd.h>

using namespace qf;
using namespace qf::batch;

class TestBatchParts : public QObject
{
    Q_OBJECT
private slots:
    void mode_data();
    void mode();
    void humanSizes_data();
    void humanSizes();
    void escapedNames_data();
    void escapedNames();
    void lists_data();
    void lists();
    void longListsSplitAsOnePass_data();
    void longListsSplitAsOnePass();
    void listsReadInPieces_data() { lists_data(); }
    void listsReadInPieces();
    void listEntryLongerThanAnyPath_data();
    void listEntryLongerThanAnyPath();
    void fields_data();
    void fields();
    void failureLines_data();
    void failureLines();
    void hashesOfContentCutShortFail_data();
    void hashesOfContentCutShortFail();
    void compareMatchesByPath_data();
    void compareMatchesByPath();
    void compareSaysWhenTheEarlierDatabaseFails();
    void compareRefusesWhatIsNoEarlierOutput_data();
    void compareRefusesWhatIsNoEarlierOutput();
};

void TestBatchParts::mode_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<QString>("text");
    // Mode bits in octal: 0100000 marks a regular file, the digit before the last three holds
    // set-user-ID (4), set-group-ID (2) and sticky (1).
    QTest::newRow("regular 644") << 0100644u << "-rw-r--r--";
    QTest::newRow("folder with sticky bit") << 041777u << "drwxrwxrwt";
    // Sticky without execute for others shows as T, just as a set-ID bit without x shows as S
    // below.
    QTest::newRow("sticky without x") << 041776u << "drwxrwxrwT";
    QTest::newRow("set-user-ID") << 0104755u << "-rwsr-xr-x";
    QTest::newRow("set-user-ID without x") << 0104644u << "-rwSr--r--";
    QTest::newRow("set-group-ID") << 0102750u << "-rwxr-s---";
    QTest::newRow("symbolic link") << 0120777u << "lrwxrwxrwx";
    QTest::newRow("character device") << 020660u << "crw-rw----";
    QTest::newRow("block device") << 060660u << "brw-rw----";
    QTest::newRow("FIFO") << 010600u << "prw-------";
    QTest::newRow("socket") << 0140755u << "srwxr-xr-x";
}

void TestBatchParts::mode()
{
    QFETCH(uint, mode);
    QFETCH(QString, text);
    QCOMPARE(modeText(mode), text);
}

void TestBatchParts::lists_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("nul");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("empty") << QByteArray() << false << QStringList{};
    QTest::newRow("written by find") << QByteArray("a\nb\n") << false << QStringList{"a", "b"};
    QTest::newRow("no final line end") << QByteArray("a\nb") << false << QStringList{"a", "b"};
    // A CR alone ends an entry too, and CR LF counts as one end, not two.
    QTest::newRow("CR LF and CR") << QByteArray("a\r\nb\rc\r\n") << false << QStringList{"a", "b", "c"};
    // Only the one entry the final line end would add is left out.
    QTest::newRow("empty line before the end") << QByteArray("a\n\n") << false << QStringList{"a", ""};
    // A UTF-8 byte-order mark at the start of a line list is dropped.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                   "a\n")
                                     << false << QStringList{"a"};
    QTest::newRow("tab and blanks kept") << QByteArray(" a\tb \n") << false << QStringList{" a\tb "};
    // With NUL separators a LF is part of the name.
    QTest::newRow("NUL-separated") << QByteArray("a\nb\0c\0", 6) << true << QStringList{"a\nb", "c"};
    QTest::newRow("NUL, no final NUL") << QByteArray("a\0b", 3) << true << QStringList{"a", "b"};
    // In a NUL-separated list a leading U+FEFF belongs to the name.
    QTest::newRow("NUL, leading U+FEFF") << QByteArray("\xEF\xBB\xBF"
                                                       "a\0",
                                                       5)
                                         << true << QStringList{u"\uFEFFa"_qs};
    // Bytes that are not UTF-8 come back as lone surrogates: 0xFF decodes to U+DCFF.
    QTest::newRow("bytes that are not UTF-8")
            << QByteArray("x\xFFy\n") << false << QStringList{QString(u'x') + QChar(char16_t(0xDCFF)) + u'y'};
}

void TestBatchParts::lists()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, nul);
    QFETCH(QStringList, entries);
    QCOMPARE(splitList(bytes, nul), entries);
}

void TestBatchParts::longListsSplitAsOnePass_data()
{
    // Units that each end an entry (none starts with a LF, which would join a
    // CR before it), repeated past the size at which a list is decoded in
    // parts: the cuts fall next to CR LF pairs, empty entries and bytes that
    // are not UTF-8 as often as anywhere else.
    QTest::addColumn<QList<QByteArray>>("units");
    QTest::addColumn<QStringList>("unitEntries");
    QTest::addColumn<bool>("nul");
    QTest::newRow("line ends")
            << QList<QByteArray>{"a\r\n", "bb\r", "c\n", "x\xFFy\n", " t\tb \n", "\r\n", "/long/path/name.txt\r\n"}
            << QStringList{"a",
                           "bb",
                           "c",
                           QString(u'x') + QChar(char16_t(0xDCFF)) + u'y',
                           " t\tb ",
                           "",
                           "/long/path/name.txt"}
            << false;
    // In a NUL list a lone NUL makes an empty entry and a CR stays in the name.
    QTest::newRow("NUL-separated") << QList<QByteArray>{QByteArray("a\nb\0", 4), QByteArray("\0", 1),
                                                        QByteArray("c\r\0", 3)}
                                   << QStringList{"a\nb", "", "c\r"} << true;
}

void TestBatchParts::longListsSplitAsOnePass()
{
    QFETCH(QList<QByteArray>, units);
    QFETCH(QStringList, unitEntries);
    QFETCH(bool, nul);
    QByteArray bytes;
    QStringList entries;
    // Units are appended until the list passes 9 MiB; each round adds every unit once, so entries
    // grows in step with bytes.
    for (int round = 0; bytes.size() < (qsizetype(9) << 20); ++round) {
        for (qsizetype k = 0; k < units.size(); ++k) {
            // Shifted each round, so that no two cuts see the same unit.
            const qsizetype u = (k + round) % units.size();
            bytes += units.at(u);
            entries += unitEntries.at(u);
        }
    }
    QCOMPARE(splitList(bytes, nul), entries);
    // A last entry without its separator.
    bytes += "tail";
    entries += u"tail"_qs;
    // The unfinished last entry must still be taken as a whole after the long list.
    QCOMPARE(splitList(bytes, nul), entries);
}

void TestBatchParts::listsReadInPieces()
{
    // Read a few bytes at a time, a list gives the entries of one pass:
    // pieces end inside byte-order marks, between a CR and its LF, inside
    // entries.
    QFETCH(QByteArray, bytes);
    QFETCH(bool, nul);
    QFETCH(QStringList, entries);
    // Pieces of 1, 2 and 3 bytes cut the three-byte mark and each CR LF pair at every place; 64
    // holds each of these short lists whole.
    for (const qsizetype piece : {1, 2, 3, 5, 64}) {
        QBuffer device(&bytes);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QStringList read;
        const ListInput input = readListInPieces(
                device, nul, [&](QStringList &&taken) { read += taken; }, piece);
        QVERIFY(input.end == ListInput::End::Read);
        QCOMPARE(input.entries, entries.size());
        QVERIFY2(read == entries, qPrintable(u"pieces of %1 bytes: %2"_qs.arg(piece).arg(read.join(u'|'))));
    }
}

void TestBatchParts::listEntryLongerThanAnyPath_data()
{
    // %L: an entry of `longBytes` bytes.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("nul");
    QTest::addColumn<qsizetype>("longBytes");
    QTest::addColumn<int>("before");      // entries handed on before it
    QTest::addColumn<qsizetype>("entry"); // the failing entry's number; 0: none fails
    // An entry of MaxListEntryBytes passes and one byte more is refused, as the rows below show.
    constexpr qsizetype Max = MaxListEntryBytes;
    // At the limit all three entries are handed on and no entry number is given.
    QTest::newRow("at the limit") << QByteArray("/a\n%L\n/b\n") << false << Max << 3 << qsizetype(0);
    // Entry 3 is too long: only /a and /b are handed on and reading stops, so /c is never taken.
    QTest::newRow("over, within one piece")
            << QByteArray("/a\r\n/b\r\n%L\r\n/c\r\n") << false << Max + 1 << 2 << qsizetype(3);
    QTest::newRow("over, the last entry") << QByteArray("/a\n%L") << false << Max + 1 << 1 << qsizetype(2);
    // Five times the limit spans many 4096-byte pieces yet counts as the one entry numbered 2.
    QTest::newRow("many pieces long") << QByteArray("/a\n%L\n/b\n") << false << 5 * Max << 1 << qsizetype(2);
    QTest::newRow("NUL-separated") << QByteArray("/a\0%L\0", 7) << true << Max + 1 << 1 << qsizetype(2);
    // The only entry is long: nothing is handed on and entry 1 is named.
    QTest::newRow("a NUL list of one long entry") << QByteArray("%L") << true << 3 * Max << 0 << qsizetype(1);
}

void TestBatchParts::listEntryLongerThanAnyPath()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, nul);
    QFETCH(qsizetype, longBytes);
    QFETCH(int, before);
    QFETCH(qsizetype, entry);
    // A sparse file reads as NUL bytes: as long an entry as the file, in a
    // list of lines.
    QByteArray list = bytes.replace("%L", QByteArray(longBytes, nul ? 'x' : '\0'));
    // A small and a large piece size: the result must not depend on where reads cut the long
    // entry.
    for (const qsizetype piece : {qsizetype(4096), qsizetype(16) << 20}) {
        QBuffer device(&list);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QStringList read;
        const ListInput input = readListInPieces(
                device, nul, [&](QStringList &&taken) { read += taken; }, piece);
        QCOMPARE(input.end, entry == 0 ? ListInput::End::Read : ListInput::End::Overlong);
        QCOMPARE(input.overlongEntry, entry);
        // before counts entries both delivered to the callback and reported by input.entries.
        QCOMPARE(read.size(), before);
        QCOMPARE(input.entries, before);
        if (before > 0)
            QCOMPARE(read.first(), u"/a"_qs);
    }
}

void TestBatchParts::fields_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("names"); // empty with `bad` set: refused
    QTest::addColumn<QString>("bad");
    QStringList all;
    // all is every property's batch name in table order, the expansion expected of ALL.
    for (const PropertyInfo &info : Properties)
        all.append(info.batchNameText());
    QTest::newRow("order kept") << "version,name" << QStringList{"version", "name"} << QString();
    // Names match whatever their case and a repeat is dropped: Size, MODE, size gives size and
    // mode.
    QTest::newRow("case ignored, once each") << "Size, MODE,size" << QStringList{"size", "mode"} << QString();
    QTest::newRow("all") << "ALL" << all << QString();
    // sha256 keeps the place it was named in, ahead of every name all brings.
    QTest::newRow("all and extras") << "sha256,all" << QStringList{"sha256"} + all << QString();
    QTest::newRow("none") << "none" << QStringList{} << QString();
    // One unknown name fails the whole parse and is handed back in refused.
    QTest::newRow("unknown") << "name,colour" << QStringList{} << "colour";
}

void TestBatchParts::fields()
{
    QFETCH(QString, value);
    QFETCH(QStringList, names);
    QFETCH(QString, bad);
    QList<Field> fields;
    QString refused;
    // parseFields returns true exactly when no name is refused.
    QCOMPARE(parseFields(value, &fields, &refused), bad.isEmpty());
    QCOMPARE(refused, bad);
    if (!bad.isEmpty())
        return;
    QStringList got;
    for (const Field &f : std::as_const(fields))
        got.append(f.name());
    QCOMPARE(got, names);
}

void TestBatchParts::failureLines_data()
{
    QTest::addColumn<QList<int>>("extractLines"); // reports of the run, "Object required" unless the look-up
    QTest::addColumn<bool>("unitFailed");         // a report of the size conversion too
    QTest::addColumn<QStringList>("expected");
    // Seven extract reports and the conversion's, with 206 among them, collapse to the single line
    // of 206; reporter.count still gives 8.
    QTest::newRow("look-up failed: one line")
            << QList<int>{206, 214, 220, 226, 278, 296, 302} << true << QStringList{"/d/f: gone"};
    QTest::newRow("one property") << QList<int>{296} << false << QStringList{"/d/f: type: Object required"};
    // With no extract report, the conversion's failure is shown under the size.
    QTest::newRow("the size, in its conversion") << QList<int>{} << true << QStringList{"/d/f: size: Overflow"};
    QTest::newRow("the size, by the unit tests")
            << QList<int>{270} << false << QStringList{"/d/f: size: Object required"};
    // A report of a step of no property prints with the path alone, ahead of the property line.
    QTest::newRow("a step of no property")
            << QList<int>{198, 300} << false << QStringList{"/d/f: Object required", "/d/f: version: Object required"};
}

void TestBatchParts::failureLines()
{
    QFETCH(QList<int>, extractLines);
    QFETCH(bool, unitFailed);
    QFETCH(QStringList, expected);
    QStringList lines;
    // The lambda collects each line the reporter shows.
    BatchReporter reporter(false, false, [&](const QString &line) { lines.append(line); });
    for (const int line : std::as_const(extractLines))
        reporter.report(line == 206 ? u"gone"_qs : u"Object required"_qs, Tag::Extract, line);
    if (unitFailed)
        reporter.report(u"Overflow"_qs, Tag::ConvertUnit, 40);
    QVERIFY(lines.isEmpty()); // they wait for the row's path
    reporter.flushRow(u"/d/f"_qs);
    QCOMPARE(lines, expected);
    // Every report is counted, shown or not.
    QCOMPARE(reporter.count(), extractLines.size() + (unitFailed ? 1 : 0));
    // Quiet: counted, not shown.
    lines.clear();
    // Only the second flag differs from the reporter above.
    BatchReporter quiet(false, true, [&](const QString &line) { lines.append(line); });
    quiet.report(u"gone"_qs, Tag::Extract, 206);
    quiet.flushRow(u"/d/f"_qs);
    QVERIFY(lines.isEmpty());
    QCOMPARE(quiet.count(), 1);
}

void TestBatchParts::hashesOfContentCutShortFail_data()
{
    QTest::addColumn<int>("sizeAfter"); // the file's size after the look-up; -1: as it was
    QTest::addColumn<bool>("fails");
    QTest::newRow("as looked up") << -1 << false;
    QTest::newRow("shrunk") << 1000 << true;
    QTest::newRow("emptied") << 0 << true;
    QTest::newRow("grown") << 400000 << false;
}

void TestBatchParts::hashesOfContentCutShortFail()
{
    // A file that ends short of the size its look-up saw has no hash of the
    // part that is left: the hash fails, as a read that fails does.
    QFETCH(int, sizeAfter);
    QFETCH(bool, fails);
    // Byte i * 7 as a char: since 7 and 256 share no factor, each 256-byte stretch holds every
    // byte value once.
    QByteArray content(300000, '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    TestTree tree;
    QVERIFY(tree.file("data.bin", content));
    const QString path = tree.at(u"data.bin"_qs);
    FileService service;
    // The look-up sees the size of 300000 bytes before any truncation.
    const FileObject file = service.getFile(path);
    if (sizeAfter >= 0) {
        // 1000 and 0 end short of the size the look-up saw; 400000 extends the file with zeros,
        // which content mirrors.
        QCOMPARE(::truncate(QFile::encodeName(path).constData(), sizeAfter), 0);
        content.resize(sizeAfter, '\0');
    }
    // Read through the reader of the inode the look-up held, as a row's
    // digests are.
    platform::FileContent reader(file, service.entryOf(file));
    FileFacts::Digests hashes;
    FileFacts::digest(hashes, file, reader, true, true);
    // A failed digest keeps its exception in hashes.failure instead of throwing; rethrowing it
    // lets the test read its description.
    if (hashes.failure) {
        try {
            std::rethrow_exception(hashes.failure);
        } catch (const Failure &f) {
            QVERIFY2(fails, qPrintable(f.description()));
            QCOMPARE(f.description(), u"Input past end of file"_qs);
        }
        return;
    }
    // The grown row hashes all 400000 bytes, the zeros included, matching content.
    QVERIFY2(!fails, "hashed what was left");
    QVERIFY(hashes.made);
    QCOMPARE(hashes.sha256, QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(hashes.md5, QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex()));
}

void TestBatchParts::humanSizes_data()
{
    // As ls -lh and ls -l --si show them (rounded up).
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("human");
    QTest::addColumn<QString>("si");
    QTest::newRow("0") << qint64(0) << "0"
                       << "0";
    // 1023 is below 1024 and shown as is; in powers of 1000 it is 1.023k, rounded up to 1.1k.
    QTest::newRow("below the first unit") << qint64(1023) << "1023"
                                          << "1.1k";
    QTest::newRow("one unit") << qint64(1024) << "1.0K"
                              << "1.1k";
    // 1025 / 1024 is about 1.001, rounded up to 1.1K, never down to 1.0K.
    QTest::newRow("rounded up") << qint64(1025) << "1.1K"
                                << "1.1k";
    // 10239 / 1024 is 9.999, rounded up to 10, and from 10 on no decimal is shown; in SI 10.239
    // rounds up to 11k.
    QTest::newRow("ten: no decimal") << qint64(10239) << "10K"
                                     << "11k";
    QTest::newRow("just above ten") << qint64(10241) << "11K"
                                    << "11k";
    // 1048575 is one byte short of 1024 * 1024, yet rounded up it is shown in the next unit as
    // 1.0M.
    QTest::newRow("up into the next unit") << qint64(1048575) << "1.0M"
                                           << "1.1M";
    // 5000000000 / 1024^3 is about 4.66, rounded up to 4.7G; in SI it is exactly 5.0G.
    QTest::newRow("gigabytes") << qint64(5000000000) << "4.7G"
                               << "5.0G";
    // 2^63 - 1 is just under 8 units of 1024^6, giving 8.0E; divided by 10^18 it is about 9.22,
    // rounded up to 9.3E.
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "8.0E"
                             << "9.3E";
}

void TestBatchParts::humanSizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, human);
    QFETCH(QString, si);
    QCOMPARE(humanSize(bytes, SizeFormat::Human), human);
    QCOMPARE(humanSize(bytes, SizeFormat::Si), si);
    // The Bytes format is the plain decimal count.
    QCOMPARE(humanSize(bytes, SizeFormat::Bytes), QString::number(bytes));
}

void TestBatchParts::escapedNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("needed");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << QByteArray("a b") << false << "a b";
    // Valid UTF-8 needs no escaping, even with a backslash that looks like an escape.
    QTest::newRow("valid UTF-8 with a backslash: unchanged") << QByteArray("a\\x41\xc3\xa9") << false << "a\\x41\u00e9";
    QTest::newRow("a pair of surrogates is one character") << QByteArray("\xf0\x9f\x98\x80") << false << "\U0001F600";
    // Each byte that is not UTF-8 is written as a backslash, x and two lowercase hex digits.
    QTest::newRow("invalid bytes") << QByteArray("caf\xe9\xff") << true << "caf\\xe9\\xff";
    // Once a name needs escaping, each backslash in it is doubled so it cannot be read as an
    // escape.
    QTest::newRow("and a backslash doubled") << QByteArray("\\x41\x80") << true << "\\\\x41\\x80";
    // The three-byte UTF-8 form of a surrogate is not valid UTF-8, so every byte of it is escaped.
    QTest::newRow("encoded surrogate: three bytes") << QByteArray("\xed\xa0\x80") << true << "\\xed\\xa0\\x80";
}

void TestBatchParts::escapedNames()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, needed);
    QFETCH(QString, escaped);
    const QString text = platform::decodeFileName(name);
    QCOMPARE(needsEscaping(text), needed);
    if (!needed)
        return;
    QCOMPARE(escapedText(text), escaped);
    // The bytes come back.
    QCOMPARE(platform::encodeFileName(RecordCompare::unescapedText(escapedText(text))), name);
}

namespace {

// What a compare passes on: "path change" per record.
class ChangeList final : public RecordSink
{
public:
    void begin(const QList<RecordColumn> &) override { }
    void record(const QList<RecordValue> &values) override
    {
        // The path is value 0 and the change text value 1, joined by a blank.
        lines.append(values.value(0).text + u' ' + values.value(1).text);
    }
    void end() override { }
    QStringList lines;
};

const QList<RecordColumn> sizeColumns{{u"file"_qs, RecordValue::Text}, {u"size"_qs, RecordValue::Size}};

// "path=size" as a record of sizeColumns.
QList<RecordValue> sizeRecord(const QString &entry)
{
    // Split at the last =, so a path holding = keeps it; the rest is parsed as the size.
    const qsizetype at = entry.lastIndexOf(u'=');
    return {RecordValue::ofText(entry.left(at)), RecordValue::ofSize(entry.mid(at + 1).toLongLong())};
}

// Writes `entries` as the program writes a `format` output to `path`.
bool writeSizes(const QString &path, const QString &format, const QStringList &entries)
{
    if (format == u"sqlite") {
        // SQLite output goes through its own record sink; the text formats are built by
        // RecordEncoder and its buffer written out.
        SqliteRecords database(path);
        database.begin(sizeColumns);
        for (const QString &entry : entries)
            database.record(sizeRecord(entry));
        database.end();
        database.close();
        return true;
    }
    // Any other format name falls to JSON Lines.
    const auto encoding = format == u"csv"    ? RecordEncoder::Format::Csv
                          : format == u"tsv"  ? RecordEncoder::Format::Tsv
                          : format == u"json" ? RecordEncoder::Format::Json
                                              : RecordEncoder::Format::Jsonl;
    RecordEncoder encoder(encoding, RecordStyle());
    encoder.begin(sizeColumns);
    for (const QString &entry : entries)
        encoder.record(sizeRecord(entry));
    encoder.end();
    QFile file(path);
    // A short write counts as a failure.
    return file.open(QIODevice::WriteOnly) && file.write(encoder.buffer()) == encoder.buffer().size();
}

// Cases of compareMatchesByPath, paths as bytes, as names are: "\xff" is a
// byte that is not UTF-8.
struct CompareCase
{
    const char *name;
    QList<const char *> previous, current, changes;
};

QList<CompareCase> compareCases()
{
    // Each change list holds the current records' lines in their order, then the earlier paths
    // never matched, in the earlier output's order. Where a path is twice in the earlier output,
    // the later record is matched and the earlier one listed as removed; a path twice in the
    // current run meets the same earlier record both times.
    return {
            {"both in order",
             {"a=1", "b=1", "c=1"},
             {"a=1", "b=2", "bb=1", "c=1"},
             {"a same", "b changed: size", "bb new", "c same"}},
            {"removed at the start, middle and end",
             {"a=1", "b=1", "c=1", "d=1", "e=1"},
             {"b=1", "d=1"},
             {"b same", "d same", "a removed", "c removed", "e removed"}},
            {"current out of order",
             {"a=1", "b=1", "c=1", "d=1"},
             {"d=1", "a=1", "x=1", "c=2"},
             {"d same", "a same", "x new", "c changed: size", "b removed"}},
            {"previous out of order",
             {"c=1", "a=1", "d=1", "b=1"},
             {"a=1", "b=1", "c=2", "e=1"},
             {"a same", "b same", "c changed: size", "e new", "d removed"}},
            {"one path twice, in order: the last counts",
             {"a=1", "b=1", "b=2", "c=1"},
             {"b=2", "c=1", "b=2"},
             {"b same", "c same", "b same", "a removed", "b removed"}},
            {"one path twice, out of order: the last counts",
             {"b=2", "a=1", "b=1"},
             {"b=1"},
             {"b same", "b removed", "a removed"}},
            // The name "a\xff" is written as the escaped "a" and byte 0xff
            // are; only "escaped" tells them apart. In the order of the
            // names, the escaped ones come last.
            {"escaped names",
             {"a\\xff=1", "az=3", "a\xff=2", "b\\\x80=4"},
             {"a\\xff=1", "az=3", "b\\\x80=5"},
             {"a\\xff same", "az same", "b\\\x80 changed: size", "a\xff removed"}},
            {"texts that need quoting",
             {" q=1", "q\tb=1", "q\nb=1", "q\rb=1", "q\"b=1", "q,b=1", "q\\b=1"},
             {" q=1", "q\tb=1", "q\rb=1", "q\"b=1", "q,b=2", "q\\b=1"},
             {" q same", "q\tb same", "q\rb same", "q\"b same", "q,b changed: size", "q\\b same", "q\nb removed"}},
            {"empty previous", {}, {"a=1", "b=1"}, {"a new", "b new"}},
    };
}

// More records than are read together, one path twice across the first
// boundary between them; the current ones in order or in reverse, without
// the first, the last and one in the middle: the previous, the current and
// the changes.
std::array<QStringList, 3> manyRecords(bool reverse)
{
    QStringList previous, current, changes;
    // f000 to f199; f063 comes twice in the earlier output, size 1 then 2, so the later one meets
    // the current f063=2 and the first is removed.
    for (int i = 0; i < 200; ++i) {
        const QString name = u"f%1"_qs.arg(i, 3, 10, QLatin1Char('0'));
        previous.append(name + u"=1"_qs);
        if (i == 63)
            previous.append(name + u"=2"_qs);
        // f000, f100 and f199 are left out of the current run and end up removed.
        if (i == 0 || i == 100 || i == 199)
            continue;
        // f150 changes size from 1 to 5; every other current record keeps its size.
        current.append(name + (i == 63 ? u"=2"_qs : i == 150 ? u"=5"_qs : u"=1"_qs));
        changes.append(name + (i == 150 ? u" changed: size"_qs : u" same"_qs));
    }
    if (reverse) {
        std::reverse(current.begin(), current.end());
        std::reverse(changes.begin(), changes.end());
    }
    // Removed paths follow the earlier output's order whatever order the current run took.
    changes += QStringList{u"f000 removed"_qs, u"f063 removed"_qs, u"f100 removed"_qs, u"f199 removed"_qs};
    return {previous, current, changes};
}

} // namespace

void TestBatchParts::compareMatchesByPath_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("previous");
    QTest::addColumn<QStringList>("current");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<bool>("byteOrderMark"); // written before the header, as some spreadsheet programs do
    auto texts = [](const QList<const char *> &bytes) {
        QStringList out;
        for (const char *b : bytes)
            out.append(platform::decodeFileName(QByteArray(b)));
        return out;
    };
    // Every case runs in each of the five formats, and so do both long lists.
    for (const char *format : {"csv", "tsv", "jsonl", "json", "sqlite"}) {
        for (const CompareCase &c : compareCases())
            QTest::addRow("%s: %s", format, c.name) << QString::fromLatin1(format) << texts(c.previous)
                                                    << texts(c.current) << texts(c.changes) << false;
        for (const bool reverse : {false, true}) {
            // The three lists come back in one array and are unpacked by name.
            const auto [previous, current, changes] = manyRecords(reverse);
            QTest::addRow("%s: many, current %s", format, reverse ? "in reverse" : "in order")
                    << QString::fromLatin1(format) << previous << current << changes << false;
        }
    }
    // The cases are held in a named list, so that first refers to an element that stays alive.
    const QList<CompareCase> cases = compareCases();
    const CompareCase &first = cases.front();
    // Only CSV and TSV are tried with a byte-order mark, on the first case.
    for (const char *format : {"csv", "tsv"})
        QTest::addRow("%s: byte-order mark before the header", format)
                << QString::fromLatin1(format) << texts(first.previous) << texts(first.current) << texts(first.changes)
                << true;
}

void TestBatchParts::compareMatchesByPath()
{
    // Whatever order either run went in, each record meets the earlier one
    // of its path, and those left over follow in their own order.
    QFETCH(QString, format);
    QFETCH(QStringList, previous);
    QFETCH(QStringList, current);
    QFETCH(QStringList, changes);
    QFETCH(bool, byteOrderMark);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"previous."_qs + format);
    QVERIFY(writeSizes(path, format, previous));
    if (byteOrderMark) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The mark is put before the written output by rewriting the whole file.
        const QByteArray bytes = "\xEF\xBB\xBF" + file.readAll();
        file.close();
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    ChangeList list;
    RecordCompare compare(list, RecordStyle(), false);
    compare.load(path);
    // previousCount counts every earlier record, repeats included: 201 for the long lists.
    QCOMPARE(compare.previousCount(), previous.size());
    // Current records follow load in the current order; by the time end returns the removed paths
    // have been listed too.
    compare.begin(sizeColumns);
    for (const QString &entry : std::as_const(current))
        compare.record(sizeRecord(entry));
    compare.end();
    QCOMPARE(list.lines, changes);
}

void TestBatchParts::compareSaysWhenTheEarlierDatabaseFails()
{
    // The database is read while the records come: when it breaks after it
    // was opened, the record fails, and says it was the earlier output.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"previous.sqlite"_qs);
    QStringList entries;
    // 2000 records, enough for the database to reach past its first 4096-byte page.
    for (int i = 0; i < 2000; ++i)
        entries.append(u"/some/folder/file%1=%1"_qs.arg(i, 5, 10, QLatin1Char('0')));
    QVERIFY(writeSizes(path, u"sqlite"_qs, entries));
    ChangeList list;
    RecordCompare compare(list, RecordStyle(), false);
    compare.load(path);
    compare.begin(sizeColumns);
    // The first record matches while the file is intact, proving the earlier database is open and
    // being read.
    compare.record(sizeRecord(entries[0]));
    QCOMPARE(list.lines, QStringList{u"/some/folder/file00000 same"_qs});
    // Every page but the first (which holds the schema) overwritten.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(4096));
    QVERIFY(file.write(QByteArray(int(file.size() - 4096), '\0')) == file.size() - 4096);
    file.close();
    // Record 1000 must be looked up in the zeroed pages, so it throws, and previousFailed tells
    // that the earlier output broke.
    QVERIFY_THROWS_EXCEPTION(Failure, compare.record(sizeRecord(entries[1000])));
    QVERIFY(compare.previousFailed());
}

void TestBatchParts::compareRefusesWhatIsNoEarlierOutput_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("refused");
    // Text under the name previous.sqlite is no database and is refused.
    QTest::newRow("text that is no output") << "previous.sqlite" << QByteArray("garbage") << true;
    // A CSV header without a file column is refused; the program's own header begins
    // file,size,escaped, as the row below shows.
    QTest::newRow("CSV header without file") << "previous.csv" << QByteArray("name,size\r\n") << true;
    QTest::newRow("TSV header without file") << "previous.tsv" << QByteArray("name\tsize\n") << true;
    // A JSON Lines record without a file member is refused too.
    QTest::newRow("JSON Lines without file") << "previous.jsonl" << QByteArray("{\"size\":1}\n") << true;
    // An earlier run that found no file: nothing to compare with, but an output.
    QTest::newRow("CSV header alone") << "previous.csv" << QByteArray("file,size,escaped\r\n") << false;
    // An empty JSON Lines file is a run that found nothing, so load succeeds with a count of 0.
    QTest::newRow("empty JSON Lines") << "previous.jsonl" << QByteArray() << false;
}

void TestBatchParts::compareRefusesWhatIsNoEarlierOutput()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    file.close();
    ChangeList list;
    RecordCompare compare(list, RecordStyle(), false);
    if (refused) {
        // A refused file throws from load itself, before any record is compared.
        QVERIFY_THROWS_EXCEPTION(Failure, compare.load(path));
        return;
    }
    compare.load(path);
    QCOMPARE(compare.previousCount(), 0);
}

QTEST_GUILESS_MAIN(TestBatchParts)
#include "tst_batchparts.moc"
