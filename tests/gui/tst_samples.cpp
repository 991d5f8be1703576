// The sample files: the scrambling of the recorded list, how it sits in the
// settings store, recording the list at start-up, "Load Sample/Example
// Files" with its question, and the sample folder the build puts beside the
// program.
#include "FormFixture.h"
#include "TestFiles.h"
#include "base/ErrorReport.h"
#include "base/Failure.h"
#include "base/SettingsStore.h"
#include "filelist/FolderScan.h"
#include "filelist/Samples.h"
#include "gui/CursorFile.h"
#include "gui/FileListController.h"
#include "platform/FileService.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace qf;

using Bytes = QList<int>;

// Tests the scrambled sample-list snapshot and its storage in the settings, the capture at
// start-up and the button that loads recorded samples and asks about opening their folder.
class TestSamples : public QObject
{
    Q_OBJECT

public slots:
    // The file browser stand-in for QDesktopServices' "file" URLs.
    void openedUrl(const QUrl &url) { m_openedUrls.append(url); }

private slots:
    void init();
    void cleanup();

    void scrambleRoundTrip_data();
    void scrambleRoundTrip();
    void scrambledBytes_data();
    void scrambledBytes();
    void emptyKeyFails();
    void snapshotSurvivesTheSettingsStore_data();
    void snapshotSurvivesTheSettingsStore();

    void captureRecordsTheSampleFolder();
    void captureWithoutSamplesStoresEmptyText_data();
    void captureWithoutSamplesStoresEmptyText();
    void startUpCapturesOnlyWithoutSnapshot_data();
    void startUpCapturesOnlyWithoutSnapshot();

    void loadAddsRecordedSamples_data();
    void loadAddsRecordedSamples();
    void loadTwiceAddsOnceAndAsksTwice();
    void yesOpensTheSampleFolder_data();
    void yesOpensTheSampleFolder();
    void defaultOpenerHandsTheFolderToTheDesktop();

    void shippedSamplesBesideTheProgram();
    void shippedPointers();

private:
    // With load false the form is built but Form_Load is not run, so a test can prepare state
    // first.
    std::unique_ptr<Form1> makeForm(bool load = true);
    // Sample files live in a Samples folder inside the fixture's program folder.
    QString samplePath(const QString &name) const
    {
        return m_fixture->program.path() + QStringLiteral("/Samples/") + name;
    }
    void makeSamples(const QStringList &names);
    QStringList questions() const;

    // Recreated in init and dropped in cleanup, so each test starts from a fresh program folder
    // and settings store.
    std::unique_ptr<FormFixture> m_fixture;
    // The button the message stub presses when the question offers it; reset to No before each
    // test.
    QMessageBox::StandardButton m_answer = QMessageBox::No;
    // Folders handed to the form's open-folder function by makeForm's stub.
    QStringList m_openedFolders;
    // File URLs that QDesktopServices passed to openedUrl.
    QList<QUrl> m_openedUrls;
};

namespace {

// Matched by exact text in questions() to pick out the sample-folder question.
const QString Question = QStringLiteral(
        "Would you like this software to open the folder where these sample files are stored (so that you can "
        "view them before working with them)?");

// Bytes is a list of ints so test data can spell byte codes 128 to 255 without char sign issues.
QByteArray bytesOf(const Bytes &codes)
{
    QByteArray b;
    for (int c : codes)
        b.append(char(c));
    return b;
}

// Casting through uchar turns bytes above 127 into 128..255 instead of negative values.
Bytes codesOf(const QByteArray &bytes)
{
    Bytes codes;
    for (char c : bytes)
        codes.append(uchar(c));
    return codes;
}

QByteArray everyByteFrom1To255()
{
    QByteArray b;
    for (int c = 1; c <= 255; ++c)
        b.append(char(c));
    return b;
}

QString storedSnapshot()
{
    // "<absent>" as fallback tells a missing key apart from one stored with empty text.
    return SettingsStore::read(QStringLiteral("Snapshot"), QStringLiteral("<absent>"));
}

QString plainSnapshot()
{
    // Reads the stored snapshot back to its unscrambled UTF-8 text.
    return QString::fromUtf8(UnscrambleText(bytesFromSnapshot(storedSnapshot()), SampleKey));
}

} // namespace

