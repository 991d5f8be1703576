#include "base/SettingsStore.h"

#include "base/ErrorReport.h"
#include "base/Failure.h"

#include <QFile>
#include <QSettings>
#include <QStringList>

namespace qf {

namespace {
const QString Section = QStringLiteral("Quillfacet Software");

QSettings openStore()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tarnwell"));
}

// A settings file larger than this is not ours to read line by line.
constexpr qint64 MaxRawStoreBytes = 1 << 20;

// The text after "key=" in the section of the INI file, as it stands there;
// a null text when the file, section or key is not found.
QString rawIniValue(const QString &fileName, const QString &key)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxRawStoreBytes)
        return QString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    const QString escapedSection = QString(Section).replace(u' ', QLatin1String("%20"));
    bool inSection = false;
    QString found;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = line.mid(1, line.size() - 2);
            inSection = name == Section || name == escapedSection;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (inSection && eq > 0 && line.left(eq).trimmed() == key)
            found = line.mid(eq + 1).trimmed();
    }
    return found;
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
    QSettings s = openStore();
    s.beginGroup(Section);
    if (!s.contains(key))
        return defaultText;
    // The store holds text: a value the INI reader turns into something else
    // is given back as the text it spells, so "1,0" still starts with 1 and
    // "@Invalid()" is not silently empty.
    const QVariant value = s.value(key);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QStringList:
        return value.toStringList().join(QLatin1String(", "));
    default:
        break;
    }
    const QString raw = rawIniValue(s.fileName(), key);
    return raw.isNull() ? value.toString() : raw;
}

void SettingsStore::write(const QString &key, const QString &text)
{
    QSettings s = openStore();
    s.beginGroup(Section);
    s.setValue(key, text);
    s.sync();
    if (s.status() != QSettings::NoError)
        throw Failure(FailureCode::PathFileAccessError,
                      QStringLiteral("The settings could not be written to %1").arg(s.fileName()));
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
