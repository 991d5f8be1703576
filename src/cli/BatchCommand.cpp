#include "cli/BatchCommand.h"

#include "base/ErrorReport.h"
#include "base/Failure.h"
#include "base/Operation.h"
#include "base/ProcedureTags.h"
#include "cli/BatchFields.h"
#include "cli/BatchOptions.h"
#include "cli/BatchReporter.h"
#include "cli/BatchSources.h"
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
    bool showsStatus() const override { return false; }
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
        // With no field but the path, the files a scan finds are not looked up again.
        wanted.fileFacts = !m_extras.isEmpty();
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
    QList<Value> values;
    values.reserve(1 + 2 * o.fields.size()); // attributes and type take two each
    values.append(Value::ofText(path));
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

// One invocation of the command once its options are read: where the output
// goes, the sources read beside the run, the run, and the output completed.
class BatchCommand
{
public:
    BatchCommand(const QStringList &arguments, const Options &o, const platform::ClosedStreams &closed,
                 platform::OutputDevice &stdoutDevice);
    int run();

private:
    bool openOutput();
    bool openRecords();
    void listFailures();
    void startRecords();
    void extract();
    void takeRow(qsizetype row, const QString &path, const FileObject *file);
    void drain(bool always);
    void recordsFailed(const Failure &failure);
    void sayLater(std::function<void()> said);
    bool commit();
    bool endRecords();
    bool writeTable();

    const QStringList &m_arguments;
    const Options &m_o;
    const platform::ClosedStreams &m_closed;
    platform::OutputDevice &m_stdout;
    Progress m_progress;
    // What the reading of the sources says (see SourceReader).
    BatchReporter m_reporter;
    // What the run says, held back until the sources have said everything,
    // so that standard error reads as for a reading done before the run.
    BatchReporter m_runReporter;
    std::vector<std::function<void()>> m_heldBack;
    bool m_sourcesSaid = false;

    std::unique_ptr<platform::AtomicFile> m_outputFile;
    QString m_outputName;
    QString m_started;
    std::vector<std::unique_ptr<RecordSink>> m_stages; // the record writer last
    std::unique_ptr<RecordCompare> m_compare;
    SqliteRecords *m_database = nullptr;
    RecordEncoder *m_encoder = nullptr;
    RecordSink *m_records = nullptr;
    qint64 m_failuresListed = 0;

    BatchOperation m_operation;
    PathList m_files;
    platform::OutputDevice *m_sink = nullptr;
    bool m_sinkFailed = false;
    bool m_drained = false;
    QElapsedTimer m_sinceDrain;

    // The table as the window starts with it: the single column "Filename",
    // which a run replaces. A run over no files leaves it so.
    ResultsTable m_results;
    ExtraMaker m_extras;
    QList<QStringList> m_extraCells;
    std::array<int, PropertyCount> m_columnOf{};
    bool m_columnsKnown = false;
    const FileFacts *m_rowFacts = nullptr;
    bool m_inputFailed = false;
    qsizetype m_scanProblems = 0;
    qsizetype m_leftOut = 0; // listed files the run left out as hidden
};

BatchCommand::BatchCommand(const QStringList &arguments, const Options &o, const platform::ClosedStreams &closed,
                           platform::OutputDevice &stdoutDevice)
    : m_arguments(arguments),
      m_o(o),
      m_closed(closed),
      m_stdout(stdoutDevice),
      m_progress(o.progress),
      m_reporter(
              o.box, o.quiet,
              [this](const QString &line) {
                  m_progress.clear();
                  printError(line);
              },
              [this] { m_progress.clear(); }),
      m_runReporter(
              o.box, o.quiet,
              [this](const QString &line) {
                  sayLater([this, line] {
                      m_progress.clear();
                      printError(line);
                  });
              },
              [this] { m_progress.clear(); }),
      m_extras(o.fields, m_runReporter)
{
    m_results.addColumn(QLatin1StringView(PathColumnHeader), PathColumnWidthTwips);
}

void BatchCommand::sayLater(std::function<void()> said)
{
    if (m_sourcesSaid)
        said();
    else
        m_heldBack.push_back(std::move(said));
}

// Where the output goes is settled before any file is looked at: a folder
// that is not there, or an output that is a folder, is said once. An
// existing file is replaced only when the output is complete; a FIFO or
// device is written directly; the system resolves links.
bool BatchCommand::openOutput()
{
    if (!m_o.output.isEmpty()) {
        try {
            // A database is written by name (see AtomicFile).
            m_outputFile = std::make_unique<platform::AtomicFile>(m_o.output, m_o.format == Format::Sqlite);
            m_outputFile->open();
        } catch (const Failure &failure) {
            printError(quotedName(m_o.output) + QStringLiteral(": ") + failure.description());
            return false;
        }
    }
    m_outputName = m_outputFile ? quotedName(m_o.output) : QStringLiteral("standard output");
    m_started = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    m_sink = m_outputFile ? &m_outputFile->device() : &m_stdout;
    return true;
}