void TestSamples::init()
{
    m_fixture = std::make_unique<FormFixture>();
    QVERIFY(m_fixture->isValid());
    m_answer = QMessageBox::No;
    // The lambda reads m_answer when a message is shown, so tests may change it after init; a
    // request lacking that button is answered Ok.
    m_fixture->answer = [this](const MessageRequest &r) {
        MessageAnswer answer;
        answer.button = r.buttons.testFlag(m_answer) ? m_answer : QMessageBox::Ok;
        return answer;
    };
    m_openedFolders.clear();
    m_openedUrls.clear();
}

void TestSamples::cleanup()
{
    m_fixture.reset();
}

std::unique_ptr<Form1> TestSamples::makeForm(bool load)
{
    // The fixture's form is built unloaded so the opener stub is installed before Form_Load can
    // use it.
    auto form = m_fixture->makeForm(false);
    form->fileLists().setOpenFolderFunction([this](const QString &folder) { m_openedFolders.append(folder); });
    if (load)
        form->Form_Load();
    return form;
}

// Creates the Samples folder even for an empty name list; each file holds its own name as content.
void TestSamples::makeSamples(const QStringList &names)
{
    QVERIFY(QDir(m_fixture->program.path()).mkpath(QStringLiteral("Samples")));
    for (const QString &name : names)
        QVERIFY(writeFile(samplePath(name), name.toUtf8()));
}

// A matching question whose buttons, icon or title differ is listed as "<malformed question>",
// which makes the caller's comparison fail.
QStringList TestSamples::questions() const
{
    QStringList texts;
    for (const MessageRequest &r : m_fixture->messages) {
        if (r.text == Question) {
            // Yes and No, no icon, the application title.
            if (r.buttons != (QMessageBox::Yes | QMessageBox::No) || r.icon != QMessageBox::NoIcon
                || r.title != QStringLiteral("Quillfacet"))
                texts.append(QStringLiteral("<malformed question>"));
            else
                texts.append(r.text);
        }
    }
    return texts;
}

void TestSamples::scrambleRoundTrip_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("ascii path") << QByteArray("/opt/quillfacet/Samples/readme.txt|/opt/quillfacet/Samples/a b.csv");
    QTest::newRow("utf-8 multibyte")
            << QStringLiteral("/home/jürgen/Ünterlagen/файл-日本語-🙂.txt").toUtf8();
    // 142 and 143 sit on either side of where adding 113 crosses 255.
    QTest::newRow("bytes near 255") << bytesOf({250, 251, 252, 253, 254, 255, 255, 1, 2, 142, 143, 144});
    QTest::newRow("every byte 1..255") << everyByteFrom1To255();
    // Far beyond 32,767 characters: lists of any length work.
    QTest::newRow("100,000 bytes") << QByteArray("/srv/samples/file-0123456789|").repeated(3500);
}

// Every data row is free of byte 0, and the check is that the scrambled text keeps the length and
// holds no byte 0 either.
void TestSamples::scrambleRoundTrip()
{
    QFETCH(QByteArray, plain);
    const QByteArray scrambled = ScrambleText(plain, SampleKey);
    QCOMPARE(scrambled.size(), plain.size());
    QVERIFY2(!scrambled.contains('\0'), "a scrambled text never holds byte 0");
    QCOMPARE(UnscrambleText(scrambled, SampleKey), plain);
    // Only a non-empty text must come out changed; empty stays empty.
    if (!plain.isEmpty())
        QVERIFY(scrambled != plain);
}

void TestSamples::scrambledBytes_data()
{
    QTest::addColumn<Bytes>("plain");
    QTest::addColumn<Bytes>("scrambled");
    // "quernbox" is 113 117 101 114 110 98 111 120; after the eighth byte
    // the key starts again at its first.
    QTest::newRow("key walks with period 8")
            << Bytes{97, 97, 97, 97, 97, 97, 97, 97, 97, 97}
            << Bytes{97 + 113, 97 + 117, 97 + 101, 97 + 114, 97 + 110, 97 + 98, 97 + 111, 97 + 120, 97 + 113, 97 + 117};
    // 142 + 113 = 255 stays; 143 + 113 = 256 loses 255, not 256.
    QTest::newRow("sum 255 stays") << Bytes{142} << Bytes{255};
    // 143 + 113 = 256; subtracting 255 gives 1, so results stay in 1..255.
    QTest::newRow("sum 256 wraps to 1") << Bytes{143} << Bytes{1};
    QTest::newRow("largest sum") << Bytes{255, 255, 255, 255, 255, 255, 255, 255}
                                 << Bytes{113, 117, 101, 114, 110, 98, 111, 120};
    // The ninth byte uses the first key byte again: 200 + 113 - 255 = 58.
    QTest::newRow("one past the key") << Bytes{1, 1, 1, 1, 1, 1, 1, 1, 200}
                                      << Bytes{114, 118, 102, 115, 111, 99, 112, 121, 200 + 113 - 255};
}

