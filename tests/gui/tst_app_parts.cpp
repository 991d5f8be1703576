// The window's building blocks that need no window: the file-exists test,
// the application title, cursor files, the error-report box and its
// suppression, and the add-files dialog.
#include "CursorBytes.h"
#include "PrivateSettings.h"

#include "base/ApplicationTitle.h"
#include "base/ErrorReport.h"
#include "base/Failure.h"
#include "gui/AddFilesDialog.h"
#include "gui/CursorFile.h"
#include "gui/FileListModel.h"
#include "gui/MessageBoxReporter.h"
#include "gui/MessageBoxes.h"
#include "gui/ResultsModel.h"
#include "gui/StatusProgressBar.h"
#include "gui/WindowOperation.h"
#include "gui/WindowPointer.h"
#include "gui/WindowTags.h"
#include "platform/PathExists.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <limits>
#include <sys/stat.h>

using namespace qf;

// Tests the window's parts one at a time, with no main window shown: each private slot is a test,
// and a slot named X_data supplies the rows QTest feeds to the slot X.
class TestAppParts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void applicationTitle_data();
    void applicationTitle();
    void windowTagsReadAsReported_data();
    void windowTagsReadAsReported();

    void pathExists_data();
    void pathExists();
    void pathExistsInsideGuardLeavesItArmed();

    void decodeCursor_data();
    void decodeCursor();
    void rejectsBrokenCursors_data();
    void rejectsBrokenCursors();
    void everyTruncationOfACursorFailsCleanly();
    void readCursorFileRefusesFifoAndMissingFile();
    void decodesEveryDepthExactly_data();
    void decodesEveryDepthExactly();

    void reporterShowsEveryReportOutsideOperations();
    void reporterSuppressesAndCountsWithinOperation();
    void reporterNestedOperationsKeepTheirOwnCounts();
    void suppressedText_data();
    void suppressedText();
    void realMessageBoxHasTitleIconButtonAndCheckBox();
    void messageBeforeTheWindowShowsIsCentredOnTheScreen();

    void statusProgressBarShowsTextVerbatim();
    void countedStatus_data();
    void countedStatus();
    void progressBarShowsWholePercent_data();
    void progressBarShowsWholePercent();
    void operationBusyIsTheHourglass();
    void operationMessageCommitsPendingRowsFirst();
    void operationQuestionIsTrueOnlyForYes_data();
    void operationQuestionIsTrueOnlyForYes();
    void stoppedOperationShowsNothingAndYieldsNothing();

    void dialogResultParts_data();
    void dialogResultParts();
    void addFilesDialogOffersEveryFile();

private:
    // Holds the settings for the whole run: usePrivateSettings gets its path in initTestCase, and
    // as a member the folder stays on disk until the test object is destroyed after the last test.
    QTemporaryDir m_settings;
};

// Runs once before the first test, so every later test reads and writes settings under the
// temporary folder; a failed check here stops the whole run.
void TestAppParts::initTestCase()
{
    QVERIFY(m_settings.isValid());
    usePrivateSettings(m_settings.path());
}

// The rows show the rule: the last word is dropped, then further words while the rest is over 40
// characters. A single word is kept but cut to 40, and a trailing blank costs no word.
void TestAppParts::applicationTitle_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("title");
    QTest::newRow("product name") << "Quillfacet Software"
                                  << "Quillfacet";
    QTest::newRow("short name still loses its last word") << "A B C"
                                                          << "A B";
    // Dropping Iota leaves 45 characters (38 letters and 7 blanks), still over 40, so Theta goes
    // too and 39 remain.
    QTest::newRow("long name cut word by word to 40") << "Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Iota"
                                                      << "Alpha Beta Gamma Delta Epsilon Zeta Eta";
    // Twenty a's, a blank, twenty b's, a blank and c make 43 characters; dropping c leaves 41, one
    // over the limit, so the b's go as well.
    QTest::newRow("exactly 41 after the first cut loses another word")
            << QString(QString(20, u'a') + u' ' + QString(20, u'b') + u' ' + u'c') << QString(20, u'a');
    QTest::newRow("one word is kept") << "Quillfacet"
                                      << "Quillfacet";
    // With no blank to cut at, 45 x's are cut to their first 40.
    QTest::newRow("one long word is cut to 40") << QString(45, u'x') << QString(40, u'x');
    QTest::newRow("trailing blank") << "Quillfacet "
                                    << "Quillfacet";
    QTest::newRow("empty") << ""
                           << "";
}

void TestAppParts::applicationTitle()
{
    QFETCH(QString, product);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(product), title);
}