// The record writer, and the earlier output to compare with, read first:
// one that cannot be read is said before any work.
bool BatchCommand::openRecords()
{
    const bool machine = m_o.format != Format::Text && m_o.format != Format::Xlsx;
    try {
        if (m_o.format == Format::Sqlite) {
            auto writer = std::make_unique<SqliteRecords>(m_outputFile->temporaryPath());
            m_database = writer.get();
            m_records = m_database;
            m_stages.push_back(std::move(writer));
        } else if (machine) {
            auto writer = std::make_unique<RecordEncoder>(encoderFormat(m_o.format), m_o.style);
            m_encoder = writer.get();
            m_records = m_encoder;
            m_stages.push_back(std::move(writer));
        }
    } catch (const Failure &failure) {
        printError(m_outputName + QStringLiteral(": ") + failure.description());
        return false;
    }
    if (m_records && !m_o.compare.isEmpty()) {
        m_compare = std::make_unique<RecordCompare>(*m_records, m_o.style, m_o.changesOnly);
        try {
            m_compare->load(m_o.compare);
        } catch (const Failure &failure) {
            printError(quotedName(m_o.compare) + QStringLiteral(": ") + failure.description());
            return false;
        }
        m_records = m_compare.get();
    }
    return true;
}

// Every failure goes into the database too, in the order standard error
// gives them.
void BatchCommand::listFailures()
{
    if (!m_database)
        return;
    auto list = [this](const QString &path, const QString &property, const QString &reason) {
        ++m_failuresListed;
        try {
            m_database->failure(path, property, reason);
        } catch (const Failure &) {
            // Said once, when the database is closed.
        }
    };
    m_reporter.setFailureListener(list);
    m_runReporter.setFailureListener([this, list](const QString &path, const QString &property, const QString &reason) {
        sayLater([list, path, property, reason] { list(path, property, reason); });
    });
}

// Records go out in blocks, and at least fifty times a second, so that a
// reader down a pipe sees them as they are made (the first at once), and a
// reader that has gone is noticed soon.
void BatchCommand::drain(bool always)
{
    if (!m_encoder)
        return;
    QByteArray &buffer = m_encoder->buffer();
    if (m_sinkFailed || (!always && m_drained && buffer.size() < 64 * 1024 && m_sinceDrain.elapsed() < 20))
        return;
    m_sinceDrain.restart();
    if (buffer.isEmpty())
        return;
    m_drained = true;
    if (m_sink->write(buffer) != buffer.size()) {
        m_sinkFailed = true;
        m_operation.stop = true;
        m_progress.clear();
        printError(m_outputName + QStringLiteral(": ") + m_sink->errorString());
    }
    buffer.clear();
}

// A record writer's failure (a full disk under the database), or one of the
// earlier output it compares with, stops the run and is said once, under the
// name of the file that failed.
void BatchCommand::recordsFailed(const Failure &failure)
{
    m_sinkFailed = true;
    m_operation.stop = true;
    m_progress.clear();
    const bool previous = m_compare && m_compare->previousFailed();
    printError((previous ? quotedName(m_o.compare) : m_outputName) + QStringLiteral(": ") + failure.description());
}

void BatchCommand::startRecords()
{
    m_sinceDrain.start();
    if (!m_records)
        return;
    try {
        m_records->begin(recordColumns(m_o.fields, m_o.raw));
    } catch (const Failure &failure) {
        recordsFailed(failure);
    }
}

// The row the run just made: its failures said, its extras made, and its
// record written (or its extras kept for the table).
void BatchCommand::takeRow(qsizetype row, const QString &path, const FileObject *file)
{
    m_runReporter.flushRow(path);
    if (!m_columnsKnown) {
        m_columnOf.fill(-1);
        for (int c = 1; c < m_results.columnCount(); ++c)
            if (const std::optional<Property> p = m_results.columnProperty(c))
                m_columnOf[size_t(*p)] = c;
        m_columnsKnown = true;
    }
    ExtraValues values;
    if (!m_extras.isEmpty()) {
        values = m_extras.make(path, file, m_rowFacts);
        m_runReporter.flushRow(path);
    }
    if (m_records && !m_sinkFailed) {
        try {
            m_records->record(recordValues(m_o, m_results, row, path, m_columnOf, values));
        } catch (const Failure &failure) {
            recordsFailed(failure);
        }
        // Its record holds the row now: the table keeps none, so that a run
        // over millions of files holds one row at a time, in memory it has
        // touched already.
        m_results.forgetRows();
        drain(false);
    } else if (!m_extras.isEmpty()) {
        m_extraCells.append(values.texts);
    }
}

