#include "base/SettingsStore.h"

#include "base/ErrorReport.h"
#include "base/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <optional>

namespace qf {

namespace {
const QString Section = QStringLiteral("Quillfacet Software");

// The folder the store is kept in instead of the user's configuration
// folder; empty for that one.
QString &folderInUse()
{
    static QString folder;
    return folder;
}

// The store's file, where QSettings would keep it. Found without QSettings,
// which would open the file (and wait forever on a FIFO in its place) and
// turn "@Variant(...)" and the like into objects of any size the text claims.
QString storeFileName()
{
    QString folder = folderInUse();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.config");
    return folder + QStringLiteral("/Tarnwell.ini");
}

// A store file larger than this is not read: no value the program keeps
// comes near it.
constexpr qint64 MaxStoreBytes = 1 << 20;

// The lines of the store file; none when there is no file. False when
// there is one that cannot be read, or that is larger than the bound.
bool readStoreLines(const QString &fileName, QList<QByteArray> &lines)
{
    lines.clear();
    const QFileInfo info(fileName);
    if (!info.exists() && !info.isSymLink())
        return true;
    // Only a regular file: a FIFO in its place would hold the program.
    QFile file(fileName);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(MaxStoreBytes + 1);
    if (bytes.size() > MaxStoreBytes)
        return false;
    lines = bytes.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return true;
}

bool isSectionLine(const QByteArray &line, bool *ours)
{
    const QByteArray t = line.trimmed();
    if (!t.startsWith('[') || !t.endsWith(']'))
        return false;
    const QByteArray name = t.mid(1, t.size() - 2);
    *ours = name == "Quillfacet%20Software" || name == Section.toUtf8();
    return true;
}

// The value text of `line` when it sets `key`.
std::optional<QByteArray> valueOf(const QByteArray &line, const QString &key)
{
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0 || line.left(eq).trimmed() != key.toUtf8())
        return std::nullopt;
    return line.mid(eq + 1);
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// A value as the INI format writes it: parts separated by commas outside
// quotes, blanks around them dropped, backslash escapes (\xHHHH among
// them) and quoted runs read as text.
QStringList unescapedParts(QByteArrayView value)
{
    QStringList parts;
    QByteArray utf8; // the current part, as UTF-8
    QString part;
    bool quoted = false;
    qsizetype pendingBlanks = 0;
    auto flushBytes = [&] {
        part += QString::fromUtf8(utf8);
        utf8.clear();
    };
    const qsizetype n = value.size();
    qsizetype i = 0;
    while (i < n && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    for (; i < n; ++i) {
        const char c = value[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            ++pendingBlanks;
            continue;
        }
        if (!quoted && c == ',') {
            flushBytes();
            parts.append(part);
            part.clear();
            pendingBlanks = 0;
            while (i + 1 < n && (value[i + 1] == ' ' || value[i + 1] == '\t'))
                ++i;
            continue;
        }
        if (pendingBlanks > 0) {
            utf8.append(QByteArray(pendingBlanks, ' '));
            pendingBlanks = 0;
        }
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (c != '\\' || i + 1 >= n) {
            utf8.append(c);
            continue;
        }
        const char e = value[++i];
        switch (e) {
        case 'a':
            utf8.append('\a');
            break;
        case 'b':
            utf8.append('\b');
            break;
        case 'f':
            utf8.append('\f');
            break;
        case 'n':
            utf8.append('\n');
            break;
        case 'r':
            utf8.append('\r');
            break;
        case 't':
            utf8.append('\t');
            break;
        case 'v':
            utf8.append('\v');
            break;
        case 'x': {
            char16_t code = 0;
            int digits = 0;
            while (i + 1 < n && digits < 4 && isHexDigit(value[i + 1])) {
                code = char16_t(code * 16 + hexValue(value[++i]));
                ++digits;
            }
            flushBytes();
            part += QChar(code);
            break;
        }
        default:
            utf8.append(e); // \\, \", \', \? and anything unknown
        }
    }
    flushBytes();
    parts.append(part);
    return parts;
}

// The text of a stored value, as the store's own format spells it. A value
// the INI format would read as some other type ("@Invalid()", "@Rect(...)",
// "@Variant(...)") is given back as the text the file holds; "@@" stands for
// a leading "@".
QString textOf(QByteArrayView value)
{
    const QStringList parts = unescapedParts(value);
    QStringList texts;
    for (const QString &part : parts) {
        if (part.startsWith(QLatin1String("@@")))
            texts.append(part.mid(1));
        else if (part.startsWith(u'@'))
            return QString::fromUtf8(value.trimmed());
        else
            texts.append(part);
    }
    return texts.join(QLatin1String(", "));
}

// A text as the store writes it: quoted, with a leading "@" doubled and
// every control character, DEL and surrogate as \xHHHH (a hex digit right
// after one is escaped too, so it cannot join it).
QByteArray storedFormOf(const QString &text)
{
    QByteArray out("\"");
    if (text.startsWith(u'@'))
        out += '@';
    bool afterHexEscape = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        const bool hex = c < 128 && isHexDigit(char(c));
        if (c < 0x20 || c == 0x7F || ch.isSurrogate() || (afterHexEscape && hex)) {
            out += "\\x" + QByteArray::number(c, 16).rightJustified(4, '0');
            afterHexEscape = true;
            continue;
        }
        afterHexEscape = false;
        if (c == u'"' || c == u'\\')
            out += '\\';
        out += QString(ch).toUtf8();
    }
    out += '"';
    return out;
}

// Scans an optionally signed decimal number with an optional fraction at the
// start of `text` (after blanks). Returns the characters consumed, 0 if none.
qsizetype scanNumber(const QString &text, qsizetype from, double *value)
{
    qsizetype i = from;
    const qsizetype n = text.size();
    QString digits;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        digits += text[i++];
    bool any = false;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        digits += text[i++];
        any = true;
    }
    if (i < n && text[i] == u'.') {
        digits += text[i++];
        while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
            digits += text[i++];
            any = true;
        }
    }
    if (!any)
        return 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        QString exponent = QStringLiteral("e");
        if (j < n && (text[j] == u'+' || text[j] == u'-'))
            exponent += text[j++];
        bool expDigits = false;
        while (j < n && text[j].isDigit() && text[j].unicode() < 128) {
            exponent += text[j++];
            expDigits = true;
        }
        if (expDigits) {
            digits += exponent;
            i = j;
        }
    }
    *value = digits.toDouble();
    return i - from;
}
} // namespace