// Each constant must equal its full text, trailing blank included; the last row shows that
// Tag::ofForm1 builds the same form for a handler that has no constant of its own.
void TestAppParts::windowTagsReadAsReported_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Form_Load") << Tag::FormLoad << "in Quillfacet2021/08/31.Form1.Form_Load ";
    QTest::newRow("Help") << Tag::Help << "in Quillfacet2021/08/31.Form1.PushButton7_Click ";
    QTest::newRow("samples") << Tag::LoadSamples << "in Quillfacet2021/08/31.Form1.PushButton8_Click ";
    QTest::newRow("add files") << Tag::AddFiles << "in Quillfacet2021/08/31.Form1.PushButton5_Click ";
    QTest::newRow("list files") << Tag::LoadLists << "in Quillfacet2021/08/31.Form1.PushButton3_Click ";
    QTest::newRow("clear file list") << Tag::ClearFileList << "in Quillfacet2021/08/31.Form1.PushButton11_Click ";
    QTest::newRow("clear results") << Tag::ClearResults << "in Quillfacet2021/08/31.Form1.PushButton9_Click ";
    QTest::newRow("extraction") << Tag::Extract << "in Quillfacet2021/08/31.Form1.PushButton4_Click ";
    QTest::newRow("size conversion") << Tag::ConvertUnit << "in Quillfacet2021/08/31.Form1.ConvertUnitTo ";
    QTest::newRow("text report") << Tag::SaveReport << "in Quillfacet2021/08/31.Form1.PushButton6_Click ";
    QTest::newRow("clipboard") << Tag::Clipboard << "in Quillfacet2021/08/31.Form1.PushButton18_Click ";
    QTest::newRow("spreadsheet") << Tag::Spreadsheet << "in Quillfacet2021/08/31.Form1.PushButton12_Click ";
    QTest::newRow("a handler without a guard")
            << Tag::ofForm1(u"ListView2_KeyDown") << "in Quillfacet2021/08/31.Form1.ListView2_KeyDown ";
}

void TestAppParts::windowTagsReadAsReported()
{
    QFETCH(QString, tag);
    QFETCH(QString, expected);
    QCOMPARE(tag, expected);
}

// Names are relative to a temporary folder that pathExists fills anew for each row.
void TestAppParts::pathExists_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("exists");
    QTest::newRow("existing file") << "file.txt" << true;
    QTest::newRow("deleted file") << "deleted.txt" << false;
    QTest::newRow("missing file") << "nothing.txt" << false;
    QTest::newRow("file in a missing folder") << "nofolder/file.txt" << false;
    // A name below a plain file must count as missing.
    QTest::newRow("file used as a folder") << "file.txt/x" << false;
    QTest::newRow("existing folder") << "folder" << true;
    // The link points at a name that is never created, so PathExists must follow the link to its
    // target rather than see the link itself.
    QTest::newRow("dangling link") << "dangling" << false;
    QTest::newRow("name with blanks and umlaut") << "Grüße mit Blank.txt" << true;
}

// Each row builds its own folder: three empty files, one of them checked and then removed, a
// subfolder and a link to a missing target. Only then does it ask about one name.
void TestAppParts::pathExists()
{
    QFETCH(QString, relative);
    QFETCH(bool, exists);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &name :
         {QStringLiteral("file.txt"), QStringLiteral("deleted.txt"), QStringLiteral("Grüße mit Blank.txt")}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Checking deleted.txt before removing it makes its row a name that existed and is now gone,
    // not one that never was.
    QVERIFY(PathExists(dir.filePath(QStringLiteral("deleted.txt"))));
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("deleted.txt"))));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // QFile::link takes the target first, so the link named dangling points at gone, which is
    // never created.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("dangling"))));

    QCOMPARE(PathExists(dir.filePath(relative)), exists);
}

// A missing path is an answer, not an error: PathExists raises nothing inside a guard, and the
// guard still reports the next real failure.
void TestAppParts::pathExistsInsideGuardLeavesItArmed()
{
    QVERIFY(!PathExists(QString()));
    // A name with a NUL character inside must come back false, like the empty name above.
    QVERIFY(!PathExists(QString::fromUtf8("/tmp\0x", 6)));

    RecordingReporter reporter;
    Guard guard(reporter, Tag::FormLoad);
    // Guard::run takes the line a failure inside it is reported under; nothing fails here, since
    // the lookup only returns false.
    guard.run(104, [] { QVERIFY(!PathExists(QStringLiteral("/no/such/file"))); });
    guard.run(106, [] { throw Failure(481, QStringLiteral("Invalid picture")); });
    // Only 106 is recorded, so the check under 104 neither reported anything nor stopped the guard
    // from reporting the throw under 106.
    QCOMPARE(reporter.lines(), QList<int>{106});
}