// Each pair is checked both ways: scrambling plain must give scrambled, and unscrambling must
// return plain.
void TestSamples::scrambledBytes()
{
    QFETCH(Bytes, plain);
    QFETCH(Bytes, scrambled);
    QCOMPARE(codesOf(ScrambleText(bytesOf(plain), SampleKey)), scrambled);
    // Unscrambling: a - b, plus 255 at 0 or below (so 113 - 113 gives 255).
    QCOMPARE(codesOf(UnscrambleText(bytesOf(scrambled), SampleKey)), plain);
}

// Scrambling with an empty key must throw a Failure with code 5; unscrambling only has to throw.
void TestSamples::emptyKeyFails()
{
    try {
        ScrambleText("abc", QByteArrayView());
        QFAIL("an empty key was accepted");
    } catch (const Failure &f) {
        QCOMPARE(f.code(), 5);
    }
    QVERIFY_THROWS_EXCEPTION(Failure, UnscrambleText("abc", QByteArrayView()));
}

// Byte runs that the settings file could mangle if the snapshot were stored as raw text.
void TestSamples::snapshotSurvivesTheSettingsStore_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("every byte 1..255") << everyByteFrom1To255();
    QTest::newRow("every byte backwards") << [] {
        QByteArray b = everyByteFrom1To255();
        std::reverse(b.begin(), b.end());
        return b;
    }();
    // What an INI reader could take for syntax: blanks at both ends, quotes,
    // separators, comment starters, escapes and line ends.
    QTest::newRow("ini syntax") << QByteArray(" \"a;b\",=c#d\\e\r\nf[g]\t ");
    QTest::newRow("only blanks") << QByteArray("   ");
}

void TestSamples::snapshotSurvivesTheSettingsStore()
{
    QFETCH(QByteArray, bytes);
    // The snapshot goes through snapshotFromBytes, whose text must survive the INI round trip byte
    // for byte.
    SettingsStore::write(QStringLiteral("Snapshot"), snapshotFromBytes(bytes));
    // Another key after it must not be swallowed by the value.
    SettingsStore::write(QStringLiteral("Check1"), QStringLiteral("1"));
    QCOMPARE(bytesFromSnapshot(storedSnapshot()), bytes);
    QCOMPARE(SettingsStore::read(QStringLiteral("Check1")), QStringLiteral("1"));

    // The file itself stays readable text: valid UTF-8, one line per key.
    const QByteArray ini = readFile(m_fixture->settings.filePath(QStringLiteral("Tarnwell.ini")));
    QVERIFY(!ini.isEmpty());
    // Decoding and re-encoding leaves valid UTF-8 unchanged, so equality proves the file is valid
    // UTF-8.
    QVERIFY(QString::fromUtf8(ini).toUtf8() == ini);
    const QList<QByteArray> lines = ini.trimmed().split('\n');
    for (const QByteArray &line : lines)
        QVERIFY2(line.startsWith('[') || line.startsWith("Check1=") || line.startsWith("Snapshot="), line.constData());
    // A section header plus the two keys: any line break leaking from the value would add a line.
    QCOMPARE(lines.size(), 3);
}

