/*
 * Records the sample folder's file paths as one "|"-joined text, scrambled byte-wise with a
 * repeating key and stored as Latin-1 text under a settings key. It later reads that text back and
 * appends the samples that still exist and are not listed yet. Capture runs plainSampleList,
 * UTF-8, ScrambleText, snapshotFromBytes, SettingsStore; reading undoes these steps in reverse
 * order.
 */
#include "filelist/Samples.h"

#include "base/Failure.h"
#include "base/SettingsStore.h"
#include "filelist/FolderScan.h"
#include "filelist/PathList.h"
#include "platform/PathExists.h"

namespace qf {

namespace {

const QString SnapshotKey = QStringLiteral("Snapshot");
constexpr char Separator = '|';

// Pairs text byte i with key byte i modulo the key length; the result is sized to the text, so an
// empty text gives an empty result for any non-empty key.
template<typename Combine>
QByteArray walkWithKey(QByteArrayView text, QByteArrayView key, Combine combine)
{
    // Checked before the loop so that key[0] is never read from an empty key.
    if (key.isEmpty())
        throw Failure(5, QStringLiteral("Invalid procedure call or argument"));
    QByteArray result(text.size(), Qt::Uninitialized);
    qsizetype k = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int a = uchar(text[i]);
        const int b = uchar(key[k]);
        if (++k == key.size())
            k = 0;
        result[i] = char(combine(a, b));
    }
    return result;
}

} // namespace

QByteArray ScrambleText(QByteArrayView text, QByteArrayView key)
{
    return walkWithKey(text, key, [](int a, int b) {
        const int v = a + b;
        // E.g. a = 200, b = 100: 300 reaches 256, giving 45; unscrambling 45 - 100 = -55 gives -55
        // + 255 = 200 again.
        return v >= 256 ? v - 255 : v;
    });
}

QByteArray UnscrambleText(QByteArrayView text, QByteArrayView key)
{
    return walkWithKey(text, key, [](int a, int b) {
        const int v = a - b;
        return v <= 0 ? v + 255 : v;
    });
}

QString sampleFolder(const QString &programFolder)
{
    QString folder = programFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    // E.g. "/opt/app" becomes "/opt/app/Samples/".
    return folder + QStringLiteral("Samples/");
}

QString plainSampleList(const QString &programFolder)
{
    const QString folder = sampleFolder(programFolder);
    const QStringList names = ListFilesInFolder(folder, QStringLiteral("*.*"));
    QString list;
    for (const QString &name : names) {
        if (!list.isEmpty())
            list += QLatin1Char(Separator);
        list += folder + name;
    }
    return list;
}

QString snapshotFromBytes(const QByteArray &scrambled)
{
    // Each byte becomes the character with the same code, and toLatin1 in bytesFromSnapshot maps
    // it back to the same byte.
    return QString::fromLatin1(scrambled);
}

QByteArray bytesFromSnapshot(const QString &snapshot)
{
    return snapshot.toLatin1();
}

void CaptureSampleList(const QString &programFolder)
{
    const QByteArray plain = plainSampleList(programFolder).toUtf8();
    SettingsStore::write(SnapshotKey, snapshotFromBytes(ScrambleText(plain, SampleKey)));
}

QStringList recordedSamples()
{
    const QString snapshot = SettingsStore::read(SnapshotKey, QString());
    const QString plain = QString::fromUtf8(UnscrambleText(bytesFromSnapshot(snapshot), SampleKey));
    // An absent setting unscrambles to empty bytes, and splitting an empty text would give one
    // empty entry, so this returns none instead.
    if (plain.isEmpty())
        return QStringList();
    return plain.split(QLatin1Char(Separator));
}

bool ListHasText(const PathList &list, const QString &text)
{
    return list.rows().contains(text, Qt::CaseSensitive);
}

qsizetype addRecordedSamples(PathList &list)
{
    const QStringList entries = recordedSamples();
    qsizetype added = 0;
    for (const QString &entry : entries) {
        // The check sees the rows appended in earlier passes, so an entry recorded twice is added
        // only once.
        if (PathExists(entry) && !ListHasText(list, entry)) {
            list.append(entry);
            ++added;
        }
    }
    return added;
}

} // namespace qf