// Each row gives a cursor file, its expected size and hot spot, one pixel that must be opaque and
// one that must be transparent; an x of -1 skips the transparent check.
void TestAppParts::decodeCursor_data()
{
    using namespace cursorbytes;
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("hotSpot");
    QTest::addColumn<QPoint>("opaquePixel");
    QTest::addColumn<QPoint>("transparentPixel");

    QTest::newRow("32-bit with alpha") << cursorFile(dib32(32), 32, 5, 7) << QSize(32, 32) << QPoint(5, 7)
                                       << QPoint(3, 3) << QPoint(30, 3);
    // dib1 stores the bottom row first, and its mask hides only that first stored row, so row 15
    // is transparent and row 3 opaque.
    QTest::newRow("1-bit with mask") << cursorFile(dib1(16), 16, 15, 0) << QSize(16, 16) << QPoint(15, 0)
                                     << QPoint(3, 3) << QPoint(3, 15);
    // The PNG is filled with one opaque colour, so it has no transparent pixel to check.
    QTest::newRow("PNG payload") << cursorFile(png(24), 24, 2, 3) << QSize(24, 24) << QPoint(2, 3) << QPoint(0, 0)
                                 << QPoint(-1, -1);
    // A hot spot of (200, 9) on an 8 by 8 image is kept inside it: each coordinate ends at most at
    // 7.
    QTest::newRow("hot spot outside is kept inside")
            << cursorFile(dib32(8), 8, 200, 9) << QSize(8, 8) << QPoint(7, 7) << QPoint(0, 0) << QPoint(7, 0);
    // Type 1 marks an icon. Its hot-spot fields are ignored and the hot spot is (0, 0).
    QTest::newRow("icon has no hot spot")
            << cursorFile(dib32(8), 8, 1, 32, 1) << QSize(8, 8) << QPoint(0, 0) << QPoint(0, 0) << QPoint(7, 0);
}

void TestAppParts::decodeCursor()
{
    QFETCH(QByteArray, file);
    QFETCH(QSize, size);
    QFETCH(QPoint, hotSpot);
    QFETCH(QPoint, opaquePixel);
    QFETCH(QPoint, transparentPixel);

    const CursorImage cursor = decodeCursorFile(file);
    QCOMPARE(cursor.image.size(), size);
    QCOMPARE(cursor.hotSpot, hotSpot);
    QCOMPARE(qAlpha(cursor.image.pixel(opaquePixel)), 255);
    if (transparentPixel.x() >= 0)
        QCOMPARE(qAlpha(cursor.image.pixel(transparentPixel)), 0);
}

// cursorFile lays out a 6-byte header, a 16-byte entry and the payload at offset 22. Entry fields
// sit at bytes 6 to 21 and the 40-byte image header starts at 22; each row below spoils one of
// them.
void TestAppParts::rejectsBrokenCursors_data()
{
    using namespace cursorbytes;
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("This is not a cursor at all, just some text.\n");
    QTest::newRow("bitmap file") << QByteArray("BM") + QByteArray(60, '\0');
    // Bytes 4 and 5 hold the image count; zeroing them leaves a file with no images.
    QTest::newRow("no images") << cursorFile(dib32(8), 8, 0, 0).replace(4, 2, QByteArray(2, '\0'));
    // Bytes 18 to 21 hold the payload offset, and 0xffff points far past the end of this short
    // file.
    QTest::newRow("offset past the end") << cursorFile(dib32(8), 8, 0, 0).replace(18, 4, QByteArray("\xff\xff\0\0", 4));
    QByteArray wide = cursorFile(dib32(8), 8, 0, 0);
    // Bytes 22 + 4 and 22 + 5 are the low bytes of the width, here set to 0x1001.
    wide[22 + 4] = char(0x01);
    wide[22 + 5] = char(0x10); // 4097 pixels wide
    QTest::newRow("too wide") << wide;
    QByteArray odd = cursorFile(dib32(8), 8, 0, 0);
    odd[22 + 8] = char(15); // height not doubled
    QTest::newRow("odd height") << odd;
    QByteArray compressed = cursorFile(dib32(8), 8, 0, 0);
    // Byte 22 + 16 is the low byte of the compression field, so this image claims compression 1.
    compressed[22 + 16] = char(1);
    QTest::newRow("compressed") << compressed;
    QByteArray depth = cursorFile(dib32(8), 8, 0, 0);
    // Byte 22 + 14 is the bit count, set to 16, a depth that must be refused.
    depth[22 + 14] = char(16);
    QTest::newRow("16 bits per pixel") << depth;
    // 40 header bytes, 8 palette bytes and 8 colour rows of 4 bytes keep the picture but cut off
    // the whole AND mask, which a 1-bit image needs.
    QTest::newRow("1-bit without its mask") << cursorFile(dib1(8).left(40 + 8 + 4 * 8), 8, 0, 0);
    // A valid PNG signature followed by bytes that are not PNG data must still fail.
    QTest::newRow("broken PNG") << cursorFile(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(30, 'x'), 8, 0, 0);
}

// Every row must throw a Failure with code 481 and the text Invalid picture. A normal return fails
// the test, and so does any other exception, which leaves the try.
void TestAppParts::rejectsBrokenCursors()
{
    QFETCH(QByteArray, file);
    try {
        decodeCursorFile(file);
        QFAIL("a broken cursor was accepted");
    } catch (const Failure &f) {
        QCOMPARE(f.code(), 481);
        QCOMPARE(f.description(), QStringLiteral("Invalid picture"));
    }
}