// Two files and a subfolder in Samples must record just the two files.
void TestSamples::captureRecordsTheSampleFolder()
{
    makeSamples({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    // A subfolder is no sample.
    QVERIFY(QDir(m_fixture->program.path()).mkpath(QStringLiteral("Samples/inner")));
    // Writes the Snapshot key from the program folder's Samples contents.
    CaptureSampleList(m_fixture->program.path());

    const QStringList listed = ListFilesInFolder(m_fixture->program.path() + QStringLiteral("/Samples/"),
                                                 QStringLiteral("*.*"));
    QStringList sorted = listed;
    sorted.sort();
    // The listing order is not fixed, so the names are compared sorted.
    QCOMPARE(sorted, (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    // In the listing's order, joined by "|", no separator at the end.
    const QString expected = samplePath(listed.at(0)) + u'|' + samplePath(listed.at(1));
    QCOMPARE(plainSnapshot(), expected);
    // What is stored is scrambled, one character per byte.
    QCOMPARE(storedSnapshot().size(), expected.toUtf8().size());
    // The plain folder name must not be readable in the stored value.
    QVERIFY(!storedSnapshot().contains(QStringLiteral("Samples")));
}

void TestSamples::captureWithoutSamplesStoresEmptyText_data()
{
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("no Samples folder") << false;
    QTest::newRow("empty Samples folder") << true;
}

// Whether the folder is missing or empty, the key is written with empty text, not left absent.
void TestSamples::captureWithoutSamplesStoresEmptyText()
{
    QFETCH(bool, folderExists);
    if (folderExists)
        makeSamples({});
    CaptureSampleList(m_fixture->program.path());
    QCOMPARE(storedSnapshot(), QString());
}

void TestSamples::startUpCapturesOnlyWithoutSnapshot_data()
{
    QTest::addColumn<QString>("before"); // "<absent>": no value at all
    QTest::addColumn<bool>("captured");
    // Absent and empty both lead to a fresh capture at start-up; a recorded value is left alone.
    QTest::newRow("absent") << QStringLiteral("<absent>") << true;
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("recorded earlier") << snapshotFromBytes(ScrambleText("/elsewhere/Samples/x.txt", SampleKey))
                                      << false;
}

void TestSamples::startUpCapturesOnlyWithoutSnapshot()
{
    QFETCH(QString, before);
    QFETCH(bool, captured);
    makeSamples({QStringLiteral("only.txt")});
    // The "<absent>" row writes nothing, so Form_Load sees no key at all.
    if (before != QStringLiteral("<absent>"))
        SettingsStore::write(QStringLiteral("Snapshot"), before);
    auto form = makeForm();
    // Start-up capture shows no message.
    QVERIFY(m_fixture->messages.isEmpty());
    QCOMPARE(plainSnapshot(),
             captured ? samplePath(QStringLiteral("only.txt")) : QStringLiteral("/elsewhere/Samples/x.txt"));
}

void TestSamples::loadAddsRecordedSamples_data()
{
    QTest::addColumn<QStringList>("samples");  // created, then recorded
    QTest::addColumn<QStringList>("listed");   // rows of the list before loading
    QTest::addColumn<QStringList>("deleted");  // removed after recording
    QTest::addColumn<bool>("recorded");        // false: no Snapshot at all
    QTest::addColumn<QStringList>("expected"); // rows afterwards ("S:" = sample path)

    const QString a = QStringLiteral("a.txt"), b = QStringLiteral("b.txt"), c = QStringLiteral("c.csv");
    // Each row lists sample files, rows already in the list, files deleted after capture, whether
    // a snapshot exists and the rows expected after the click.
    QTest::newRow("all added") << QStringList{a, b} << QStringList{} << QStringList{} << true
                               << QStringList{"S:a.txt", "S:b.txt"};
    QTest::newRow("vanished sample skipped")
            << QStringList{a, b, c} << QStringList{} << QStringList{b} << true << QStringList{"S:a.txt", "S:c.csv"};
    // b.txt is already listed, so only a.txt is appended after it.
    QTest::newRow("listed sample not added again") << QStringList{a, b} << QStringList{"S:b.txt"} << QStringList{}
                                                   << true << QStringList{"S:b.txt", "S:a.txt"};
    // A listed "A.TXT" does not match "a.txt", so the sample is still added.
    QTest::newRow("other letter case is another text")
            << QStringList{a} << QStringList{"S:A.TXT"} << QStringList{} << true << QStringList{"S:A.TXT", "S:a.txt"};
    // With no snapshot nothing is added, even though sample files exist.
    QTest::newRow("no Snapshot") << QStringList{a, b} << QStringList{"/x"} << QStringList{} << false
                                 << QStringList{"/x"};
    // The only sample was deleted, so the list stays empty, yet the question is still asked.
    QTest::newRow("every sample gone") << QStringList{a} << QStringList{} << QStringList{a} << true << QStringList{};
}

void TestSamples::loadAddsRecordedSamples()
{
    QFETCH(QStringList, samples);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, deleted);
    QFETCH(bool, recorded);
    QFETCH(QStringList, expected);
    // Turns "S:name" into the full sample path and leaves other rows as they are.
    auto resolve = [this](QStringList rows) {
        for (QString &row : rows)
            if (row.startsWith(QStringLiteral("S:")))
                row = samplePath(row.mid(2));
        return rows;
    };

    makeSamples(samples);
    auto form = makeForm(false);
    // Capture runs while all samples exist; deletions after it leave stale entries in the
    // snapshot.
    if (recorded)
        CaptureSampleList(m_fixture->program.path());
    for (const QString &name : deleted)
        QVERIFY(QFile::remove(samplePath(name)));
    for (const QString &row : resolve(listed))
        form->fileList().append(row);

    // The click goes through the real button so its connection to the load handler is also
    // covered.
    QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("PushButton8")), Qt::LeftButton);
    QStringList rows = form->fileList().rows();
    QStringList want = resolve(expected);
    // Added samples follow the listing's order; compare those as sets.
    const qsizetype kept = listed.size();
    // Rows present before the click must stay first and in order.
    QCOMPARE(rows.mid(0, kept), want.mid(0, kept));
    QStringList added = rows.mid(kept), wantAdded = want.mid(kept);
    added.sort();
    wantAdded.sort();
    QCOMPARE(added, wantAdded);
    // The question comes every time, also when nothing was added.
    QCOMPARE(questions(), QStringList{Question});
    // The default answer is No, so no folder is opened.
    QVERIFY(m_openedFolders.isEmpty());
    // Everything added is on screen when the question shows.
    QCOMPARE(form->fileList().rowCount(), int(rows.size()));
}

void TestSamples::loadTwiceAddsOnceAndAsksTwice()
{
    makeSamples({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    auto form = makeForm();
    form->PushButton8_Click();
    // Two samples are added by the first click and none by the second.
    QCOMPARE(form->fileList().count(), 2);
    const QStringList first = form->fileList().rows();
    form->PushButton8_Click();
    QCOMPARE(form->fileList().rows(), first);
    QCOMPARE(questions(), (QStringList{Question, Question}));
    // Nothing else was shown: just the two questions.
    QCOMPARE(m_fixture->messages.size(), 2);
}

void TestSamples::yesOpensTheSampleFolder_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QStringList>("opened");
    // "<program>" is replaced by the fixture's program path; the folder ends with a slash.
    QTest::newRow("yes") << QMessageBox::Yes << QStringList{QStringLiteral("<program>/Samples/")};
    QTest::newRow("no") << QMessageBox::No << QStringList{};
}

void TestSamples::yesOpensTheSampleFolder()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QStringList, opened);
    for (QString &folder : opened)
        folder.replace(QStringLiteral("<program>"), m_fixture->program.path());
    // Set before the form is made; the answer stub reads it when the question comes.
    m_answer = answer;
    auto form = makeForm();
    form->PushButton8_Click();
    QCOMPARE(m_openedFolders, opened);
}

