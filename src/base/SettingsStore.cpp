#include "base/SettingsStore.h"

#include "base/ErrorReport.h"
#include "base/Failure.h"

#include <QSettings>

namespace qf {

namespace {
const QString Section = QStringLiteral("Quillfacet Software");

QSettings openStore()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tarnwell"));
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
    return s.value(key).toString();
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