void TestAppParts::everyTruncationOfACursorFailsCleanly()
{
    using namespace cursorbytes;
    // A 32-bit image may come without its AND mask, so only cuts before the
    // mask must fail; none may read past the data (ASan/valgrind would tell).
    for (const QByteArray &whole : {cursorFile(dib1(16), 16, 1, 1), cursorFile(dib32(16), 16, 1, 1)}) {
        // Side 16 gives a mask stride of ((16 + 31) / 32) * 4 = 4 bytes over 16 rows, so the mask
        // is the last 64 bytes of each file.
        const int withoutMask = int(whole.size()) - 4 * 16;
        for (int length = 0; length < whole.size(); ++length) {
            bool failed = false;
            try {
                decodeCursorFile(whole.left(length));
            } catch (const Failure &f) {
                // Only a Failure of code 481 counts as failing cleanly; any other exception leaves
                // the try and ends the test.
                failed = f.code() == 481;
            }
            // Cuts inside the last 64 bytes are not checked for either file: they may fail or
            // decode.
            if (length < withoutMask)
                QVERIFY2(failed, qPrintable(QStringLiteral("cut at %1 of %2").arg(length).arg(whole.size())));
        }
    }
}

// A FIFO named like a cursor must fail at once with 481, a missing file with the file-not-found
// code, and a real file must decode.
void TestAppParts::readCursorFileRefusesFifoAndMissingFile()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("HAND-M.CUR"));
    // mkfifo returns 0 on success. The FIFO never gets a writer, so a blocking open for reading
    // would hang the test.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    try {
        readCursorFile(fifo); // must not wait for a writer
        QFAIL("a FIFO was read as a cursor");
    } catch (const Failure &f) {
        QCOMPARE(f.code(), 481);
    }
    try {
        readCursorFile(dir.filePath(QStringLiteral("missing.cur")));
        QFAIL("a missing file was read");
    } catch (const Failure &f) {
        QCOMPARE(f.code(), int(FailureCode::FileNotFound));
    }
    QFile real(dir.filePath(QStringLiteral("real.cur")));
    QVERIFY(real.open(QIODevice::WriteOnly));
    real.write(cursorbytes::cursorFile(cursorbytes::dib32(32), 32, 4, 4));
    real.close();
    // The hot spot written as (4, 4) reads back, so the whole path from file to decoder works.
    QCOMPARE(readCursorFile(real.fileName()).hotSpot, QPoint(4, 4));
}

// Rows cover depths 1, 4, 8, 24 and 32 at sides 16, 32 and 48. Each pair gives bits and colours;
// picture() makes the expected image and dib() encodes that same image.
void TestAppParts::decodesEveryDepthExactly_data()
{
    // Each depth a cursor file can hold, round the picture it was made from;
    // Qt's own ICO/CUR reader, by comparison, leaves out the mask of 24-bit
    // images and shows 32-bit ones without alpha as wholly transparent.
    using namespace cursorbytes;
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QImage>("picture");
    // {4, 5} and {8, 40} give palettes smaller than the depth allows, so the header's colour
    // count, not the depth, must size the palette.
    for (const auto &[bits, colours] : {std::pair{1, 2}, {4, 16}, {4, 5}, {8, 256}, {8, 40}, {24, 256}, {32, 256}})
        for (const int side : {16, 32, 48})
            QTest::addRow("%d bits, %d colours, %d pixels", bits, colours, side)
                    << cursorFile(dib(picture(side, colours), bits), side, 3, 4) << picture(side, colours);
    QImage faded = picture(32, 256);
    // One pixel of alpha 128 checks that 32-bit alpha is taken as stored, not as simply on or off.
    faded.setPixel(1, 1, qRgba(10, 20, 30, 128));
    QTest::newRow("32 bits, half alpha") << cursorFile(dib(faded, 32), 32, 0, 0) << faded;
    QByteArray noAlpha = dib(picture(32, 256), 32);
    // Past the 40-byte header each pixel takes 4 bytes, and the fourth is alpha. Zeroing all 1024
    // alphas leaves the AND mask to decide transparency.
    for (int k = 0; k < 32 * 32; ++k)
        noAlpha[40 + 4 * k + 3] = '\0';
    QTest::newRow("32 bits, no alpha: the mask decides") << cursorFile(noAlpha, 32, 0, 0) << picture(32, 256);
}

// Every pixel is compared as a whole QRgb, so a masked pixel must come out as 0 in all four
// channels. In the 256-colour picture, palette entry 0 is (0, 0, 7), the colour at (0, 0), and it
// must not show through under the mask.
void TestAppParts::decodesEveryDepthExactly()
{
    QFETCH(QByteArray, file);
    QFETCH(QImage, picture);
    const QImage image = decodeCursorFile(file).image;
    QCOMPARE(image.format(), QImage::Format_ARGB32);
    QCOMPARE(image.size(), picture.size());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QVERIFY2(image.pixel(x, y) == picture.pixel(x, y), qPrintable(QStringLiteral("(%1, %2): %3, not %4")
                                                                                  .arg(x)
                                                                                  .arg(y)
                                                                                  .arg(image.pixel(x, y), 8, 16)
                                                                                  .arg(picture.pixel(x, y), 8, 16)));
}