void TestSamples::defaultOpenerHandsTheFolderToTheDesktop()
{
    makeSamples({QStringLiteral("a.txt")});
    // Routes file URLs opened through QDesktopServices to the openedUrl slot.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openedUrl");
    m_answer = QMessageBox::Yes;
    // The window's own opener, not the test's.
    auto form = m_fixture->makeForm();
    // The form keeps its own opener, which should hand the folder to QDesktopServices as a file
    // URL.
    form->PushButton8_Click();
    // Removed before the checks, so a failing comparison that returns early does not leave the
    // handler installed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(m_openedUrls.size(), 1);
    QVERIFY(m_openedUrls.first().isLocalFile());
    // The URL must point at the Samples folder, trailing slash included.
    QCOMPARE(m_openedUrls.first().toLocalFile(), m_fixture->program.path() + QStringLiteral("/Samples/"));
}

void TestSamples::shippedSamplesBesideTheProgram()
{
    // The build sets this to the folder where the program and its Samples folder are placed.
    const QString programDir = qEnvironmentVariable("QUILLFACET_BIN_DIR");
    QVERIFY2(!programDir.isEmpty(), "QUILLFACET_BIN_DIR is not set");
    const QString samples = programDir + QStringLiteral("/Samples/");
    QStringList names = ListFilesInFolder(samples, QStringLiteral("*.*"));
    names.sort();
    // Exactly these five files, compared sorted since the listing order is not fixed.
    QCOMPARE(names, (QStringList{"facets.png", "leaflet.pdf", "measurements.csv", "readme.txt", "tally.exe"}));

    // Only tally.exe carries version information; every other sample reports an empty version.
    QCOMPARE(FileService::fileVersion(samples + QStringLiteral("tally.exe")), QStringLiteral("1.0.0.0"));
    for (const QString &name : names)
        if (name != QStringLiteral("tally.exe"))
            QCOMPARE(FileService::fileVersion(samples + name), QString());

    const QImage picture(samples + QStringLiteral("facets.png"));
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), QSize(96, 96));

    // The leaflet: a PDF whose cross-reference table points at its objects.
    const QByteArray pdf = readFile(samples + QStringLiteral("leaflet.pdf"));
    QVERIFY(pdf.startsWith("%PDF-1."));
    QVERIFY(pdf.endsWith("%%EOF\n"));
    const qsizetype startxref = pdf.lastIndexOf("startxref\n");
    QVERIFY(startxref > 0);
    // "startxref\n" is 10 bytes, so the next line holds the table's offset.
    const qsizetype xref = pdf.mid(startxref + 10).split('\n').first().toLongLong();
    // The table has 6 entries: object 0 plus objects 1 to 5.
    QVERIFY(pdf.mid(xref).startsWith("xref\n0 6\n"));
    for (int object = 1; object <= 5; ++object) {
        // "xref\n0 6\n" is 9 bytes and each entry 20, so object n's entry starts at xref + 9 + 20
        // * n; its first 10 bytes are the offset.
        const qsizetype entry = xref + 9 + 20 * object;
        const qsizetype offset = pdf.mid(entry, 10).toLongLong();
        QVERIFY2(pdf.mid(offset).startsWith(QByteArray::number(object) + " 0 obj\n"),
                 qPrintable(QStringLiteral("object %1").arg(object)));
    }

    // Only the start of each text file is checked.
    QVERIFY(readFile(samples + QStringLiteral("measurements.csv")).startsWith("date,station,"));
    QVERIFY(readFile(samples + QStringLiteral("readme.txt")).startsWith("Quillfacet sample files\n"));
}

