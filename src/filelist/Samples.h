#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace qf {

class PathList;

// The key the recorded sample list is scrambled with.
inline constexpr QByteArrayView SampleKey("quernbox");

// The reversible scrambling of the recorded sample list. Each byte a of the
// text is paired with the key byte b at the key position (which runs 1, 2,
// ..., key length, 1, 2, ... along the text): scrambling gives a + b, less
// 255 when that reaches 256; unscrambling gives a - b, plus 255 when that is
// 0 or less. Bytes 1 to 255 come back unchanged; a scrambled text never holds
// a byte 0. Texts of any length work. An empty key throws Failure 5.
QByteArray ScrambleText(QByteArrayView text, QByteArrayView key);
QByteArray UnscrambleText(QByteArrayView text, QByteArrayView key);

// The sample folder beside the program, with a trailing "/".
QString sampleFolder(const QString &programFolder);

// The plain sample list: the sample folder's path joined with each file name
// ListFilesInFolder gives for "*.*", in its order, separated by "|". Empty
// for an empty or missing folder.
QString plainSampleList(const QString &programFolder);

// How the scrambled bytes sit in the settings store: one character per byte
// (Latin-1), so every byte 1..255 survives the store's text form.
QString snapshotFromBytes(const QByteArray &scrambled);
QByteArray bytesFromSnapshot(const QString &snapshot);

// Records the plain sample list, scrambled with SampleKey over its UTF-8
// bytes, as the setting "Snapshot" (also when the list is empty).
void CaptureSampleList(const QString &programFolder);

// The recorded sample paths: "Snapshot" unscrambled and split at "|" (two
// adjacent separators give an empty entry, the empty text none). An absent
// setting reads as the empty text and so gives no entries either.
QStringList recordedSamples();

// True when some row of the list has exactly this text (case-sensitive).
bool ListHasText(const PathList &list, const QString &text);

// Appends each recorded sample that exists (PathExists) and is not listed
// yet; returns how many rows were added.
qsizetype addRecordedSamples(PathList &list);

} // namespace qf