namespace {
// Stands in for the message box: it records each request and answers tick-box questions from a
// queue.
struct MessageLog
{
    QList<MessageRequest> requests;
    QList<bool> tickAnswers; // answers for the next reports, false when used up

    // The returned function captures this, so the log must outlive any reporter that holds it. A
    // request without tick-box text leaves the queue untouched.
    MessageFunction function()
    {
        return [this](const MessageRequest &r) {
            requests.append(r);
            MessageAnswer a;
            if (!r.checkBoxText.isEmpty() && !tickAnswers.isEmpty())
                a.checkBoxTicked = tickAnswers.takeFirst();
            return a;
        };
    }
};
} // namespace

// Outside an operation each report opens its own box, even two identical ones. Once muted, a
// report is dropped without a box.
void TestAppParts::reporterShowsEveryReportOutsideOperations()
{
    MessageLog log;
    MessageBoxReporter reporter(log.function());
    reporter.report(QStringLiteral("File not found"), Tag::Extract, 206);
    reporter.report(QStringLiteral("File not found"), Tag::Extract, 214);
    QCOMPARE(log.requests.size(), 2);
    const MessageRequest &r = log.requests.first();
    QCOMPARE(r.title, QStringLiteral("Application Error"));
    QCOMPARE(r.icon, QMessageBox::Warning);
    QCOMPARE(r.text, errorReportText(QStringLiteral("File not found"), Tag::Extract, 206, DefaultSupportAddress));
    QVERIFY2(r.checkBoxText.isEmpty(), "outside an operation there is nothing to suppress");

    reporter.setMuted(true);
    reporter.report(QStringLiteral("x"), Tag::Extract, 206);
    QCOMPARE(log.requests.size(), 2);
}

void TestAppParts::reporterSuppressesAndCountsWithinOperation()
{
    MessageLog log;
    // The first box is left unticked and the second is ticked, so the reports after it are
    // counted, not shown.
    log.tickAnswers = {false, true};
    MessageBoxReporter reporter(log.function());
    {
        MessageBoxReporter::Operation op(reporter);
        for (int line = 206; line <= 216; line += 2)
            reporter.report(QStringLiteral("File not found"), Tag::Extract, line);
        QCOMPARE(log.requests.size(), 2);
        QCOMPARE(log.requests.at(0).checkBoxText, QStringLiteral("Don't show further errors of this operation"));
    }
    // Leaving the operation's scope shows one more box, with the count of what was held back.
    QCOMPARE(log.requests.size(), 3);
    QCOMPARE(log.requests.last().text, QStringLiteral("4 further error reports were not shown."));
    QCOMPARE(log.requests.last().title, QStringLiteral("Application Error"));

    // The next operation starts showing again.
    {
        MessageBoxReporter::Operation op(reporter);
        reporter.report(QStringLiteral("again"), Tag::Extract, 206);
    }
    QCOMPARE(log.requests.size(), 4);
    // Report text opens with the message and a CR LF pair before the rest of the report.
    QVERIFY(log.requests.last().text.startsWith(QStringLiteral("again\r\n")));
}

void TestAppParts::reporterNestedOperationsKeepTheirOwnCounts()
{
    MessageLog log;
    // The outer operation's first box is ticked. The inner one's box gets false, so only the outer
    // operation holds reports back.
    log.tickAnswers = {true, false};
    MessageBoxReporter reporter(log.function());
    {
        MessageBoxReporter::Operation outer(reporter);
        reporter.report(QStringLiteral("outer 1"), Tag::Extract, 206); // ticked
        reporter.report(QStringLiteral("outer 2"), Tag::Extract, 206); // counted
        {
            MessageBoxReporter::Operation inner(reporter);                // a click handled during a yield
            reporter.report(QStringLiteral("inner"), Tag::AddFiles, 132); // shown, not ticked
        }
        // The inner operation ended with nothing held back, so it added no summary box.
        QCOMPARE(log.requests.size(), 2);
        reporter.report(QStringLiteral("outer 3"), Tag::Extract, 206); // counted
    }
    QCOMPARE(log.requests.size(), 3);
    QCOMPARE(log.requests.at(1).text.left(5), QStringLiteral("inner"));
    // The outer summary counts outer 2 and outer 3 only; the inner report does not enter it.
    QCOMPARE(log.requests.at(2).text, QStringLiteral("2 further error reports were not shown."));
}

// The word form follows the count, singular only for 1, and the number has no group separators.
void TestAppParts::suppressedText_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("one") << 1 << "1 further error report was not shown.";
    QTest::newRow("two") << 2 << "2 further error reports were not shown.";
    QTest::newRow("many") << 100000 << "100000 further error reports were not shown.";
}

void TestAppParts::suppressedText()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(MessageBoxReporter::suppressedText(count), text);
}