void TestSamples::shippedPointers()
{
    const QString programDir = qEnvironmentVariable("QUILLFACET_BIN_DIR");
    QVERIFY(!programDir.isEmpty());
    // Read with the program's own cursor-file reader, which yields an image and a hot spot.
    const CursorImage hand = readCursorFile(programDir + QStringLiteral("/HAND-M.CUR"));
    QCOMPARE(hand.image.size(), QSize(32, 32));
    // The hot spot pixel must be opaque and the top-left corner fully transparent.
    QCOMPARE(hand.hotSpot, QPoint(12, 1));
    // The tip of the finger is drawn where the hot spot is, the corner is clear.
    QVERIFY(qAlpha(hand.image.pixel(12, 1)) == 255);
    QVERIFY(qAlpha(hand.image.pixel(0, 0)) == 0);

    const CursorImage drag = readCursorFile(programDir + QStringLiteral("/drag.ico"));
    QCOMPARE(drag.image.size(), QSize(32, 32));
    // The centre of the drag icon is opaque and its corner clear.
    QVERIFY(qAlpha(drag.image.pixel(16, 16)) == 255);
    QVERIFY(qAlpha(drag.image.pixel(0, 0)) == 0);
    // Qt's own reader, where installed, agrees with ours.
    if (QImageReader::supportedImageFormats().contains("ico")) {
        // Done only when an "ico" image plugin is available; both images are compared as ARGB32.
        const QImage byQt(programDir + QStringLiteral("/drag.ico"));
        QCOMPARE(byQt.convertToFormat(QImage::Format_ARGB32), drag.image);
    }
}

QTEST_MAIN(TestSamples)
#include "tst_samples.moc"
