/*
 * Turns the batch command's arguments into Options and reports bad usage on standard error.
 * parseArguments registers every option with a QCommandLineParser, answers --help and --version at
 * once, then has OptionReader fill Options group by group: output form, selection, record style,
 * sources. The order matters: later groups read o.format, o.utc, o.lf and o.nul, which earlier
 * groups set. sourcesInOrder walks the raw arguments again, since the parser loses how paths and
 * list options interleave. printError and usageError write the messages; quotedName gives names a
 * form that shells read back to the same bytes.
 */
#include "cli/BatchOptions.h"

#include "platform/FileNames.h"
#include "platform/FileTests.h"
#include "platform/OutputDevice.h"
#include "platform/SystemFacts.h"

#include <QCommandLineParser>
#include <QDateTime>

#include <cstdio>
#include <limits>
#include <optional>

namespace qf::batch {

// Writes the bytes exactly as given, with no encoding or filtering, and flushes at once so the
// line is out before any later output or exit.
void writeError(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

// One line on standard error after the command's name; names keep their bytes.
void printError(const QString &text)
{
    // Encoding back to bytes keeps a name that was decoded from non-UTF-8 bytes byte for byte; tab
    // is kept, other C0 controls and DEL become "?".
    QByteArray line = platform::encodeFileName(text);
    // The names in a message come quoted; a control character that still
    // reaches here (inside a system's text) shows as "?", as ls -q shows it.
    for (char &c : line)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
            c = '?';
    writeError("quillfacet-cli: " + line + '\n');
}

namespace {

// A character quotedName() writes as an escape: a control character, or a
// byte that is not UTF-8 (kept by the file-name decoding as a lone
// U+DC80..U+DCFF). `previous` tells a low surrogate of a pair from one.
bool isEscaped(QChar c, QChar previous)
{
    // Control characters are escaped by their code unit, and DEL too.
    const char16_t u = c.unicode();
    if (u < 0x20 || u == 0x7f)
        return true;
    // A lone U+DC80..U+DCFF stands for one undecodable byte; right after a high surrogate it is
    // the second half of a real character beyond the BMP and is written as it is.
    return u >= 0xDC80 && u <= 0xDCFF && !previous.isHighSurrogate();
}

} // namespace

// True at the first character isEscaped flags; without one, quotedName returns the name unchanged.
bool needsQuoting(QStringView text)
{
    QChar previous;
    for (const QChar c : text) {
        if (isEscaped(c, previous))
            return true;
        previous = c;
    }
    return false;
}

// Plain runs go inside '...', escaped characters inside $'...', and a single quote is written
// outside both as \'. For example a'b followed by LF traces to 'a'\''b'$'\n'.
QString quotedName(const QString &name)
{
    if (!needsQuoting(name))
        return name;
    // Which kind of quote is open in `out`; Outside means none.
    enum { Outside, Quoted, Dollar } state = Outside;
    QString out;
    // Closing either kind of quote takes one "'", then the wanted one opens; staying in the same
    // state writes nothing, so a run of like characters shares one pair of quotes.
    auto enter = [&](decltype(state) wanted) {
        if (state == wanted)
            return;
        if (state != Outside)
            out += u'\'';
        if (wanted == Quoted)
            out += u'\'';
        else if (wanted == Dollar)
            out += QLatin1String("$'");
        state = wanted;
    };
    QChar previous;
    for (const QChar c : name) {
        const bool escaped = isEscaped(c, previous);
        previous = c;
        if (escaped) {
            enter(Dollar);
            const char16_t u = c.unicode();
            // A lone surrogate gives back its byte, e.g. U+DCFF gives 0xFF; a control character is
            // its own code unit.
            const unsigned byte = u >= 0xDC80 ? unsigned(u - 0xDC00) : unsigned(u);
            static const char named[] = "abtnvfr"; // \a (7) to \r (13)
            out += u'\\';
            // Bytes 7 to 13 get their letter escape; any other becomes three octal digits, e.g.
            // ESC (0x1B) gives \033 and 0xFF gives \377.
            if (byte >= 7 && byte <= 13)
                out += QLatin1Char(named[byte - 7]);
            else
                out += QStringLiteral("%1").arg(byte, 3, 8, QLatin1Char('0'));
        } else if (c == u'\'') {
            // A single quote cannot appear inside '...' nor plainly inside $'...', so any open
            // quote is closed first.
            enter(Outside);
            out += QLatin1String("\\'");
        } else {
            enter(Quoted);
            out += c;
        }
    }
    // Closes whatever quote is still open, so the text never ends inside one.
    enter(Outside);
    return out;
}

namespace {

const char TryHelp[] = "Try 'quillfacet-cli --help'.\n";

// Returns 2, the exit status for bad usage, after the reason and a pointer to --help.
int usageError(const QString &reason)
{
    writeError("quillfacet-cli: " + platform::encodeFileName(reason) + '\n' + TryHelp);
    return 2;
}

// Writes all of `bytes` to standard output; false, after saying why on
// standard error, when it could not.
bool writeStdout(platform::OutputDevice &out, const QByteArray &bytes)
{
    // A device that already failed is not written again; empty bytes count as written without a
    // call.
    if (out.failure() == 0 && (bytes.isEmpty() || out.write(bytes) == bytes.size()))
        return true;
    // The reason is printed once per process, however many writes fail after it.
    static bool said = false;
    if (!said)
        printError(QStringLiteral("standard output: ") + out.errorString());
    said = true;
    return false;
}

// The order of path arguments and list options as given, which the parser
// does not keep: options that take a value are named in `valued`.
QList<Source> sourcesInOrder(const QStringList &arguments, const QStringList &valued, bool nul)
{
    QList<Source> sources;
    bool onlyPaths = false;
    // Index 0 is the program name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        // A lone "-" (standard input), anything not starting with '-', and everything after "--"
        // count as paths.
        if (onlyPaths || arg == u"-" || !arg.startsWith(u'-')) {
            sources.append({Source::Path, arg});
            continue;
        }
        if (arg == u"--") {
            onlyPaths = true;
            continue;
        }
        // A single-dash argument such as "-0q" is skipped; this holds only while no short option
        // takes a value.
        if (!arg.startsWith(QLatin1String("--")))
            continue; // short flags, none of which take a value
        const qsizetype eq = arg.indexOf(u'=');
        // The option's name between "--" and "=", or to the end when there is no "=".
        const QString name = arg.mid(2, eq < 0 ? -1 : eq - 2);
        QString value = eq < 0 ? QString() : arg.mid(eq + 1);
        // A valued option written without "=" takes the next argument, which is consumed so that
        // "--output out.csv" does not add out.csv as a path.
        if (eq < 0 && valued.contains(name) && i + 1 < arguments.size())
            value = arguments[++i];
        // With -0, a --list is read as NUL-separated; --files0-from always is.
        if (name == u"list")
            sources.append({nul ? Source::NulList : Source::List, value});
        else if (name == u"files0-from")
            sources.append({Source::NulList, value});
    }
    return sources;
}

// The options that select what a folder scan takes.
QStringList scanSelectionValued()
{
    // Both lists are merged into those registered with the parser: these take a value,
    // scanSelectionFlags' options do not.
    return {u"name"_qs, u"size"_qs, u"newer"_qs, u"older"_qs};
}

QStringList scanSelectionFlags()
{
    return {u"one-file-system"_qs, u"follow"_qs};
}

// "+N", "-N" or "N", with an optional unit K, M or G (any case).
bool parseSizeTest(const QString &text, ScanSelection &select)
{
    // For example "+10K" gives AtLeast with unit 1024 and v "10", so size 10240.
    QString v = text.trimmed();
    // Exactly is the default when no sign is given.
    select.sizeTest = ScanSelection::SizeTest::Exactly;
    if (v.startsWith(u'+')) {
        select.sizeTest = ScanSelection::SizeTest::AtLeast;
        v.remove(0, 1);
    } else if (v.startsWith(u'-')) {
        select.sizeTest = ScanSelection::SizeTest::AtMost;
        v.remove(0, 1);
    }
    int64_t unit = 1;
    if (!v.isEmpty()) {
        const QChar last = v.back().toUpper();
        const int64_t units[] = {1024, 1024 * 1024, 1024 * 1024 * 1024};
        const qsizetype at = QStringView(u"KMG").indexOf(last);
        if (at >= 0) {
            unit = units[at];
            v.chop(1);
        }
    }
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    // Rejects an empty or non-numeric rest, a second sign ("+-5", since toLongLong accepts one), a
    // negative value, and any N whose product with the unit would overflow int64_t.
    if (!ok || n < 0 || v.startsWith(u'+') || v.startsWith(u'-') || n > std::numeric_limits<int64_t>::max() / unit)
        return false;
    // Cannot overflow, by the bound checked above.
    select.size = int64_t(n) * unit;
    return true;
}

// A file's modification time, or a date (and time) in ISO 8601 form.
std::optional<int64_t> parseTimeLimit(const QString &text)
{
    // When modifiedTime gives a time for the text, that is used and no date is read.
    if (const std::optional<int64_t> t = platform::modifiedTime(text))
        return t;
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    // A date alone is midnight. QDate reads the date at the start of a longer
    // text and lets the rest go: only the whole YYYY-MM-DD is one.
    if (!when.isValid() && text.size() == 10)
        when = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
    if (!when.isValid())
        return std::nullopt;
    // Milliseconds since the epoch times 1,000,000: the limit is in nanoseconds.
    return when.toMSecsSinceEpoch() * 1'000'000;
}

// Reads the selection options into `select`; the message for bad usage, or
// an empty text.
QString parseScanSelection(const QCommandLineParser &parser, ScanSelection &select)
{
    // The last value given, or an empty text when none.
    const auto last = [&](const QString &name) { return parser.values(name).value(parser.values(name).size() - 1); };
    // Globs are kept as bytes, in the same encoding as the file names.
    for (const QString &glob : parser.values(u"exclude"_qs))
        select.exclude.append(platform::encodeFileName(glob));
    for (const QString &glob : parser.values(u"name"_qs))
        select.names.append(platform::encodeFileName(glob));
    if (parser.isSet(u"max-depth"_qs)) {
        bool ok = false;
        select.maxDepth = last(u"max-depth"_qs).toInt(&ok);
        // 0 is accepted; a negative or non-numeric value is bad usage.
        if (!ok || select.maxDepth < 0)
            return QStringLiteral("--max-depth needs a number from 0 on, not '%1'").arg(last(u"max-depth"_qs));
    }
    if (parser.isSet(u"size"_qs) && !parseSizeTest(last(u"size"_qs), select))
        return QStringLiteral("--size needs [+-]N[KMG], not '%1'").arg(last(u"size"_qs));
    // --newer and --older are read alike, each giving its own message.
    for (const QString &name : {u"newer"_qs, u"older"_qs}) {
        if (!parser.isSet(name))
            continue;
        const std::optional<int64_t> limit = parseTimeLimit(last(name));
        if (!limit)
            return QStringLiteral("--%1 needs a file or a date such as 2024-05-31, not '%2'").arg(name, last(name));
        (name == u"newer" ? select.newerThan : select.olderThan) = limit;
    }
    // Flags: only whether they were given.
    select.oneFileSystem = parser.isSet(u"one-file-system"_qs);
    select.follow = parser.isSet(u"follow"_qs);
    return {};
}

} // namespace

QString helpText()
{
    return QStringLiteral("Usage: quillfacet-cli [OPTION]... [PATH]...\n"
                          "Extracts the properties of the given files, in order, and writes them to\n"
                          "standard output or FILE. A folder is scanned with all its subfolders, as a\n"
                          "drop on the window scans it. A PATH of - reads paths from standard input.\n"
                          "\n"
                          "Properties and output:\n"
                          "  --properties=LIST    comma-separated names, in the order wanted, or all\n"
                          "                       (default) or none: attributes, name, short-name,\n"
                          "                       created, accessed, modified, drive, parent, size,\n"
                          "                       path, short-path, type, version; and, for this\n"
                          "                       command only, mode, owner, group, inode, links,\n"
                          "                       changed, mime, target, sha256, md5 (the hashes read\n"
                          "                       whole files)\n"
                          "  --format=FORMAT      text (default): the fixed-width report, columns in\n"
                          "                       the window's order; csv, tsv, json, jsonl: one\n"
                          "                       record per file, keys in the order of --properties;\n"
                          "                       xlsx: a spreadsheet workbook (needs --output);\n"
                          "                       sqlite: an SQLite database (needs --output)\n"
                          "  --raw, --no-raw      csv, tsv, json, jsonl: sizes in bytes, times in\n"
                          "                       ISO 8601, attributes as words and bits, type as the\n"
                          "                       MIME type name (default), or the texts the report\n"
                          "                       shows\n"
                          "  --utc                raw times in UTC instead of the local time zone\n"
                          "  --time-format=FORM   raw times: iso (default; ISO 8601 to the\n"
                          "                       microsecond), iso-ns (to the nanosecond), epoch\n"
                          "                       (seconds), epoch-ns (nanoseconds), or +FORMAT\n"
                          "                       (strftime)\n"
                          "  --size-format=FORM   raw sizes: bytes (default), human (1024-based, as\n"
                          "                       ls -h), si (1000-based, as ls --si)\n"
                          "  --lf                 csv: end lines with LF instead of CR LF\n"
                          "  --unit=UNIT          size unit of the texts: bytes (default), kb, mb, gb\n"
                          "  --output=FILE        write to FILE instead of standard output\n"
                          "  --compare=PREVIOUS   add a change column (new, removed, changed: KEYS,\n"
                          "                       same) against an earlier csv, tsv, json, jsonl or\n"
                          "                       sqlite output with the same properties, and the\n"
                          "                       files it had that are gone as rows of their own;\n"
                          "                       a csv, tsv or jsonl one sorted by path\n"
                          "                       (--sort=path), and an sqlite one, are compared\n"
                          "                       without being loaded\n"
                          "  --changes-only       with --compare: write only what changed\n"
                          "\n"
                          "Input:\n"
                          "  --list=FILE          add the paths listed in FILE (- for standard input),\n"
                          "                       one per line (repeatable)\n"
                          "  -0, --null           lists and standard input hold NUL-separated paths,\n"
                          "                       as find -print0 writes them; with no PATH, the\n"
                          "                       paths are read from standard input\n"
                          "  --files0-from=FILE   add the NUL-separated paths in FILE (repeatable)\n"
                          "  A list's final line end (or NUL) ends its last entry: a list written by\n"
                          "  find has no empty entry at its end.\n"
                          "\n"
                          "Folders:\n"
                          "  --hidden             take in what the scan leaves out as hidden\n"
                          "  --exclude=GLOB       leave out files and folders whose name matches GLOB\n"
                          "                       (repeatable); an excluded folder is never read\n"
                          "  --max-depth=N        only files at most N levels below the folder (1: its\n"
                          "                       own files); deeper folders are never read\n"
                          "  --name=GLOB          only files whose name matches GLOB (repeatable: any\n"
                          "                       of them)\n"
                          "  --size=[+-]N[KMG]    only files of at least (+), at most (-) or exactly N\n"
                          "                       bytes; K, M, G: units of 1024, 1024^2, 1024^3\n"
                          "  --newer=FILE|DATE    only files modified after FILE was, or after DATE\n"
                          "  --older=FILE|DATE    only files modified before FILE was, or before DATE\n"
                          "                       (DATE: YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS], local\n"
                          "                       time unless it ends in Z or an offset)\n"
                          "  --one-file-system    stay on the file system of each folder given\n"
                          "  --follow             follow links to files and folders (a link back to a\n"
                          "                       folder above it is not followed); without it, links\n"
                          "                       to folders are counted and left out\n"
                          "  --sort=ORDER         none (default): breadth first, in the order the\n"
                          "                       system lists; name: by file name; path: by path\n"
                          "  What the scan skipped is counted on standard error at the end, by reason.\n"
                          "  A folder that cannot be read, or an entry that cannot be looked up, is\n"
                          "  named there and makes the exit status 1. A folder named in a list is\n"
                          "  scanned as the same folder given as a PATH is.\n"
                          "\n"
                          "Messages:\n"
                          "  --error-format=FORM  line (default): one line per failure,\n"
                          "                       \"quillfacet-cli: PATH: PROPERTY: reason\"; box: the\n"
                          "                       window's full error text\n"
                          "  -q, --quiet          no message per failing file\n"
                          "  --progress, --no-progress\n"
                          "                       show \"n/N files\" on standard error (default when\n"
                          "                       standard error is a terminal)\n"
                          "  -h, --help           show this help and exit\n"
                          "  -V, --version        show the version and exit\n"
                          "\n"
                          "Option values ignore case. Exit status: 0 no step failed, 1 some step\n"
                          "failed (the output is still complete) or no file was added, 2 bad usage.\n");
}

namespace {

// The options that take a value, in the order the help lists them.
QStringList valuedOptions()
{
    // Used both to register the options and by sourcesInOrder to know which options consume the
    // next argument; a valued option missing here would have its value taken as a path.
    QStringList valued{u"properties"_qs,  u"format"_qs,  u"unit"_qs,      u"output"_qs, u"list"_qs,
                       u"files0-from"_qs, u"exclude"_qs, u"max-depth"_qs, u"sort"_qs,   u"error-format"_qs};
    valued.append(scanSelectionValued());
    valued.append({u"time-format"_qs, u"size-format"_qs, u"compare"_qs});
    return valued;
}

void addOptions(QCommandLineParser &parser, const QStringList &valued)
{
    // "-0q" reads as -0 and -q.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    for (const QString &name : valued)
        parser.addOption(QCommandLineOption(name, QString(), u"VALUE"_qs));
    parser.addOption(QCommandLineOption(u"changes-only"_qs));
    const QStringList flags{u"raw"_qs,      u"no-raw"_qs,      u"utc"_qs,   u"lf"_qs,
                            u"progress"_qs, u"no-progress"_qs, u"hidden"_qs};
    for (const QString &name : flags + scanSelectionFlags())
        parser.addOption(QCommandLineOption(name));
    parser.addOption(QCommandLineOption(QStringList{u"h"_qs, u"help"_qs}));
    parser.addOption(QCommandLineOption(QStringList{u"V"_qs, u"version"_qs}));
    parser.addOption(QCommandLineOption(QStringList{u"0"_qs, u"null"_qs}));
    parser.addOption(QCommandLineOption(QStringList{u"q"_qs, u"quiet"_qs}));
}

// The options of a parsed command line read into Options, group by group;
// each step gives the reason of a bad use, or nothing.
class OptionReader
{
public:
    // Keeps references only: the parser and the options must outlive the reader.
    OptionReader(const QCommandLineParser &parser, Options &options) : p(parser), o(options) { }

