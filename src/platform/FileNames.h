#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace qf::platform {

// File names are bytes; the program shows them as text. These turn one into
// the other without ever changing which file a name means:
//  - a leading U+FEFF (a byte-order mark) is an ordinary character of a name
//    and is kept, unlike QString::fromUtf8, which drops it;
//  - a byte that is not part of valid UTF-8 becomes the lone surrogate
//    U+DC80..U+DCFF, so the text still says which bytes the name holds and
//    never equals the text of another, valid name.
// A name with such bytes is not exact: shown, its bytes read as U+FFFD, and
// the program reports it as a name it cannot read instead of asking the
// system about a file with a different name.

// The text of a name's bytes, as above.
QString decodeFileName(QByteArrayView bytes);
// The bytes of a name's text: the inverse of decodeFileName for every text it
// gives (escaped bytes come back as they were).
QByteArray encodeFileName(QStringView text);
// Whether a text decoded from bytes holds only valid UTF-8 (no escaped byte).
bool isExactFileName(QStringView text);
// The text as a person should see it: escaped bytes shown as U+FFFD.
QString displayFileName(QStringView text);
QString displayFileName(const QString &text);
// UTF-8 text decoded as it stands, a leading U+FEFF kept: a cell or field
// that starts with a name (the name cell itself) keeps the name whole.
QString utf8Text(QByteArrayView bytes);

} // namespace qf::platform
