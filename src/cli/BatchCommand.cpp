#include "cli/BatchCommand.h"

#include "base/ErrorReport.h"
#include "base/Operation.h"
#include "base/SettingsStore.h"
#include "extract/ExtractionRun.h"
#include "extract/Property.h"
#include "extract/ResultsTable.h"
#include "filelist/FolderScan.h"
#include "filelist/ListFileLoader.h"
#include "filelist/PathList.h"
#include "gui/WindowTags.h"
#include "output/TextReport.h"
#include "output/WorkbookWriter.h"
#include "platform/OutputDevice.h"

#include <bitset>
#include <cstdio>

namespace qf {

namespace {

// The batch command's choices: its --properties and --unit options.
class BatchChoices final : public ExtractionChoices
{
public:
    std::bitset<PropertyCount> ticked;
    int unit = 0;

    bool isTicked(Property p) const override { return ticked.test(size_t(p)); }
    bool isUnitSelected(int code) const override { return code == unit; }
};

// The batch command runs its operations unwatched: no pointer, no progress
// and no messages ("Done." would only clutter a pipeline).
class BatchOperation final : public Operation
{ };

struct Options
{
    std::bitset<PropertyCount> properties = std::bitset<PropertyCount>().set();
    int unit = 0;
    QString output;
    bool workbook = false;
    // Paths and list files in the order given; list files are marked.
    struct Source
    {
        QString text;
        bool isListFile;
    };
    QList<Source> sources;
};

void printOut(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// One line on standard error, after the command's name.
void printError(const QString &text)
{
    const QByteArray line = (QStringLiteral("quillfacet-cli: ") + text + u'\n').toLocal8Bit();
    std::fputs(line.constData(), stderr);
}

int usageError(const QString &reason)
{
    const QByteArray line = (QStringLiteral("quillfacet-cli: ") + reason + u'\n').toLocal8Bit();
    std::fputs(line.constData(), stderr);
    std::fputs(batchUsage().toLocal8Bit().constData(), stderr);
    return 2;
}

bool parseProperties(const QString &value, std::bitset<PropertyCount> *out, QString *bad)
{
    out->reset();
    if (value == QLatin1String("all")) {
        out->set();
        return true;
    }
    if (value == QLatin1String("none"))
        return true;
    for (const QString &name : value.split(u',', Qt::SkipEmptyParts)) {
        int found = -1;
        for (int p = 0; p < PropertyCount; ++p)
            if (name.trimmed() == Properties[size_t(p)].batchNameText())
                found = p;
        if (found < 0) {
            *bad = name;
            return false;
        }
        out->set(size_t(found));
    }
    return true;
}

// Passes the report writer's failures on, except those standard output
// itself caused: once it fails, every later line fails the same way, and the
// command says so once, naming the cause, instead.
class StdoutReportReporter final : public Reporter
{
public:
    StdoutReportReporter(Reporter &next, const platform::OutputDevice &out) : m_next(next), m_out(out) { }

    void report(const QString &description, const QString &tag, int line) override
    {
        if (m_out.failure() == 0)
            m_next.report(description, tag, line);
    }

private:
    Reporter &m_next;
    const platform::OutputDevice &m_out;
};

// Streams the text report to standard output. False, after one message on
// standard error, when standard output could not take it all.
bool writeReportToStdout(const ResultsTable &results, Reporter &reporter)
{
    std::fflush(stdout);
    platform::OutputDevice out;
    out.openDescriptor(::fileno(stdout));
    StdoutReportReporter filtered(reporter, out);
    SaveListviewProperlySpaced(results, out, nullptr, filtered);
    if (out.failure() == 0)
        return true;
    std::fprintf(stderr, "quillfacet-cli: the report could not be written to standard output: %s\n",
                 out.errorString().toLocal8Bit().constData());
    return false;
}

} // namespace

QString batchUsage()
{
    return QStringLiteral("Usage: quillfacet-cli [--properties LIST|all|none] [--unit bytes|kb|mb|gb]\n"
                          "                      [--output FILE] [--format text|xlsx] [--list FILE]... PATH...\n"
                          "Extracts the properties of the given files, in order, and writes the\n"
                          "fixed-width text report to standard output or FILE. A folder is scanned\n"
                          "with all its subfolders, as a drop on the window scans it.\n"
                          "  --properties LIST  comma-separated: attributes, name, short-name, created,\n"
                          "                     accessed, modified, drive, parent, path, short-path,\n"
                          "                     size, type, version (default all)\n"
                          "  --unit UNIT        size unit: bytes (default), kb, mb, gb\n"
                          "  --output FILE      write the report to FILE instead of standard output\n"
                          "  --format FORMAT    text (default): the fixed-width report; xlsx: a\n"
                          "                     spreadsheet workbook (needs --output)\n"
                          "  --list FILE        add the paths listed in FILE, one per line (repeatable)\n"
                          "  --help, --version\n"
                          "Exit status: 0 no step failed, 1 some step failed (report still complete)\n"
                          "or no file was added, 2 bad usage.\n");
}

int runBatchCommand(const QStringList &arguments)
{
    Options options;
    bool onlyPaths = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (onlyPaths || !arg.startsWith(QLatin1String("--")) || arg == QLatin1String("-")) {
            options.sources.append({arg, false});
            continue;
        }
        if (arg == QLatin1String("--")) {
            onlyPaths = true;
            continue;
        }
        QString name = arg;
        QString value;
        bool hasValue = false;
        if (const qsizetype eq = arg.indexOf(u'='); eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
            hasValue = true;
        }
        auto takeValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 >= arguments.size())
                return false;
            value = arguments[++i];
            return true;
        };
        if (name == QLatin1String("--help")) {
            printOut(batchUsage());
            return 0;
        }
        if (name == QLatin1String("--version")) {
            printOut(QStringLiteral("quillfacet-cli " QUILLFACET_VERSION "\n"));
            return 0;
        }
        if (name == QLatin1String("--properties")) {
            if (!takeValue())
                return usageError(QStringLiteral("--properties needs a value"));
            QString bad;
            if (!parseProperties(value, &options.properties, &bad))
                return usageError(QStringLiteral("unknown property \"%1\"").arg(bad));
        } else if (name == QLatin1String("--unit")) {
            if (!takeValue())
                return usageError(QStringLiteral("--unit needs a value"));
            static const QStringList units{u"bytes"_qs, u"kb"_qs, u"mb"_qs, u"gb"_qs};
            options.unit = int(units.indexOf(value.toLower()));
            if (options.unit < 0)
                return usageError(QStringLiteral("unknown unit \"%1\"").arg(value));
        } else if (name == QLatin1String("--format")) {
            if (!takeValue())
                return usageError(QStringLiteral("--format needs a value"));
            if (value != QLatin1String("text") && value != QLatin1String("xlsx"))
                return usageError(QStringLiteral("unknown format \"%1\"").arg(value));
            options.workbook = value == QLatin1String("xlsx");
        } else if (name == QLatin1String("--list")) {
            if (!takeValue() || value.isEmpty())
                return usageError(QStringLiteral("--list needs a file name"));
            options.sources.append({value, true});
        } else if (name == QLatin1String("--output")) {
            if (!takeValue() || value.isEmpty())
                return usageError(QStringLiteral("--output needs a file name"));
            options.output = value;
        } else {
            return usageError(QStringLiteral("unknown option \"%1\"").arg(arg));
        }
    }
    if (options.sources.isEmpty())
        return usageError(QStringLiteral("no paths given"));
    if (options.workbook && options.output.isEmpty())
        return usageError(QStringLiteral("--format xlsx needs --output FILE"));

    StderrReporter reporter(SettingsStore::supportAddress());
    // The file list, filled as the window fills it: folders are scanned as a
    // drop scans them, list files are loaded entry by entry.
    BatchOperation operation;
    PathList files;
    bool listFileMissing = false;
    for (const Options::Source &source : options.sources) {
        if (!source.isListFile) {
            AddDroppedPaths({source.text}, files, reporter, operation);
            continue;
        }
        Guard guard(reporter, Tag::LoadLists);
        guard.run(118, [&] {
            if (LoadFileToListview(files, source.text) == ListFileResult::NotFound) {
                printError(source.text + QStringLiteral(": File not found"));
                listFileMissing = true;
            }
        });
    }

    BatchChoices choices;
    choices.ticked = options.properties;
    choices.unit = options.unit;
    // The table as the window starts with it: the single column "Filename",
    // which a run replaces. A run over no files leaves it so.
    ResultsTable results;
    results.addColumn(QLatin1StringView(PathColumnHeader), PathColumnWidthTwips);
    // The run tells the window "No files added." in a message box; here the
    // command says it, since it then has nothing to report on.
    const bool noFiles = files.count() == 0;
    ExtractionRun(files, choices, results, reporter, {Tag::Extract, Tag::ConvertUnit}).start(operation);
    if (noFiles)
        printError(QStringLiteral("No files added."));

    if (options.workbook) {
        // As the window's export, no workbook for a table without rows.
        if (results.rowCount() == 0) {
            printError(options.output + QStringLiteral(": no workbook written, the table has no rows"));
            return 1;
        }
        Guard guard(reporter, Tag::Spreadsheet);
        guard.run(112, [&] { writeWorkbook(results, options.output, &guard); });
    } else if (!options.output.isEmpty()) {
        SaveListviewProperlySpaced(results, options.output, nullptr, reporter);
    } else if (!writeReportToStdout(results, reporter)) {
        return 1;
    }
    return reporter.count() == 0 && !listFileMissing && !noFiles ? 0 : 1;
}

} // namespace qf