// QTimer::singleShot with 0 fires once the modal box's own event loop runs. The lambda inspects
// the open box, ticks it and clicks OK, which ends showMessageBox.
void TestAppParts::realMessageBoxHasTitleIconButtonAndCheckBox()
{
    MessageRequest request;
    request.title = QStringLiteral("Application Error");
    request.icon = QMessageBox::Warning;
    request.text = errorReportText(QStringLiteral("<b>not markup</b>"), Tag::Extract, 206, DefaultSupportAddress);
    request.checkBoxText = MessageBoxReporter::SuppressText;

    bool seen = false;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        // Set only after the box was found: a failed QVERIFY returns from the lambda, not from the
        // test, and the later check of seen catches that.
        seen = true;
        QCOMPARE(box->windowTitle(), request.title);
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        // Plain text shows the bold tags in the report as characters, not as formatting.
        QCOMPARE(box->textFormat(), Qt::PlainText);
        // Bare carriage returns become line breaks on screen.
        QVERIFY(box->text().contains(QStringLiteral("at line 206\n\nPlease email")));
        QVERIFY(box->checkBox());
        QCOMPARE(box->checkBox()->text(), MessageBoxReporter::SuppressText);
        box->checkBox()->setChecked(true);
        box->button(QMessageBox::Ok)->click();
    });
    const MessageAnswer answer = showMessageBox(nullptr, request);
    QVERIFY(seen);
    QVERIFY(answer.checkBoxTicked);

    // Emptying the request removes the tick-box text and the icon, so the second box has neither
    // and the answer is not ticked.
    request = {};
    request.title = QStringLiteral("Quillfacet");
    request.text = QStringLiteral("Done.");
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QVERIFY(!box->checkBox());
        box->button(QMessageBox::Ok)->click();
    });
    QVERIFY(!showMessageBox(nullptr, request).checkBoxTicked);
}

// A report during start-up comes while the window is not yet shown: the box
// stands in the middle of the screen, not over the hidden window's corner.
void TestAppParts::messageBeforeTheWindowShowsIsCentredOnTheScreen()
{
    // The hidden widget stands at the screen's top-left corner; a box centred on it would sit near
    // (268, 366), far from the screen's centre.
    QWidget hidden;
    hidden.setGeometry(0, 0, 536, 733);
    QVERIFY(!hidden.isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

    MessageRequest request;
    request.title = QStringLiteral("Application Error");
    request.text = QStringLiteral("Type mismatch");
    QPoint centre;
    bool seen = false;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen = true;
        centre = box->frameGeometry().center();
        box->button(QMessageBox::Ok)->click();
    });
    showMessageBox(&hidden, request);
    QVERIFY(seen);
    const QPoint offset = centre - screen.center();
    QVERIFY2(offset.manhattanLength() <= 4, qPrintable(QStringLiteral("box centre %1,%2, screen centre %3,%4")
                                                               .arg(centre.x())
                                                               .arg(centre.y())
                                                               .arg(screen.center().x())
                                                               .arg(screen.center().y())));
}

// At a value of 42 out of 100, filling in placeholders would put 42 for %p and %v; setStatus must
// leave them as typed.
void TestAppParts::statusProgressBarShowsTextVerbatim()
{
    StatusProgressBar bar;
    bar.setRange(0, 100);
    bar.setValue(42);
    bar.setStatus(QStringLiteral("Processing: 100%p %v %m.txt"));
    QCOMPARE(bar.text(), QStringLiteral("Processing: 100%p %v %m.txt"));
    bar.setStatus(QStringLiteral("Progress Bar"));
    QCOMPARE(bar.text(), QStringLiteral("Progress Bar"));
    QCOMPARE(bar.format(), QStringLiteral("Progress Bar"));
}

namespace {

// A window operation over its own bar, pointer and lists.
struct OperationParts
{
    // Members are built in declaration order, so the window, the pointer, both models and the bar
    // exist before operation takes them, and they are destroyed after it.
    QWidget window;
    WindowPointer pointer{window};
    FileListModel files;
    ResultsModel results;
    StatusProgressBar bar;
    WindowOperation operation{bar, pointer, files, results};
    QList<MessageRequest> shown;

    // Each message goes to shown with a default answer instead of a box, so tests can inspect what
    // would be displayed.
    OperationParts()
    {
        bar.setRange(0, 100);
        operation.setTitle(QStringLiteral("Quillfacet"));
        operation.setMessageFunction([this](const MessageRequest &r) {
            shown.append(r);
            return MessageAnswer{};
        });
    }
};

} // namespace

// The locale decides the group separator in both numbers: a comma in English, a full stop in
// German.
void TestAppParts::countedStatus_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<qint64>("file");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("status");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("small") << english << qint64(1) << qint64(3) << "Processing: a.txt (1 of 3)";
    QTest::newRow("grouped") << english << qint64(1234) << qint64(100000) << "Processing: a.txt (1,234 of 100,000)";
    QTest::newRow("German digits") << QLocale(QLocale::German, QLocale::Germany) << qint64(1234) << qint64(100000)
                                   << "Processing: a.txt (1.234 of 100.000)";
}

