#include "PrivateSettings.h"
#include "TestFiles.h"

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
}

void TestSettingsStore::writtenTextComesBackUnchanged()
{
    QFETCH(QString, text);
    SettingsStore::write(QStringLiteral("Snapshot"), text);
    QCOMPARE(SettingsStore::read(QStringLiteral("Snapshot")), text);
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
