#pragma once

#include "cli/BatchFields.h"
#include "filelist/FolderScan.h"
#include "output/RecordEncoder.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace qf::platform {
class OutputDevice;
}

namespace qf::batch {

enum class Format { Text, Csv, Tsv, Json, Jsonl, Xlsx, Sqlite };

// Where the batch command takes paths from, in the order given: a path (a
// folder is scanned; "-" reads standard input as a list), or a list of paths
// by lines or NUL-separated.
struct Source
{
    enum Kind { Path, List, NulList } kind;
    QString text;
};

// The batch command's options.
struct Options
{
    QList<Field> fields;
    int unit = 0;
    QString output;
    Format format = Format::Text;
    bool raw = true;
    bool utc = false;
    bool lf = false;
    bool nul = false;
    bool box = false;
    bool quiet = false;
    bool progress = false;
    QList<Source> sources;
    // Folder scans
    bool hidden = false;
    // --exclude, --max-depth, --name, --size, --newer, --older,
    // --one-file-system, --follow: tested while the folders are read.
    ScanSelection select;
    enum class Sort { None, Name, Path } sort = Sort::None;

    // Records: how times and sizes are written (--time-format, --size-format,
    // --utc, --lf), and the earlier output they are compared with.
    RecordStyle style;
    QString compare;
    bool changesOnly = false;
};

// Reads the options into `o`. Returns -1 to go on, or the exit status after
// -h, -V (written to `out`) or bad usage (one line and a pointer to --help on
// standard error).
int parseArguments(const QStringList &arguments, Options &o, platform::OutputDevice &out);
QString helpText();

// Standard error: the bytes as they are, and one line after the command's
// name (names keep their bytes).
void writeError(const QByteArray &bytes);
void printError(const QString &text);

// A name as a message or a terminal shows it: unchanged, unless it holds a
// control character or a byte that is not UTF-8, which a terminal would act
// on or garble. Such a name is quoted as ls and stat quote it, for example
// 'x'$'\033''[2Jy', so its bytes can be read off and pasted into a shell.
QString quotedName(const QString &name);
// Whether a text holds a character that quotedName() would escape.
bool needsQuoting(QStringView text);

} // namespace qf::batch