    QString readOutputForm()
    {
        // The default is every window property in order; parseFields clears the list first when
        // --properties is given.
        for (int n = 0; n < PropertyCount; ++n)
            o.fields.append({Property(n)});
        if (p.isSet(u"properties"_qs)) {
            QString bad;
            if (!parseFields(value(u"properties"_qs), &o.fields, &bad))
                return QStringLiteral("unknown property '%1'").arg(bad);
        }
        // An absent --unit gives 0, "bytes"; an unknown value gives a negative index.
        o.unit = oneOf(u"unit"_qs, {u"bytes"_qs, u"kb"_qs, u"mb"_qs, u"gb"_qs}, 0);
        if (o.unit < 0)
            return QStringLiteral("unknown unit '%1'").arg(value(u"unit"_qs));
        const int format = oneOf(
                u"format"_qs, {u"text"_qs, u"csv"_qs, u"tsv"_qs, u"json"_qs, u"jsonl"_qs, u"xlsx"_qs, u"sqlite"_qs}, 0);
        if (format < 0)
            return QStringLiteral("unknown format '%1'").arg(value(u"format"_qs));
        // The index is cast to Format, so the choices' order must match that enum.
        o.format = Format(format);
        const int errors = oneOf(u"error-format"_qs, {u"line"_qs, u"box"_qs}, 0);
        if (errors < 0)
            return QStringLiteral("unknown error format '%1'").arg(value(u"error-format"_qs));
        o.box = errors == 1;
        if (p.isSet(u"output"_qs)) {
            o.output = value(u"output"_qs);
            if (o.output.isEmpty())
                return QStringLiteral("--output needs a file name");
        }
        // Uses o.format set just above, so this check must follow it.
        if ((p.isSet(u"raw"_qs) || p.isSet(u"no-raw"_qs)) && !machineFormat())
            return QStringLiteral("--raw and --no-raw apply to csv, tsv, json, jsonl and sqlite");
        // Raw is the default; --raw wins when both --raw and --no-raw are given.
        o.raw = !p.isSet(u"no-raw"_qs) || p.isSet(u"raw"_qs);
        o.utc = p.isSet(u"utc"_qs);
        o.lf = p.isSet(u"lf"_qs);
        o.nul = p.isSet(u"null"_qs);
        o.quiet = p.isSet(u"quiet"_qs);
        // --progress wins; otherwise progress is on when standard error is a terminal and
        // --no-progress is absent.
        o.progress = p.isSet(u"progress"_qs) || (!p.isSet(u"no-progress"_qs) && platform::isTerminal(::fileno(stderr)));
        return {};
    }