void TestAppParts::countedStatus()
{
    QFETCH(QLocale, locale);
    QFETCH(qint64, file);
    QFETCH(qint64, total);
    QFETCH(QString, status);
    QCOMPARE(qf::countedStatus(QStringLiteral("Processing: a.txt"), file, total, locale), status);
}

// The bar shows the whole part of a percentage, held within 0 to 100; not-a-number and infinity
// both give 0.
void TestAppParts::progressBarShowsWholePercent_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("shown");
    QTest::newRow("start") << 1.0 << 1;
    // Two thirds of 100 is 66.67, shown as 66 because the fraction is cut.
    QTest::newRow("a third is cut, not rounded") << 100.0 / 3.0 * 2.0 << 66;
    QTest::newRow("just below 100") << 99.999 << 99;
    QTest::newRow("100") << 100.0 << 100;
    // Values just over 100 are held at 100.
    QTest::newRow("100.05 on the last rows of long tables") << 100.05 << 100;
    QTest::newRow("below 0") << -0.5 << 0;
    QTest::newRow("not a number") << std::nan("") << 0;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 0;
}

void TestAppParts::progressBarShowsWholePercent()
{
    QFETCH(double, value);
    QFETCH(int, shown);
    OperationParts parts;
    // Starting at 50, which no row expects, shows that setProgress really wrote to the bar.
    parts.bar.setValue(50);
    parts.operation.setProgress(value);
    QCOMPARE(parts.bar.value(), shown);
    // The static barValue gives the same number without a bar.
    QCOMPARE(WindowOperation::barValue(value), shown);
    parts.operation.setStatus(QStringLiteral("Writing file: 100%v.txt"));
    QCOMPARE(parts.bar.text(), QStringLiteral("Writing file: 100%v.txt"));
}

// setBusy swaps the pointer between Busy with the wait cursor and Default with the arrow. isBusy
// reads the pointer's state, so it follows whoever set it.
void TestAppParts::operationBusyIsTheHourglass()
{
    OperationParts parts;
    QVERIFY(!parts.operation.isBusy());
    parts.operation.setBusy(true);
    QCOMPARE(parts.pointer.state(), WindowPointer::Busy);
    QCOMPARE(parts.window.cursor().shape(), Qt::WaitCursor);
    QVERIFY(parts.operation.isBusy());
    parts.operation.setBusy(false);
    QCOMPARE(parts.pointer.state(), WindowPointer::Default);
    QCOMPARE(parts.window.cursor().shape(), Qt::ArrowCursor);
    // Busy means the hourglass, whoever put it up.
    parts.pointer.setState(WindowPointer::Busy);
    QVERIFY(parts.operation.isBusy());
    parts.pointer.setState(WindowPointer::Custom);
    QVERIFY(!parts.operation.isBusy());
}

void TestAppParts::operationMessageCommitsPendingRowsFirst()
{
    OperationParts parts;
    // Appended rows wait unseen: both models still report no rows until the operation commits
    // them.
    parts.files.append(QStringList{QStringLiteral("/a"), QStringLiteral("/b")});
    parts.results.addColumn(QStringLiteral("Filename"), 7000);
    parts.results.appendRow(QStringList{QStringLiteral("/a")});
    QCOMPARE(parts.files.rowCount(), 0);
    QCOMPARE(parts.results.rowCount(), 0);
    int filesOnScreen = -1;
    int resultsOnScreen = -1;
    parts.operation.setMessageFunction([&](const MessageRequest &r) {
        parts.shown.append(r);
        filesOnScreen = parts.files.rowCount();
        resultsOnScreen = parts.results.rowCount();
        return MessageAnswer{};
    });
    // message commits the pending rows before the box opens, so the function sees 2 files and 1
    // result. The box carries the operation's title, no icon and OK alone.
    parts.operation.message(QStringLiteral("Done."));
    QCOMPARE(filesOnScreen, 2);
    QCOMPARE(resultsOnScreen, 1);
    QCOMPARE(parts.shown.size(), 1);
    QCOMPARE(parts.shown.first().text, QStringLiteral("Done."));
    QCOMPARE(parts.shown.first().title, QStringLiteral("Quillfacet"));
    QCOMPARE(parts.shown.first().icon, QMessageBox::NoIcon);
    QCOMPARE(parts.shown.first().buttons.toInt(), int(QMessageBox::Ok));
}

void TestAppParts::operationQuestionIsTrueOnlyForYes_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("clicked");
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes") << QMessageBox::Yes << true;
    QTest::newRow("No") << QMessageBox::No << false;
    QTest::newRow("closed without a button") << QMessageBox::NoButton << false;
}

