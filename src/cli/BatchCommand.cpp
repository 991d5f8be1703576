#include "cli/BatchCommand.h"

#include "base/ErrorReport.h"
#include "base/Failure.h"
#include "base/Operation.h"
#include "base/ProcedureTags.h"
#include "cli/BatchFields.h"
#include "cli/BatchOptions.h"
#include "cli/BatchReporter.h"
#include "cli/ListInput.h"
#include "extract/ExtractionRun.h"
#include "extract/FileFacts.h"
#include "extract/Formatting.h"
#include "extract/Property.h"
#include "extract/ResultsTable.h"
#include "filelist/FolderScan.h"
#include "filelist/PathList.h"
#include "filelist/PathSlashes.h"
#include "output/RecordCompare.h"
#include "output/RecordEncoder.h"
#include "output/SqliteRecords.h"
#include "output/TableRecords.h"
#include "output/TextReport.h"
#include "output/WorkbookWriter.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/FileTests.h"
#include "platform/OutputDevice.h"
#include "platform/SystemFacts.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSysInfo>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qf {

using namespace batch;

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

// The batch command runs its operations unwatched: no pointer and no
// messages ("Done." would only clutter a pipeline). It stops once its output
// can take no more.
class BatchOperation final : public Operation
{
public:
    bool stopRequested() const override { return stop; }
    bool stop = false;
};

// "n/N files" on standard error, rewritten in place at most ten times a second.
class Progress
{
public:
    explicit Progress(bool on) : m_on(on) { }
    void update(qsizetype done, qsizetype total)
    {
        if (!m_on || (m_timer.isValid() && m_timer.elapsed() < 100 && done < total))
            return;
        m_timer.start();
        writeError("\r" + QByteArray::number(done) + '/' + QByteArray::number(total) + " files");
        m_shown = true;
    }
    // Clears the line, so that a message can take its place.
    void clear()
    {
        if (m_shown)
            writeError("\r\x1b[K");
        m_shown = false;
    }

private:
    bool m_on;
    bool m_shown = false;
    QElapsedTimer m_timer;
};

QString badDescriptor()
{
    return QString::fromLocal8Bit(std::strerror(EBADF));
}

// Reads a list from a file, or from standard input for "-". False, after
// saying why, when it cannot be read.
bool readList(const QString &name, bool nul, const std::function<void(QStringList &&)> &add, BatchReporter &reporter,
              bool stdinClosed)
{
    if (name == u"-" && stdinClosed) {
        reporter.flush();
        printError(QStringLiteral("standard input: ") + badDescriptor());
        return false;
    }
    QFile file;
    bool opened;
    if (name == u"-") {
        opened = file.open(stdin, QIODevice::ReadOnly);
    } else {
        file.setFileName(name);
        opened = file.open(QIODevice::ReadOnly);
    }
    const QString shown = name == u"-" ? QStringLiteral("standard input") : quotedName(name);
    if (!opened) {
        reporter.flush();
        printError(shown + QStringLiteral(": ") + file.errorString());
        return false;
    }
    const ListInput input = readListInPieces(file, nul, add);
    if (input.end == ListInput::End::Read)
        return true;
    reporter.flush();
    if (input.end == ListInput::End::Overlong)
        printError(shown
                   + QStringLiteral(": entry %1 is longer than any path (more than %2 bytes)")
                             .arg(input.overlongEntry)
                             .arg(MaxListEntryBytes));
    else
        printError(shown + QStringLiteral(": ") + file.errorString());
    return false;
}

// What the batch command does to the files a folder scan found: sorts them
// when asked to. (What the scan selects, it selects while it walks.)
class ScanFilter
{
public:
    explicit ScanFilter(const Options &o) : m_o(o) { }

