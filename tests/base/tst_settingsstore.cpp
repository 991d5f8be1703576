#include "PrivateSettings.h"
#include "TestFiles.h"

#include "base/Failure.h"
#include "base/SettingsStore.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace qf;

// The settings store reads values back as the text the file holds, whatever
// the INI reader would make of them, so the leading-number and truth-value
// rules see what the user (or an older version) wrote.
class TestSettingsStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void readsTheTextTheFileHolds_data();
    void readsTheTextTheFileHolds();
    void writtenTextComesBackUnchanged_data();
    void writtenTextComesBackUnchanged();
    void newStoreAndOversizedStore();
    void storeFileIsFoundInTheConfigurationFolder();

private:
    QString storeFile() const { return m_dir->filePath(QStringLiteral("Tarnwell.ini")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettingsStore::init()
{
    // A fresh store for every row: files rewritten within one timestamp tick
    // and at the same size would otherwise be taken from the settings cache.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    usePrivateSettings(m_dir->path());
}

void TestSettingsStore::readsTheTextTheFileHolds_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("leadingNumber");
    QTest::newRow("plain 1") << QByteArray("Check5=1") << u"1"_qs << 1.0;
    QTest::newRow("unquoted list 1,0") << QByteArray("Check5=1,0") << u"1, 0"_qs << 1.0;
    QTest::newRow("unquoted list 0,1") << QByteArray("Check5=0,1") << u"0, 1"_qs << 0.0;
    QTest::newRow("quoted 1,0") << QByteArray("Check5=\"1,0\"") << u"1,0"_qs << 1.0;
    QTest::newRow("@Invalid()") << QByteArray("Check5=@Invalid()") << u"@Invalid()"_qs << 0.0;
    QTest::newRow("@ByteArray") << QByteArray("Check5=@ByteArray(1)") << u"@ByteArray(1)"_qs << 0.0;
    QTest::newRow("@Rect") << QByteArray("Check5=@Rect(1 2 3 4)") << u"@Rect(1 2 3 4)"_qs << 0.0;
    QTest::newRow("escaped @@") << QByteArray("Check5=@@1") << u"@1"_qs << 0.0;
    QTest::newRow("empty") << QByteArray("Check5=") << QString() << 0.0;
    // Read as text, never as the object the text describes: this one claims
    // a list of a billion texts.
    QTest::newRow("@Variant claiming a huge list") << QByteArray("Check5=@Variant(\\0\\0\\0\\v\\0;\\x9a\\xca\\0)")
                                                   << u"@Variant(\\0\\0\\0\\v\\0;\\x9a\\xca\\0)"_qs << 0.0;
    QTest::newRow("escapes") << QByteArray("Check5=\"1\\t\\x0041\\\"\\\\\"") << u"1\tA\"\\"_qs << 1.0;
    QTest::newRow("blanks around, kept inside quotes") << QByteArray("Check5 =  \" 1 \"  ") << u" 1 "_qs << 1.0;
    QTest::newRow("UTF-8") << QByteArray("Check5=d\xC3\xA9j\xC3\xA0") << u"d\u00e9j\u00e0"_qs << 0.0;
}

void TestSettingsStore::readsTheTextTheFileHolds()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, text);
    QFETCH(double, leadingNumber);
    // Another section holding the same key must not be read instead.
    QVERIFY(writeFile(storeFile(), "[Other]\nCheck5=9\n[Quillfacet%20Software]\n" + line + "\n"));
    const QString read = SettingsStore::read(QStringLiteral("Check5"), QStringLiteral("<absent>"));
    QCOMPARE(read, text);
    QCOMPARE(SettingsStore::leadingNumber(read), leadingNumber);
}

void TestSettingsStore::writtenTextComesBackUnchanged_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("comma") << u"1,0"_qs;
    QTest::newRow("at sign") << u"@Invalid()"_qs;
    QTest::newRow("scrambled bytes") << QString::fromLatin1("\x01,\xff\"=;[x]");
    QTest::newRow("True") << u"True"_qs;
    QTest::newRow("leading @@ and blanks") << u"@@x  "_qs;
    QTest::newRow("control characters before hex digits") << QStringLiteral("\x01"
                                                                            "a\x1f"
                                                                            "F\n0\r\t");
    QTest::newRow("quotes and backslashes") << u"\"a\\\"b\\"_qs;
    QTest::newRow("non-ASCII and a lone surrogate") << QStringLiteral(u"d\u00e9j\u00e0 ") + QChar(0xD800) + QChar(u'x');
    QTest::newRow("empty") << QString();
}

void TestSettingsStore::writtenTextComesBackUnchanged()
{
    QFETCH(QString, text);
    // Other sections, keys and lines stay as they were.
    const QByteArray others("; a comment\n[Other]\nSnapshot=9\n\n[Quillfacet%20Software]\nCheck1=0\nOption1=True\n");
    QVERIFY(writeFile(storeFile(), others));
    SettingsStore::write(QStringLiteral("Snapshot"), text);
    QCOMPARE(SettingsStore::read(QStringLiteral("Snapshot")), text);
    SettingsStore::write(QStringLiteral("Check1"), u"1"_qs);
    QCOMPARE(SettingsStore::read(QStringLiteral("Snapshot")), text);
    QCOMPARE(SettingsStore::read(QStringLiteral("Check1")), u"1"_qs);
    QCOMPARE(SettingsStore::read(QStringLiteral("Option1")), u"True"_qs);
    const QByteArray file = readFile(storeFile());
    QVERIFY2(file.startsWith("; a comment\n[Other]\nSnapshot=9\n"), file.constData());
}

void TestSettingsStore::newStoreAndOversizedStore()
{
    // No file yet: defaults, and the first write makes it.
    QCOMPARE(SettingsStore::read(QStringLiteral("Check2"), u"<absent>"_qs), u"<absent>"_qs);
    SettingsStore::write(QStringLiteral("Check2"), u"0"_qs);
    QCOMPARE(SettingsStore::read(QStringLiteral("Check2"), u"<absent>"_qs), u"0"_qs);
    // A store beyond any size the program writes is neither read nor
    // written over.
    const QByteArray huge = "[Quillfacet%20Software]\nCheck2=1\nSnapshot=" + QByteArray(2 << 20, 'x') + "\n";
    QVERIFY(writeFile(storeFile(), huge));
    QCOMPARE(SettingsStore::read(QStringLiteral("Check2"), u"<absent>"_qs), u"<absent>"_qs);
    QVERIFY_THROWS_EXCEPTION(qf::Failure, SettingsStore::write(QStringLiteral("Check2"), u"0"_qs));
    QCOMPARE(readFile(storeFile()), huge);
}

void TestSettingsStore::storeFileIsFoundInTheConfigurationFolder()
{
    // Where QSettings keeps it, found without QSettings.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    SettingsStore::useFolder(QString());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path()));
    const QString found = SettingsStore::fileName();
    if (wasSet)
        qputenv("XDG_CONFIG_HOME", saved);
    else
        qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(found, storeFile());
    usePrivateSettings(m_dir->path());
    QCOMPARE(SettingsStore::fileName(), storeFile());
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
