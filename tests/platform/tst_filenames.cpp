/*
 * Checks that file names, which Linux keeps as raw bytes, survive the trip to QString and back.
 * decodeFileName turns bytes into text, and encodeFileName must give back the very same bytes for
 * every row. isExactFileName says whether the text is plain UTF-8 of the bytes, and
 * displayFileName gives the shown form, with U+FFFD for bad bytes. A further slot checks that
 * different bytes never decode to the same text.
 */
#include "platform/FileNames.h"

#include <QTest>

using namespace qf::platform;

class TestFileNames : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void distinctBytesNeverShareText();
};

void TestFileNames::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QString>("shown");

    QTest::newRow("ascii") << QByteArray("plain.txt") << true << QStringLiteral("plain.txt");
    // Decoding does not strip a leading byte order mark; it stays part of the name.
    QTest::newRow("leading BOM kept") << QByteArray("\xEF\xBB\xBFsecret.txt") << true
                                      << (QChar(0xFEFF) + QStringLiteral("secret.txt"));
    QTest::newRow("two leading BOMs kept")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx") << true << (QString(2, QChar(0xFEFF)) + u'x');
    QTest::newRow("accents") << QByteArray("caf\xC3\xA9") << true << QStringLiteral("caf\u00e9");
    QTest::newRow("astral") << QByteArray("\xF0\x9F\x98\x80.png") << true
                            << (QString::fromUcs4(U"\U0001F600") + QStringLiteral(".png"));
    QTest::newRow("stray byte") << QByteArray("bad\xFFname") << false << QStringLiteral("bad\uFFFDname");
    QTest::newRow("truncated sequence") << QByteArray("x\xC3") << false << QStringLiteral("x\uFFFD");
    // Each byte of an invalid sequence is shown as a U+FFFD of its own, so two bytes give two.
    QTest::newRow("overlong slash") << QByteArray("a\xC0\xAF") << false << QStringLiteral("a\uFFFD\uFFFD");
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << false << QStringLiteral("\uFFFD\uFFFD\uFFFD");
    QTest::newRow("latin-1 name") << QByteArray("r\xE9sum\xE9") << false << QStringLiteral("r\uFFFDsum\uFFFD");
    QTest::newRow("empty") << QByteArray() << true << QString();
}

void TestFileNames::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exact);
    QFETCH(QString, shown);

    const QString text = decodeFileName(bytes);
    QCOMPARE(encodeFileName(text), bytes);
    QCOMPARE(isExactFileName(text), exact);
    QCOMPARE(displayFileName(text), shown);
    // Only exact names equal their shown text and read back through utf8Text.
    if (exact) {
        QCOMPARE(text, shown);
        // Text stored as UTF-8 (a results cell) reads back as the name.
        QCOMPARE(utf8Text(bytes), text);
    }
}

void TestFileNames::distinctBytesNeverShareText()
{
    // "bad\xFF" must not read as the valid name "bad\uFFFD", nor as "bad".
    const QString invalid = decodeFileName(QByteArray("bad\xFF"));
    const QString replacement = decodeFileName(QByteArray("bad\xEF\xBF\xBD"));
    QVERIFY(invalid != replacement);
    QVERIFY(isExactFileName(replacement));
    QCOMPARE(encodeFileName(replacement), QByteArray("bad\xEF\xBF\xBD"));
    // Every single byte decodes to a text of its own.
    QSet<QString> seen;
    // Byte 0 is left out; the 255 distinct texts show that no two single bytes, valid or not,
    // collide.
    for (int b = 1; b < 256; ++b)
        seen.insert(decodeFileName(QByteArray(1, char(b))));
    QCOMPARE(seen.size(), 255);
}

QTEST_GUILESS_MAIN(TestFileNames)
#include "tst_filenames.moc"