    // `found`: what the scan of `path` added.
    void append(const QString &path, const PathList &found, PathList &files)
    {
        if (found.count() == 1 && found.text(0) == path) { // a file, not a folder
            files.append(found.text(0));
            return;
        }
        // Rows keep how their scan reaches them (PathList::scanRootLength);
        // those of one scan share it, kept or sorted alike.
        std::vector<qsizetype> kept(size_t(found.count()));
        for (qsizetype i = 0; i < found.count(); ++i)
            kept[size_t(i)] = i;
        auto text = [&](qsizetype i) -> const QString & { return found.text(i); };
        if (m_o.sort == Options::Sort::Path) {
            std::stable_sort(kept.begin(), kept.end(), [&](qsizetype a, qsizetype b) { return text(a) < text(b); });
        } else if (m_o.sort == Options::Sort::Name) {
            std::stable_sort(kept.begin(), kept.end(), [&](qsizetype ia, qsizetype ib) {
                const QString &a = text(ia);
                const QString &b = text(ib);
                const int byName = QStringView(a)
                                           .mid(a.lastIndexOf(u'/') + 1)
                                           .compare(QStringView(b).mid(b.lastIndexOf(u'/') + 1));
                return byName != 0 ? byName < 0 : a < b;
            });
        }
        // Consecutive rows of one scan root go in together.
        for (size_t k = 0; k < kept.size();) {
            const qsizetype scanRoot = found.scanRootLength(kept[k]);
            QStringList rows;
            for (; k < kept.size() && found.scanRootLength(kept[k]) == scanRoot; ++k)
                rows.append(text(kept[k]));
            files.append(std::move(rows), scanRoot);
        }
    }

    // One line on standard error saying what the scans left out, if anything.
    static void printSummary(const ScanOptions::Skipped &skipped)
    {
        QStringList parts;
        auto add = [&](qsizetype n, const char *what) {
            if (n > 0)
                parts.append(QString::number(n) + u' ' + QLatin1String(what));
        };
        add(skipped.hidden, "hidden (--hidden takes them in)");
        add(skipped.tilde, "named \"~...\"");
        add(skipped.badNames, "folders with names the scan refuses (too long, or odd characters)");
        add(skipped.unreadable, "folders that could not be read");
        add(skipped.failed, "entries that could not be looked up");
        add(skipped.excluded, "excluded");
        add(skipped.notSelected, "files not selected");
        add(skipped.tooDeep, "folders deeper than --max-depth");
        add(skipped.otherDevice, "folders on other file systems");
        add(skipped.linksNotFollowed, "links to folders (--follow follows them)");
        add(skipped.brokenLinks, "links to nothing");
        add(skipped.linkLoops, "links back to a folder above them");
        if (!parts.isEmpty())
            printError(QStringLiteral("the scan skipped ") + parts.join(QStringLiteral(", ")));
    }

private:
    const Options &m_o;
};

// The values of the extras of one row, as raw values and as texts.
struct ExtraValues
{
    QList<Value> raw;
    QStringList texts;
};

class ExtraMaker
{
public:
    ExtraMaker(const QList<Field> &fields, BatchReporter &reporter) : m_reporter(reporter)
    {
        for (const Field &f : fields)
            if (f.isExtra())
                m_extras.append(f.extra);
    }

    bool isEmpty() const { return m_extras.isEmpty(); }
    const QList<Extra> &extras() const { return m_extras; }

    // What the look-up gathers for the extras (see ExtractionRun::setExtraFacts).
    FactRequest request() const
    {
        FactRequest wanted;
        wanted.sha256 = m_extras.contains(Extra::Sha256);
        wanted.md5 = m_extras.contains(Extra::Md5);
        wanted.typeName = m_extras.contains(Extra::Mime);
        wanted.linkTarget = m_extras.contains(Extra::Target);
        return wanted;
    }

