// The skin's url(...) names: each is checked before Qt may load it.
#include "TestTree.h"

#include "base/Failure.h"
#include "gui/SkinUrls.h"

#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

// Data-driven checks of qf::resolveSkinUrls: it either returns the sheet with each file name
// turned into a quoted, link-resolved full path, or throws qf::Failure for the whole sheet.
class TestAppearance : public QObject
{
    Q_OBJECT
private slots:
    // Each row pairs an input sheet with the sheet expected back. A %1 in the input is filled with
    // the program folder as given, so full paths and file URLs are tested as a skin would write
    // them.
    void skinUrls_data();
    void skinUrls();
};

void TestAppearance::skinUrls_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("expected"); // "%1": the program folder, links resolved; empty: refused

    // Every accepted row expects this same output. The name comes back in lower-case url( with
    // double quotes, as a full path under x, so bare names resolve against program/x.
    const QString image = QStringLiteral("QPushButton { background-image: url(\"%1/x/img.png\"); }");
    QTest::newRow("bare name beside the skin") << u"QPushButton { background-image: url(img.png); }"_qs << image;
    // Upper-case URL, blanks inside the parentheses and single quotes all give the one normalised
    // output.
    QTest::newRow("quoted, blanks, upper case") << u"QPushButton { background-image: URL( 'img.png' ); }"_qs << image;
    QTest::newRow("full path inside the folder") << u"QPushButton { background-image: url(%1/x/img.png); }"_qs << image;
    QTest::newRow("file URL") << u"QPushButton { background-image: url(file://%1/x/img.png); }"_qs << image;
    // inner-link.png is a link to img.png. The output names the target, img.png, not the link.
    QTest::newRow("link inside the folder to a file inside it")
            << u"QPushButton { background-image: url(inner-link.png); }"_qs << image;
    // A name starting with ":/" is left exactly as written.
    QTest::newRow("Qt resource left alone") << u"QPushButton { background-image: url(:/icons/a.png); }"_qs
                                            << u"QPushButton { background-image: url(:/icons/a.png); }"_qs;
    QTest::newRow("no url at all") << u"QPushButton { color: red; }"_qs << u"QPushButton { color: red; }"_qs;
    // pipe is a FIFO that the test body creates in program/x.
    QTest::newRow("FIFO") << u"QWidget { background-image: url(pipe); }"_qs << QString();
    QTest::newRow("character device") << u"QWidget { background-image: url(/dev/zero); }"_qs << QString();
    // The path climbs out of the program folder to outside.png, which exists but is still refused.
    QTest::newRow("file outside the folder")
            << u"QWidget { background-image: url(%1/../outside.png); }"_qs << QString();
    // The link's target, ../../outside.png seen from program/x, is the tree's outside.png beside
    // the program folder.
    QTest::newRow("link out of the folder") << u"QWidget { background-image: url(outer-link.png); }"_qs << QString();
    QTest::newRow("folder") << u"QWidget { background-image: url(sub); }"_qs << QString();
    QTest::newRow("missing file") << u"QWidget { background-image: url(nothing.png); }"_qs << QString();
    // large.png holds (1 << 20) + 1 = 1048577 bytes, one byte over 1 MiB.
    QTest::newRow("too large") << u"QWidget { background-image: url(large.png); }"_qs << QString();
    // One refused name fails the whole sheet, even when a good one comes first.
    QTest::newRow("second url bad") << u"QWidget { image: url(img.png); border-image: url(pipe); }"_qs << QString();
    // A url( with no closing parenthesis is refused rather than passed on.
    QTest::newRow("unfinished url") << u"QWidget { background-image: url(img.png"_qs << QString();
}

void TestAppearance::skinUrls()
{
    QFETCH(QString, sheet);
    QFETCH(QString, expected);
    TestTree tree;
    QVERIFY(tree.folder("program") && tree.folder("program/x") && tree.folder("program/x/sub"));
    QVERIFY(tree.file("program/x/img.png", "png") && tree.file("outside.png", "png"));
    // 1048577 bytes, just over the size limit.
    QVERIFY(tree.file("program/x/large.png", QByteArray((1 << 20) + 1, 'x')));
    QVERIFY(tree.fifo("program/x/pipe"));
    // The first argument is the link's target, written relative to the link's own folder.
    QVERIFY(tree.symlink("img.png", "program/x/inner-link.png"));
    QVERIFY(tree.symlink("../../outside.png", "program/x/outer-link.png"));
    // The tree may itself lie below a link (a temporary folder), which the
    // result resolves.
    const QString program = tree.at(u"program"_qs);
    // canonicalFilePath resolves every link, so the expected path matches the resolved one even
    // when the temporary folder lies under a link.
    const QString canonical = QFileInfo(program).canonicalFilePath();

    // arg is called only when a %1 is present, which avoids QString::arg's warning about a missing
    // place marker.
    const auto filled = [](const QString &text, const QString &folder) {
        return text.contains(u"%1") ? text.arg(folder) : text;
    };
    if (expected.isEmpty()) {
        // The input is filled with the unresolved folder and the expected output with the
        // canonical one, so the comparison also checks that links are resolved.
        QVERIFY_THROWS_EXCEPTION(qf::Failure, qf::resolveSkinUrls(filled(sheet, program), program));
    } else {
        QCOMPARE(qf::resolveSkinUrls(filled(sheet, program), program), filled(expected, canonical));
    }
}

QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