void TestAppParts::operationQuestionIsTrueOnlyForYes()
{
    QFETCH(QMessageBox::StandardButton, clicked);
    QFETCH(bool, yes);
    OperationParts parts;
    parts.operation.setMessageFunction([&](const MessageRequest &r) {
        parts.shown.append(r);
        MessageAnswer answer;
        answer.button = clicked;
        return answer;
    });
    // Only Yes gives true; No and a box closed without a button both give false. The box offers
    // Yes and No.
    QCOMPARE(parts.operation.ask(QStringLiteral("Are you sure?")), yes);
    QCOMPARE(parts.shown.size(), 1);
    QCOMPARE(parts.shown.first().title, QStringLiteral("Quillfacet"));
    QCOMPARE(parts.shown.first().buttons.toInt(), (QMessageBox::Yes | QMessageBox::No).toInt());
}

void TestAppParts::stoppedOperationShowsNothingAndYieldsNothing()
{
    // The first yield of an operation's life always lets pending events run.
    OperationParts running;
    bool ran = false;
    QMetaObject::invokeMethod(
            &running.window, [&] { ran = true; }, Qt::QueuedConnection);
    running.operation.yield();
    QVERIFY(ran);
    QVERIFY(!running.operation.stopRequested());

    // After requestStop, yield leaves queued events waiting, and message, ask and show display
    // nothing: ask gives false and show gives NoButton.
    OperationParts stopped;
    stopped.operation.requestStop();
    QVERIFY(stopped.operation.stopRequested());
    bool ranWhileStopped = false;
    QMetaObject::invokeMethod(
            &stopped.window, [&] { ranWhileStopped = true; }, Qt::QueuedConnection);
    stopped.operation.yield();
    QVERIFY(!ranWhileStopped);
    stopped.operation.message(QStringLiteral("Done."));
    QVERIFY(!stopped.operation.ask(QStringLiteral("Are you sure?")));
    MessageRequest report;
    report.title = MessageBoxReporter::Title;
    // A stopped operation does not show even a report titled as an error report.
    QCOMPARE(stopped.operation.show(report).button, QMessageBox::NoButton);
    QVERIFY(stopped.shown.isEmpty());
    // Let the queued call run before its flag goes out of scope.
    QTRY_VERIFY(ranWhileStopped);
}

// The first part is the folder and the rest are names relative to it, in selection order. One file
// comes back as its full path alone, and a cancel as an empty list.
void TestAppParts::dialogResultParts_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("cancelled") << "/data" << QStringList{} << QStringList{};
    QTest::newRow("one file is its full path") << "/data" << QStringList{"/data/a.txt"} << QStringList{"/data/a.txt"};
    QTest::newRow("several in a folder") << "/data" << QStringList{"/data/b.txt", "/data/a.txt"}
                                         << QStringList{"/data", "b.txt", "a.txt"};
    QTest::newRow("several in the root") << "/" << QStringList{"/a.txt", "/b.txt"}
                                         << QStringList{"/", "a.txt", "b.txt"};
    // A name typed with a subfolder keeps that subfolder in its relative part.
    QTest::newRow("typed name in a subfolder")
            << "/data" << QStringList{"/data/a.txt", "/data/sub/c.txt"} << QStringList{"/data", "a.txt", "sub/c.txt"};
}

void TestAppParts::dialogResultParts()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, selected);
    QFETCH(QStringList, parts);
    QCOMPARE(qf::dialogResultParts(folder, selected), parts);
}

// README has no dot and x;y holds the filter's separator; the name filter may grey out neither of
// them.
void TestAppParts::addFilesDialogOffersEveryFile()
{
    QTemporaryDir dir;
    for (const QString &name : {QStringLiteral("README"), QStringLiteral("a.txt"), QStringLiteral("x;y")}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QFileDialog dialog;
    configureAddFilesDialog(dialog);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files"));
    QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFiles);
    // Qt's own dialog is needed for findChild to reach its combo box and its file model.
    QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(dialog.nameFilters(), QStringList{QStringLiteral("All Files (*.*;*.*)")});
    auto *combo = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    QVERIFY(combo);
    QCOMPARE(combo->currentText(), QStringLiteral("All Files (*.*;*.*)"));

    auto *model = dialog.findChild<QFileSystemModel *>();
    QVERIFY(model);
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    dialog.setDirectory(dir.path());
    // The model loads folders in the background, so indexes are asked for only after
    // directoryLoaded.
    QVERIFY(loaded.wait());
    for (const QString &name : {QStringLiteral("README"), QStringLiteral("a.txt"), QStringLiteral("x;y")}) {
        const QModelIndex index = model->index(dir.filePath(name));
        QVERIFY2(index.isValid(), qPrintable(name));
        QVERIFY2(model->flags(index).testFlag(Qt::ItemIsEnabled), qPrintable(name + QStringLiteral(" is greyed")));
    }
    // Choosing the entry again, as a user does, keeps every file offered.
    emit combo->activated(0);
    emit combo->textActivated(combo->currentText());
    QCOMPARE(model->nameFilters(), QStringList{QStringLiteral("*")});
}

QTEST_MAIN(TestAppParts)
#include "tst_app_parts.moc"