    // `facts`: the row's look-up, with the extras gathered from the same file.
    ExtraValues make(const QString &path, const FileObject *file, const FileFacts *facts)
    {
        ExtraValues v;
        bool digestReported = false;
        for (const Extra extra : std::as_const(m_extras)) {
            Value raw;
            QString text;
            if (file && facts) {
                raw = makeOne(extra, path, *file, *facts, digestReported);
                text = raw.kind == Value::Integer ? QString::number(raw.integer) : raw.text;
                if (extra == Extra::Changed) {
                    if (!m_dates)
                        m_dates.emplace();
                    text = m_dates->format(file->changed);
                }
            }
            v.raw.append(raw);
            v.texts.append(text);
        }
        return v;
    }

private:
    Value makeOne(Extra extra, const QString &path, const FileObject &file, const FileFacts &facts,
                  bool &digestReported)
    {
        const QLatin1StringView name = Extras[size_t(extra)].batchNameText();
        auto nameOf = [](const QString &found, uint32_t id) {
            return Value::ofText(found.isEmpty() ? QString::number(id) : found);
        };
        // A fact gathered with the look-up, or its failure reported at its field.
        auto gathered = [&](const FileFacts::Fact &fact) {
            if (!fact.gathered)
                return Value();
            try {
                if (fact.failure)
                    std::rethrow_exception(fact.failure);
                return Value::ofText(fact.text);
            } catch (const Failure &f) {
                m_reporter.fileError(path, name, f.description());
            }
            return Value();
        };
        switch (extra) {
        case Extra::Mode:
            return Value::ofText(modeText(file.mode));
        case Extra::Owner:
            return nameOf(platform::userName(file.ownerUid), file.ownerUid);
        case Extra::Group:
            return nameOf(platform::groupName(file.groupGid), file.groupGid);
        case Extra::Inode:
            return Value::ofInteger(int64_t(file.inode));
        case Extra::Links:
            return Value::ofInteger(file.links);
        case Extra::Changed:
            return Value::ofTime(file.changed);
        case Extra::Mime:
            return gathered(facts.typeName);
        case Extra::Target:
            if (!file.isSymlink)
                return Value();
            return gathered(facts.linkTarget);
        case Extra::Sha256:
        case Extra::Md5: {
            const FileFacts::Digests &digests = facts.digests;
            if (digests.failure) {
                if (!digestReported) {
                    digestReported = true;
                    try {
                        std::rethrow_exception(digests.failure);
                    } catch (const Failure &f) {
                        m_reporter.fileError(path,
                                             QLatin1StringView(m_extras.contains(Extra::Sha256) ? "sha256" : "md5"),
                                             f.description());
                    }
                }
                return Value();
            }
            if (!digests.made)
                return Value();
            return Value::ofText(extra == Extra::Sha256 ? digests.sha256 : digests.md5);
        }
        case Extra::Count:
            break;
        }
        return Value();
    }

    BatchReporter &m_reporter;
    QList<Extra> m_extras;
    std::optional<DateText> m_dates; // made when first needed: it reads the locale
};

RecordEncoder::Format encoderFormat(Format format)
{
    switch (format) {
    case Format::Tsv:
        return RecordEncoder::Format::Tsv;
    case Format::Json:
        return RecordEncoder::Format::Json;
    case Format::Jsonl:
        return RecordEncoder::Format::Jsonl;
    default:
        return RecordEncoder::Format::Csv;
    }
}

// The columns of a record: the path as listed, then each field; raw
// attributes add their bits, a raw type its description.
QList<RecordColumn> recordColumns(const QList<Field> &fields, bool raw)
{
    QList<RecordColumn> columns{{QLatin1String(records::FileKey), Value::Text}};
    for (const Field &f : fields) {
        if (f.property) {
            records::appendColumns(*f.property, raw, columns);
            continue;
        }
        Value::Kind kind = Value::Text;
        if (raw && (f.extra == Extra::Inode || f.extra == Extra::Links))
            kind = Value::Integer;
        else if (raw && f.extra == Extra::Changed)
            kind = Value::Time;
        columns.append({f.name(), kind});
    }
    return columns;
}

// One record from the row just made and the extras computed for it.
QList<Value> recordValues(const Options &o, const ResultsTable &results, qsizetype row, const QString &path,
                          const std::array<int, PropertyCount> &columnOf, const ExtraValues &extras)
{
    const RawValues raw = results.rawValues(row);
    QList<Value> values{Value::ofText(path)};
    qsizetype extra = 0;
    for (const Field &f : o.fields) {
        if (f.isExtra()) {
            const Value &v = extras.raw.value(extra);
            values.append(o.raw ? v : (v.kind == Value::Null ? v : Value::ofText(extras.texts.value(extra))));
            ++extra;
            continue;
        }
        records::appendValues(*f.property, results, row, columnOf[size_t(*f.property)], raw, o.raw, values);
    }
    return values;
}

// The table with the extras' columns added after the window's, for the text
// report and the workbook.
void addExtraColumns(const ResultsTable &results, const QList<Extra> &extras, const QList<QStringList> &cells,
                     ResultsTable &out)
{
    for (int c = 0; c < results.columnCount(); ++c)
        out.addColumn(results.header(c), results.columnWidth(c), results.columnProperty(c));
    const int first = out.columnCount();
    for (const Extra e : extras)
        out.addColumn(QLatin1StringView(Extras[size_t(e)].header), Extras[size_t(e)].widthTwips);
    std::vector<QString> row;
    for (qsizetype r = 0; r < results.rowCount(); ++r) {
        row.assign(size_t(first), QString());
        for (int c = 0; c < results.cellCount(r) && c < first; ++c)
            row[size_t(c)] = results.cell(r, c);
        for (const QString &text : cells.value(r))
            row.push_back(text);
        out.appendRow(row.data(), int(row.size()), results.rawValues(r), results.isChecked(r));
    }
}

