/*
 * Table-driven test of qf::FixPathSlashes in both path styles: each row gives a style, an input
 * and the expected output, and the test compares the call's result, plus the one-argument form on
 * Posix rows. In both styles, runs of the separator collapse pair by pair, so three become two and
 * four become two. A leading run ends as two backslashes on Windows but as one slash on Posix. The
 * other style's separator is left alone.
 */
#include "filelist/PathSlashes.h"

#include <QTest>

// Registering PathStyle as a metatype lets it serve as a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(qf::PathStyle)

using qf::PathStyle;

class TestPathSlashes : public QObject
{
    Q_OBJECT
private slots:
    void fixPathSlashes_data();
    void fixPathSlashes();
};

void TestPathSlashes::fixPathSlashes_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    const auto win = [](const char *name, const char *in, const char *out) {
        QTest::newRow(name) << PathStyle::Windows << QString::fromUtf8(in) << QString::fromUtf8(out);
    };
    // A run of three splits into one pair and one single, and only the pair shrinks, so three
    // backslashes become two.
    win("win: pairs collapse without overlap", R"(C:\\x\\\y)", R"(C:\x\\y)");
    // A leading run of any length, from one to five in these rows, ends as exactly two
    // backslashes, the form a network path starts with.
    win("win: four leading become two", R"(\\\\server\x)", R"(\\server\x)");
    win("win: one leading becomes two", R"(\x)", R"(\\x)");
    win("win: lone separator", R"(\)", R"(\\)");
    win("win: only separators", R"(\\\\\)", R"(\\)");
    win("win: empty", "", "");
    win("win: clean path unchanged", R"(C:\x)", R"(C:\x)");
    win("win: root joined to a name", R"(C:\\a.txt)", R"(C:\a.txt)");
    win("win: network folder keeps its pair", R"(\\server\share\dir\\a.txt)", R"(\\server\share\dir\a.txt)");
    win("win: run of four inside", R"(a\\\\b)", R"(a\\b)");
    win("win: trailing pair", R"(a\\)", R"(a\)");
    win("win: slashes are not separators", "a//b", "a//b");

    const auto posix = [](const char *name, const char *in, const char *out) {
        QTest::newRow(name) << PathStyle::Posix << QString::fromUtf8(in) << QString::fromUtf8(out);
    };
    posix("posix: pairs collapse without overlap", "/c//x///y", "/c/x//y");
    // Unlike Windows, a Posix leading run of any length ends as a single slash.
    posix("posix: leading run becomes one", "////server/x", "/server/x");
    posix("posix: one leading stays one", "/x", "/x");
    posix("posix: lone separator", "/", "/");
    posix("posix: only separators", "/////", "/");
    posix("posix: empty", "", "");
    posix("posix: clean path unchanged", "/home/x", "/home/x");
    posix("posix: dropped root joined to a name", "//name", "/name");
    posix("posix: root folder of a scan", "//usr//bin/ls", "/usr/bin/ls");
    posix("posix: relative with pair", "a//b", "a/b");
    posix("posix: run of four inside", "a////b", "a//b");
    posix("posix: trailing pair", "a//", "a/");
    posix("posix: backslashes are not separators", R"(a\\b)", R"(a\\b)");
    posix("posix: non-ASCII kept", "/Ünï//cødé", "/Ünï/cødé");
}

void TestPathSlashes::fixPathSlashes()
{
    QFETCH(PathStyle, style);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(qf::FixPathSlashes(input, style), expected);
    // Windows rows would give another answer through the one-argument form, so only Posix rows
    // check it.
    if (style == PathStyle::Posix)
        QCOMPARE(qf::FixPathSlashes(input), expected); // "/" is the default
}

QTEST_GUILESS_MAIN(TestPathSlashes)

#include "tst_pathslashes.moc"
