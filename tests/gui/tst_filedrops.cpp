// What a drop hands on: the local paths of its URLs, each name's bytes kept.
#include "gui/FileDrops.h"
#include "platform/FileNames.h"

#include <QMimeData>
#include <QTest>
#include <QUrl>

class TestFileDrops : public QObject
{
    Q_OBJECT
private slots:
    void localPaths_data();
    void localPaths();
};

// Each row pairs a file URL, as the percent-encoded bytes a drop delivers, with the exact bytes
// the returned path must encode back to. An empty expected value means the drop must yield no path
// at all.
void TestFileDrops::localPaths_data()
{
    QTest::addColumn<QByteArray>("url");    // as the desktop sends it
    QTest::addColumn<QByteArray>("native"); // the bytes of the path handed on; empty: none
    QTest::newRow("plain") << QByteArray("file:///tmp/a%20b.txt") << QByteArray("/tmp/a b.txt");
    QTest::newRow("UTF-8") << QByteArray("file:///tmp/d%C3%A9j%C3%A0") << QByteArray("/tmp/d\xC3\xA9j\xC3\xA0");
    // The encoded bytes at the start of the name must reach the path unchanged and must not be
    // stripped as a marker.
    QTest::newRow("leading byte-order mark kept")
            << QByteArray("file:///tmp/%EF%BB%BFsecret.txt") << QByteArray("/tmp/\xEF\xBB\xBFsecret.txt");
    // A percent-escaped byte that is not valid UTF-8 must survive into the path, so the name still
    // encodes back to the bytes on disk.
    QTest::newRow("byte that is not UTF-8 kept")
            << QByteArray("file:///tmp/bad%FFname") << QByteArray("/tmp/bad\xFFname");
    QTest::newRow("localhost") << QByteArray("file://localhost/tmp/x") << QByteArray("/tmp/x");
    // A non-file scheme gives an empty list, not an empty path.
    QTest::newRow("not a local file") << QByteArray("https://example.org/x") << QByteArray();
}

// Builds a QMimeData with the single URL, as a drop would. It takes the paths from
// qf::localPathsOf and encodes the one path back with the platform file-name encoding to compare
// it byte for byte.
void TestFileDrops::localPaths()
{
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, native);
    QMimeData data;
    // QUrl::fromEncoded takes the escapes as given, so the raw bytes reach the code under test.
    data.setUrls({QUrl::fromEncoded(url)});
    const QStringList paths = qf::localPathsOf(&data);
    if (native.isEmpty()) {
        QVERIFY(paths.isEmpty());
        return;
    }
    QCOMPARE(paths.size(), 1);
    QCOMPARE(qf::platform::encodeFileName(paths.first()), native);
    // isExactFileName must match the UTF-8 validity of the expected bytes. It is true for the
    // plain, UTF-8, marker and localhost rows, and false for the row with the byte that is not
    // UTF-8.
    QCOMPARE(qf::platform::isExactFileName(paths.first()), QByteArrayView(native).isValidUtf8());
}

QTEST_MAIN(TestFileDrops)
#include "tst_filedrops.moc"