// Passes the report writer's failures on, except those the output itself
// caused: once it fails, every later line fails the same way, and the
// command says so once, naming the cause, instead.
class OutputReportReporter final : public Reporter
{
public:
    OutputReportReporter(Reporter &next, const platform::OutputDevice &out) : m_next(next), m_out(out) { }

    void report(const QString &description, const QString &tag, int line) override
    {
        if (m_out.failure() == 0)
            m_next.report(description, tag, line);
    }

private:
    Reporter &m_next;
    const platform::OutputDevice &m_out;
};

// Writes the text report to `out` (standard output, or the output file's
// replacement). False, after one message on standard error that starts with
// `failed`, when it could not take it all.
bool writeReportTo(const ResultsTable &results, Reporter &reporter, platform::OutputDevice &out, const QString &failed)
{
    OutputReportReporter filtered(reporter, out);
    SaveListviewProperlySpaced(results, out, nullptr, filtered);
    if (out.failure() == 0)
        return true;
    printError(failed + out.errorString());
    return false;
}

// The table as a terminal should show it: every cell with a control
// character or a byte that is not UTF-8 quoted. Null when no cell needs it.
std::unique_ptr<ResultsTable> quotedForTerminal(const ResultsTable &results)
{
    bool any = false;
    for (qsizetype r = 0; r < results.rowCount() && !any; ++r)
        for (int c = 0; c < results.cellCount(r) && !any; ++c)
            any = needsQuoting(results.cell(r, c));
    if (!any)
        return nullptr;
    auto quoted = std::make_unique<ResultsTable>();
    for (int c = 0; c < results.columnCount(); ++c)
        quoted->addColumn(results.header(c), results.columnWidth(c), results.columnProperty(c));
    std::vector<QString> row;
    for (qsizetype r = 0; r < results.rowCount(); ++r) {
        row.clear();
        for (int c = 0; c < results.cellCount(r); ++c)
            row.push_back(quotedName(results.cell(r, c)));
        quoted->appendRow(row.data(), int(row.size()), results.rawValues(r), results.isChecked(r));
    }
    return quoted;
}

} // namespace

QString batchUsage()
{
    return helpText();
}