// The run over the files as the sources bring them: the file list is filled
// as the window fills it (folders scanned as a drop scans them, list entries
// added as they are), while the run goes on.
void BatchCommand::extract()
{
    SourceReader sources(
            m_o, m_files, m_reporter,
            [this](const QString &line) {
                m_progress.clear();
                printError(line);
            },
            m_closed.input);
    // Where every file is looked up, the scan leaves regular files'
    // attribute values to that look-up rather than reading them twice.
    sources.setHiddenByLookUp(std::any_of(m_o.fields.begin(), m_o.fields.end(),
                                          [](const Field &f) { return f.property || f.isExtra(); }));
    sources.setBeforeWait([this] { drain(true); });
    sources.setOnEnd([this] {
        m_sourcesSaid = true;
        for (const std::function<void()> &said : m_heldBack)
            said();
        m_heldBack.clear();
    });
    sources.start();
    // A report in the box form goes out as it is made: the sources are read
    // whole first, so that theirs come first.
    if (m_o.box)
        while (sources.fetchMore(true)) { }

    BatchChoices choices;
    for (const Field &f : std::as_const(m_o.fields))
        if (f.property)
            choices.ticked.set(size_t(*f.property));
    choices.unit = m_o.unit;
    ExtractionRun run(m_files, choices, m_results, m_runReporter, {Tag::Extract, Tag::ConvertUnit});
    run.setSupply(&sources);
    run.setExtraFacts(m_extras.request());
    run.setRowListener([&](qsizetype row, const QString &path, const FileObject *file) {
        m_rowFacts = run.rowFacts();
        takeRow(row, path, file);
        m_rowFacts = nullptr;
        // Counted by files, the ones left out without a row among them.
        m_progress.update(run.currentFile(), m_files.count());
    });
    run.start(m_operation);
    // A stopped run stops the reading too; what it found until then is said.
    sources.finish();
    m_runReporter.flush();
    m_progress.clear();
    m_inputFailed = sources.inputFailed();
    m_scanProblems = sources.scanProblems();
    m_leftOut = run.filesLeftOut();
    // Said last, once the run has judged the files the scans left to it.
    ScanOptions::Skipped skipped = sources.skipped();
    skipped.hidden += m_leftOut;
    if (!m_o.quiet)
        printScanSummary(skipped);
}

// Puts a complete output file in place; false, after one message naming it,
// when that fails.
bool BatchCommand::commit()
{
    if (!m_outputFile)
        return true;
    try {
        m_outputFile->commit();
        return true;
    } catch (const Failure &failure) {
        printError(m_outputName + QStringLiteral(": ") + failure.description());
    }
    return false;
}

// Ends the records (and the database's account of the run); false when the
// output failed.
bool BatchCommand::endRecords()
{
    if (!m_sinkFailed) {
        try {
            m_records->end();
            if (m_database) {
                SqliteRecords::Run facts;
                facts.started = m_started;
                facts.finished = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
                facts.arguments = m_arguments;
                facts.host = QSysInfo::machineHostName();
                facts.files = m_files.count() - m_leftOut;
                facts.failures = m_failuresListed;
                m_database->run(facts);
                m_database->close();
            }
        } catch (const Failure &failure) {
            recordsFailed(failure);
        }
    }
    drain(true);
    return !m_sinkFailed && commit();
}

// Writes the text report or the workbook; false when the output failed.
bool BatchCommand::writeTable()
{
    ResultsTable withExtras;
    const ResultsTable *table = &m_results;
    if (!m_extras.isEmpty() && m_results.rowCount() > 0) {
        addExtraColumns(m_results, m_extras.extras(), m_extraCells, withExtras);
        table = &withExtras;
    }
    bool failed = false;
    if (m_o.format == Format::Xlsx) {
        // As the window's export, no workbook for a table without rows.
        if (table->rowCount() == 0) {
            printError(m_outputName + QStringLiteral(": no workbook written, the table has no rows"));
            return false;
        }
        // A cell the sheet refuses is reported at its statement; a workbook
        // that cannot be written at all, once, naming the file.
        Guard guard(m_runReporter, Tag::Spreadsheet);
        try {
            writeWorkbook(*table, *m_outputFile, &guard);
        } catch (const Failure &failure) {
            printError(m_outputName + QStringLiteral(": ") + failure.description());
            failed = true;
        }
    } else {
        // Names reach a terminal quoted; files and pipes get their bytes.
        std::unique_ptr<ResultsTable> quoted;
        if (!m_outputFile && platform::isTerminal(::fileno(stdout)))
            quoted = quotedForTerminal(*table);
        if (quoted)
            table = quoted.get();
        const QString failedText = m_outputFile
                                           ? m_outputName + QStringLiteral(": ")
                                           : QStringLiteral("the report could not be written to standard output: ");
        failed = !writeReportTo(*table, m_runReporter, *m_sink, failedText) || !commit();
    }
    m_runReporter.flush();
    return !failed;
}

int BatchCommand::run()
{
    if (!openOutput() || !openRecords())
        return 1;
    listFailures();
    startRecords();
    extract();
    // The run tells the window "No files added." in a message box; here the
    // command says it, since it then has nothing to report on.
    const bool noFiles = m_files.count() - m_leftOut == 0;
    if (noFiles)
        printError(QStringLiteral("No files added."));
    bool outputFailed = false;
    if (m_records) {
        outputFailed = !endRecords();
    } else {
        outputFailed = !writeTable();
    }
    const int failures = m_reporter.count() + m_runReporter.count();
    return failures == 0 && !m_inputFailed && m_scanProblems == 0 && !noFiles && !outputFailed ? 0 : 1;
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
    BatchCommand command(arguments, o, closed, stdoutDevice);
    return command.run();
}

} // namespace qf