    QString readSelection()
    {
        // Any empty --list or --files0-from value, in any position, is bad usage.
        for (const QString &name : {u"list"_qs, u"files0-from"_qs})
            for (const QString &v : p.values(name))
                if (v.isEmpty())
                    return QStringLiteral("--%1 needs a file name").arg(name);
        o.hidden = p.isSet(u"hidden"_qs);
        if (QString bad = parseScanSelection(p, o.select); !bad.isEmpty())
            return bad;
        const int sort = oneOf(u"sort"_qs, {u"none"_qs, u"name"_qs, u"path"_qs}, 0);
        if (sort < 0)
            return QStringLiteral("unknown sort order '%1'").arg(value(u"sort"_qs));
        o.sort = Options::Sort(sort);
        return {};
    }

    QString readRecordStyle()
    {
        // Copies what readOutputForm read, so readRecordStyle must run after it.
        o.style.utc = o.utc;
        o.style.lfOnly = o.lf;
        // These options are bad usage with the text and xlsx formats.
        for (const QString &name : {u"time-format"_qs, u"size-format"_qs, u"compare"_qs, u"changes-only"_qs})
            if (p.isSet(name) && !machineFormat())
                return QStringLiteral("--%1 applies to csv, tsv, json, jsonl and sqlite").arg(name);
        if (p.isSet(u"time-format"_qs) && !o.style.setTimeFormat(value(u"time-format"_qs)))
            return QStringLiteral("unknown time format '%1'").arg(value(u"time-format"_qs));
        if (p.isSet(u"size-format"_qs) && !o.style.setSizeFormat(value(u"size-format"_qs)))
            return QStringLiteral("unknown size format '%1'").arg(value(u"size-format"_qs));
        if (p.isSet(u"compare"_qs)) {
            o.compare = value(u"compare"_qs);
            if (o.compare.isEmpty())
                return QStringLiteral("--compare needs a file name");
        }
        o.changesOnly = p.isSet(u"changes-only"_qs);
        // Checked after --compare is read, so an empty o.compare means it was not given.
        if (o.changesOnly && o.compare.isEmpty())
            return QStringLiteral("--changes-only needs --compare");
        return {};
    }