int runBatchCommand(const QStringList &arguments, const platform::ClosedStreams &closed,
                    const std::optional<platform::DamagedMimeCache> &damagedMime)
{
    // A closed standard output holds /dev/null now; writes go to no
    // descriptor instead, so that each fails as the closed stream would.
    platform::OutputDevice stdoutDevice;
    stdoutDevice.openDescriptor(closed.output ? -1 : ::fileno(stdout));
    Options o;
    if (const int status = parseArguments(arguments, o, stdoutDevice); status >= 0)
        return status;
    // Said before any work, which could not be delivered.
    if (closed.output && o.output.isEmpty()) {
        printError(QStringLiteral("standard output: ") + badDescriptor());
        return 1;
    }
    if (damagedMime)
        printError(damagedMime->text());

    Progress progress(o.progress);
    BatchReporter reporter(
            o.box, o.quiet,
            [&](const QString &line) {
                progress.clear();
                printError(line);
            },
            [&] { progress.clear(); });
    // Where the output goes is settled before any file is looked at: a folder
    // that is not there, or an output that is a folder, is said once. An
    // existing file is replaced only when the output is complete; a FIFO or
    // device is written directly; the system resolves links.
    std::unique_ptr<platform::AtomicFile> outputFile;
    if (!o.output.isEmpty()) {
        try {
            // A database is written by name (see AtomicFile).
            outputFile = std::make_unique<platform::AtomicFile>(o.output, o.format == Format::Sqlite);
            outputFile->open();
        } catch (const Failure &failure) {
            printError(quotedName(o.output) + QStringLiteral(": ") + failure.description());
            return 1;
        }
    }
    const QString outputName = outputFile ? quotedName(o.output) : QStringLiteral("standard output");
    const QString started = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);

    // The earlier output to compare with is read first: one that cannot be
    // read is said before any work.
    std::vector<std::unique_ptr<RecordSink>> stages; // the record writer last
    std::unique_ptr<RecordCompare> compare;
    SqliteRecords *database = nullptr;
    RecordEncoder *encoder = nullptr;
    RecordSink *records = nullptr;
    const bool machine = o.format != Format::Text && o.format != Format::Xlsx;
    try {
        if (o.format == Format::Sqlite) {
            auto writer = std::make_unique<SqliteRecords>(outputFile->temporaryPath());
            database = writer.get();
            records = database;
            stages.push_back(std::move(writer));
        } else if (machine) {
            auto writer = std::make_unique<RecordEncoder>(encoderFormat(o.format), o.style);
            encoder = writer.get();
            records = encoder;
            stages.push_back(std::move(writer));
        }
    } catch (const Failure &failure) {
        printError(outputName + QStringLiteral(": ") + failure.description());
        return 1;
    }
    if (records && !o.compare.isEmpty()) {
        compare = std::make_unique<RecordCompare>(*records, o.style, o.changesOnly);
        try {
            compare->load(o.compare);
        } catch (const Failure &failure) {
            printError(quotedName(o.compare) + QStringLiteral(": ") + failure.description());
            return 1;
        }
        records = compare.get();
    }
    qint64 failuresListed = 0;
    if (database)
        reporter.setFailureListener(
                [database, &failuresListed](const QString &path, const QString &property, const QString &reason) {
                    ++failuresListed;
                    try {
                        database->failure(path, property, reason);
                    } catch (const Failure &) {
                        // Said once, when the database is closed.
                    }
                });

    // The file list, filled as the window fills it: folders are scanned as a
    // drop scans them; list entries are added as they are.
    BatchOperation operation;
    PathList files;
    bool inputFailed = false;
    ScanOptions scan;
    scan.includeHidden = o.hidden;
    scan.select = o.select;
    // Each folder that cannot be read and each entry that cannot be looked
    // up is named, as find names them, and fails the command.
    qsizetype scanProblems = 0;
    scan.problem = [&](const QString &path, const QString &reason) {
        ++scanProblems;
        reporter.flush();
        progress.clear();
        printError(quotedName(path) + QStringLiteral(": ") + reason);
    };
    ScanFilter filter(o);
    auto addPath = [&](const QString &path) {
        PathList found;
        AddDroppedPaths({path}, found, reporter, operation, scan);
        filter.append(path, found, files);
    };
    // A folder in a list is scanned as the same folder given as an argument.
    auto addListed = [&](QStringList &&entries) {
        QStringList plain;
        for (QString &entry : entries) {
            if (!IsFolderPath(entry)) {
                plain.append(std::move(entry));
                continue;
            }
            files.append(std::move(plain));
            plain.clear();
            addPath(entry);
        }
        files.append(std::move(plain));
    };
    for (const Source &source : std::as_const(o.sources)) {
        if (source.kind == Source::Path && source.text != u"-") {
            addPath(source.text);
            continue;
        }
        const bool nul = source.kind == Source::NulList || (source.kind == Source::Path && o.nul);
        if (!readList(source.text, nul, addListed, reporter, closed.input))
            inputFailed = true;
    }
    reporter.flush();
    if (!o.quiet)
        ScanFilter::printSummary(scan.skipped);

    BatchChoices choices;
    for (const Field &f : std::as_const(o.fields))
        if (f.property)
            choices.ticked.set(size_t(*f.property));
    choices.unit = o.unit;

    platform::OutputDevice &sink = outputFile ? outputFile->device() : stdoutDevice;
    bool sinkFailed = false;
    // Records go out in blocks, and at least ten times a second, so that a
    // reader down a pipe sees them as they are made.
    QElapsedTimer sinceDrain;
    sinceDrain.start();
    auto drain = [&](bool always) {
        if (!encoder)
            return;
        QByteArray &buffer = encoder->buffer();
        if (sinkFailed || (!always && buffer.size() < 64 * 1024 && sinceDrain.elapsed() < 100))
            return;
        sinceDrain.restart();
        if (buffer.isEmpty())
            return;
        if (sink.write(buffer) != buffer.size()) {
            sinkFailed = true;
            operation.stop = true;
            progress.clear();
            printError(outputName + QStringLiteral(": ") + sink.errorString());
        }
        buffer.clear();
    };
    // A record writer's failure (a full disk under the database) stops the
    // run and is said once.
    auto recordsFailed = [&](const Failure &failure) {
        sinkFailed = true;
        operation.stop = true;
        progress.clear();
        printError(outputName + QStringLiteral(": ") + failure.description());
    };
    if (records) {
        try {
            records->begin(recordColumns(o.fields, o.raw));
        } catch (const Failure &failure) {
            recordsFailed(failure);
        }
    }

    // The table as the window starts with it: the single column "Filename",
    // which a run replaces. A run over no files leaves it so.
    ResultsTable results;
    results.addColumn(QLatin1StringView(PathColumnHeader), PathColumnWidthTwips);
    ExtraMaker extras(o.fields, reporter);
    QList<QStringList> extraCells;
    std::array<int, PropertyCount> columnOf{};
    bool columnsKnown = false;
    const qsizetype total = files.count();
    ExtractionRun run(files, choices, results, reporter, {Tag::Extract, Tag::ConvertUnit});
    run.setExtraFacts(extras.request());
    run.setRowListener([&](qsizetype row, const QString &path, const FileObject *file) {
        reporter.flushRow(path);
        if (!columnsKnown) {
            columnOf.fill(-1);
            for (int c = 1; c < results.columnCount(); ++c)
                if (const std::optional<Property> p = results.columnProperty(c))
                    columnOf[size_t(*p)] = c;
            columnsKnown = true;
        }
        ExtraValues values;
        if (!extras.isEmpty()) {
            values = extras.make(path, file, run.rowFacts());
            reporter.flushRow(path);
        }
        if (records && !sinkFailed) {
            try {
                records->record(recordValues(o, results, row, path, columnOf, values));
            } catch (const Failure &failure) {
                recordsFailed(failure);
            }
            drain(false);
        } else if (!extras.isEmpty()) {
            extraCells.append(values.texts);
        }
        progress.update(row + 1, total);
    });
    // The run tells the window "No files added." in a message box; here the
    // command says it, since it then has nothing to report on.
    const bool noFiles = total == 0;
    run.start(operation);
    reporter.flush();
    progress.clear();
    if (noFiles)
        printError(QStringLiteral("No files added."));

    // Puts a complete output file in place; false, after one message naming
    // it, when that fails.
    auto commit = [&] {
        if (!outputFile)
            return true;
        try {
            outputFile->commit();
            return true;
        } catch (const Failure &failure) {
            printError(outputName + QStringLiteral(": ") + failure.description());
        }
        return false;
    };
    bool outputFailed = false;
    if (records) {
        if (!sinkFailed) {
            try {
                records->end();
                if (database) {
                    SqliteRecords::Run facts;
                    facts.started = started;
                    facts.finished = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
                    facts.arguments = arguments;
                    facts.host = QSysInfo::machineHostName();
                    facts.files = total;
                    facts.failures = failuresListed;
                    database->run(facts);
                    database->close();
                }
            } catch (const Failure &failure) {
                recordsFailed(failure);
            }
        }
        drain(true);
        outputFailed = sinkFailed || !commit();
    } else {
        ResultsTable withExtras;
        const ResultsTable *table = &results;
        if (!extras.isEmpty() && results.rowCount() > 0) {
            addExtraColumns(results, extras.extras(), extraCells, withExtras);
            table = &withExtras;
        }
        if (o.format == Format::Xlsx) {
            // As the window's export, no workbook for a table without rows.
            if (table->rowCount() == 0) {
                printError(outputName + QStringLiteral(": no workbook written, the table has no rows"));
                return 1;
            }
            // A cell the sheet refuses is reported at its statement; a
            // workbook that cannot be written at all, once, naming the file.
            Guard guard(reporter, Tag::Spreadsheet);
            try {
                writeWorkbook(*table, *outputFile, &guard);
            } catch (const Failure &failure) {
                printError(outputName + QStringLiteral(": ") + failure.description());
                outputFailed = true;
            }
        } else {
            // Names reach a terminal quoted; files and pipes get their bytes.
            std::unique_ptr<ResultsTable> quoted;
            if (!outputFile && platform::isTerminal(::fileno(stdout)))
                quoted = quotedForTerminal(*table);
            if (quoted)
                table = quoted.get();
            const QString failed = outputFile ? outputName + QStringLiteral(": ")
                                              : QStringLiteral("the report could not be written to standard output: ");
            outputFailed = !writeReportTo(*table, reporter, sink, failed) || !commit();
        }
        reporter.flush();
    }
    return reporter.count() == 0 && !inputFailed && scanProblems == 0 && !noFiles && !outputFailed ? 0 : 1;
}

} // namespace qf