QString SettingsStore::read(const QString &key, const QString &defaultText)
{
    // A store that cannot be read holds no values, as a missing one.
    QList<QByteArray> lines;
    if (!readStoreLines(storeFileName(), lines))
        return defaultText;
    bool ours = false;
    std::optional<QByteArray> found;
    for (const QByteArray &line : lines) {
        if (isSectionLine(line, &ours))
            continue;
        if (ours) {
            if (std::optional<QByteArray> value = valueOf(line, key))
                found = std::move(value);
        }
    }
    return found ? textOf(*found) : defaultText;
}

void SettingsStore::write(const QString &key, const QString &text)
{
    const QString fileName = storeFileName();
    const auto failed = [&] {
        return Failure(FailureCode::PathFileAccessError,
                       QStringLiteral("The settings could not be written to %1").arg(fileName));
    };
    // A store that cannot be read is not written over.
    QList<QByteArray> lines;
    if (!readStoreLines(fileName, lines))
        throw failed();
    const QByteArray line = key.toUtf8() + '=' + storedFormOf(text);

    // The key's line in our section is replaced; a key not there yet goes
    // at the end of the section, a section not there yet at the end.
    bool ours = false;
    qsizetype keyLine = -1;
    qsizetype sectionEnd = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (isSectionLine(lines.at(i), &ours)) {
            if (ours)
                sectionEnd = i + 1;
            continue;
        }
        if (!ours)
            continue;
        if (!lines.at(i).trimmed().isEmpty())
            sectionEnd = i + 1;
        if (valueOf(lines.at(i), key))
            keyLine = i;
    }
    if (keyLine >= 0) {
        lines[keyLine] = line;
    } else if (sectionEnd >= 0) {
        lines.insert(sectionEnd, line);
    } else {
        if (!lines.isEmpty())
            lines.append(QByteArray());
        lines.append("[Quillfacet%20Software]");
        lines.append(line);
    }

    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        throw failed();
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw failed();
    for (const QByteArray &l : std::as_const(lines)) {
        file.write(l);
        file.write("\n", 1);
    }
    if (!file.commit())
        throw failed();
}

QString SettingsStore::fileName()
{
    return storeFileName();
}

void SettingsStore::useFolder(const QString &folder)
{
    folderInUse() = folder;
}

QString SettingsStore::storedText(QByteArrayView value)
{
    return textOf(value);
}

QByteArray SettingsStore::storedForm(const QString &text)
{
    return storedFormOf(text);
}

double SettingsStore::leadingNumber(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    double value = 0;
    if (scanNumber(text, i, &value) == 0)
        return 0;
    return value;
}

bool SettingsStore::truthValue(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    double value = 0;
    if (!t.isEmpty() && scanNumber(t, 0, &value) == t.size())
        return value != 0;
    throw Failure(13, QStringLiteral("Type mismatch"));
}

QString SettingsStore::supportAddress()
{
    return read(QStringLiteral("SupportAddress"), DefaultSupportAddress);
}

QString SettingsStore::contactPage()
{
    return read(QStringLiteral("ContactPage"), QStringLiteral("https://www.tarnwell.example/contact/"));
}

} // namespace qf