    QString readSources(const QStringList &arguments, const QStringList &valued)
    {
        // Needs o.nul, set by readOutputForm.
        o.sources = sourcesInOrder(arguments, valued, o.nul);
        // With -0 and no source given, a NUL-separated list is read from standard input; without
        // -0 this is bad usage.
        if (o.sources.isEmpty()) {
            if (!o.nul)
                return QStringLiteral("no paths given");
            o.sources.append({Source::NulList, u"-"_qs});
        }
        // xlsx and sqlite are written only to a file.
        if (o.format == Format::Xlsx && o.output.isEmpty())
            return QStringLiteral("--format xlsx needs --output FILE");
        if (o.format == Format::Sqlite && o.output.isEmpty())
            return QStringLiteral("--format sqlite needs --output FILE");
        return {};
    }

private:
    // sqlite counts as machine-readable here, with csv, tsv, json and jsonl.
    bool machineFormat() const { return o.format != Format::Text && o.format != Format::Xlsx; }

    // An option given twice takes its last value.
    QString value(const QString &name) const
    {
        const QStringList values = p.values(name);
        // The last value given, or an empty text when the option is absent.
        return values.value(values.size() - 1);
    }

    // The index of the option's value among `choices` (any case), `fallback`
    // when the option is not given, -2 for a value that is none of them.
    int oneOf(const QString &name, const QStringList &choices, int fallback) const
    {
        if (!p.isSet(name))
            return fallback;
        const QString v = value(name);
        for (qsizetype i = 0; i < choices.size(); ++i)
            if (v.compare(choices[i], Qt::CaseInsensitive) == 0)
                return int(i);
        // Distinct from any index; callers test for a negative result.
        return -2;
    }

    const QCommandLineParser &p;
    Options &o;
};

} // namespace

// Returns -1 when the options were read and the command should run; otherwise the exit status: 0
// after help or version, 1 when writing them failed, 2 for bad usage. After bad usage `o` may be
// partly filled.
int parseArguments(const QStringList &arguments, Options &o, platform::OutputDevice &out)
{
    QCommandLineParser parser;
    const QStringList valued = valuedOptions();
    addOptions(parser, valued);
    // The parser fails on an unknown option or a valued option with no value.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(u"help"_qs))
        return writeStdout(out, platform::encodeFileName(helpText())) ? 0 : 1;
    if (parser.isSet(u"version"_qs))
        return writeStdout(out, "quillfacet-cli " QUILLFACET_VERSION "\n") ? 0 : 1;
    OptionReader read(parser, o);
    // The first group that fails stops reading; later groups are left unread.
    QString bad = read.readOutputForm();
    if (bad.isEmpty())
        bad = read.readSelection();
    if (bad.isEmpty())
        bad = read.readRecordStyle();
    if (bad.isEmpty())
        bad = read.readSources(arguments, valued);
    return bad.isEmpty() ? -1 : usageError(bad);
}

} // namespace qf::batch
