#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace qf {

// The per-user store of remembered choices: text values under the application
// "Tarnwell" and the section "Quillfacet Software" ($XDG_CONFIG_HOME/Tarnwell.ini).
class SettingsStore
{
public:
    // Returns the stored text, or `defaultText` when the key has no value.
    // A value that is present but empty is returned as the empty text.
    static QString read(const QString &key, const QString &defaultText = QString());
    static void write(const QString &key, const QString &text);

    // The number at the start of a text, as a leading-number parse reads it:
    // leading blanks skipped, text without a leading number counts as 0.
    static double leadingNumber(const QString &text);

    // "True"/"False" in any case, or a number (non-zero is true). Any other
    // text throws a type-mismatch failure.
    static bool truthValue(const QString &text);

    // The store's own format for one value: the text a stored value
    // spells, and the stored form of a text; storedText(storedForm(t)) is t.
    static QString storedText(QByteArrayView value);
    static QByteArray storedForm(const QString &text);

    // The store's file: Tarnwell.ini in the user's configuration folder, or
    // in the folder given to useFolder.
    static QString fileName();
    // Keeps the store in `folder` from now on; empty for the user's
    // configuration folder.
    static void useFolder(const QString &folder);

    static QString supportAddress();
    static QString contactPage();
};

} // namespace qf
