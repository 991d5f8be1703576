#include "cli/BatchSources.h"

#include "base/ErrorReport.h"
#include "base/Operation.h"
#include "cli/BatchOptions.h"
#include "cli/BatchReporter.h"
#include "cli/ListInput.h"
#include "filelist/PathList.h"
#include "platform/FileTests.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

namespace qf::batch {

namespace {

QString badDescriptor()
{
    return QString::fromLocal8Bit(std::strerror(EBADF));
}

// The rows a scan of one named path found, in the order --sort asks for.
std::vector<qsizetype> sortedRows(const PathList &found, Options::Sort sort)
{
    std::vector<qsizetype> kept(size_t(found.count()));
    for (qsizetype i = 0; i < found.count(); ++i)
        kept[size_t(i)] = i;
    auto text = [&](qsizetype i) -> const QString & { return found.text(i); };
    if (sort == Options::Sort::Path) {
        std::stable_sort(kept.begin(), kept.end(), [&](qsizetype a, qsizetype b) { return text(a) < text(b); });
    } else if (sort == Options::Sort::Name) {
        std::stable_sort(kept.begin(), kept.end(), [&](qsizetype ia, qsizetype ib) {
            const QString &a = text(ia);
            const QString &b = text(ib);
            const int byName =
                    QStringView(a).mid(a.lastIndexOf(u'/') + 1).compare(QStringView(b).mid(b.lastIndexOf(u'/') + 1));
            return byName != 0 ? byName < 0 : a < b;
        });
    }
    return kept;
}

} // namespace

// Hands the walk's reports over to the reporter's thread.
class SourceReader::WalkReporter final : public Reporter
{
public:
    explicit WalkReporter(SourceReader &reader) : m_reader(reader) { }
    void report(const QString &description, const QString &tag, int line) override
    {
        BatchReporter &next = m_reader.m_reporter;
        m_reader.post([&next, description, tag, line] { next.report(description, tag, line); });
    }

private:
    SourceReader &m_reader;
};

// The walk stops once the reader is told to.
class SourceReader::WalkOperation final : public Operation
{
public:
    explicit WalkOperation(const std::atomic<bool> &stop) : m_stop(stop) { }
    bool stopRequested() const override { return m_stop.load(std::memory_order_relaxed); }

private:
    const std::atomic<bool> &m_stop;
};

SourceReader::SourceReader(const Options &o, PathList &files, BatchReporter &reporter, LineWriter problemLine,
                           bool stdinClosed)
    : m_o(o), m_files(files), m_reporter(reporter), m_problemLine(std::move(problemLine)), m_stdinClosed(stdinClosed)
{
}

SourceReader::~SourceReader()
{
    m_stop = true;
    join();
}

void SourceReader::start()
{
    try {
        m_thread = std::thread([this] { read(); });
    } catch (const std::system_error &) {
        read(); // no thread could start: read everything first
    } catch (const std::bad_alloc &) {
        read();
    }
}

void SourceReader::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void SourceReader::post(Action action)
{
    {
        std::lock_guard lock(m_mutex);
        m_actions.push_back(std::move(action));
    }
    m_posted.notify_one();
}

// A line about a list that cannot be read, said once the reports before it are.
void SourceReader::say(const QString &line)
{
    post([this, line] {
        m_reporter.flush();
        printError(line);
    });
}

void SourceReader::hand(QStringList &&rows, qsizetype scanRootLength, std::vector<bool> &&listedRegular,
                        bool hiddenLater)
{
    if (rows.isEmpty())
        return;
    post([this, rows = std::move(rows), scanRootLength, listedRegular = std::move(listedRegular),
          hiddenLater]() mutable { m_files.append(std::move(rows), scanRootLength, listedRegular, hiddenLater); });
}

void SourceReader::read()
{
    WalkReporter reporter(*this);
    WalkOperation operation(m_stop);
    ScanOptions scan;
    scan.includeHidden = m_o.hidden;
    scan.hiddenByLookUp = m_hiddenByLookUp;
    scan.select = m_o.select;
    // Each folder that cannot be read and each entry that cannot be looked
    // up is named, as find names them, and fails the command.
    scan.problem = [this](const QString &path, const QString &reason) {
        post([this, line = quotedName(path) + QStringLiteral(": ") + reason] {
            ++m_scanProblems;
            m_reporter.flush();
            m_problemLine(line);
        });
    };
    for (const Source &source : std::as_const(m_o.sources)) {
        if (operation.stopRequested())
            break;
        if (source.kind == Source::Path && source.text != u"-") {
            readPath(source.text, scan, reporter, operation);
            continue;
        }
        const bool nul = source.kind == Source::NulList || (source.kind == Source::Path && m_o.nul);
        if (!readList(source.text, nul, scan, reporter, operation))
            post([this] { m_inputFailed = true; });
    }
    post([this, skipped = scan.skipped] {
        m_reporter.flush();
        m_skipped = skipped;
        m_ended = true;
        if (m_onEnd)
            m_onEnd();
    });
}

// A path: a folder is scanned as a drop scans it, its files handed over
// folder by folder as the walk takes them (or, to be sorted, once it is
// walked); anything else is handed over as it is.
void SourceReader::readPath(const QString &path, ScanOptions &scan, Reporter &reporter, Operation &operation)
{
    PathList found;
    if (m_o.sort == Options::Sort::None)
        scan.takeRows = [this, hiddenLater = scan.marksHiddenLater()](QStringList &&rows, qsizetype scanRootLength,
                                                                      std::vector<bool> &&listedRegular) {
            hand(std::move(rows), scanRootLength, std::move(listedRegular), hiddenLater);
        };
    AddDroppedPaths({path}, found, reporter, operation, scan);
    scan.takeRows = nullptr;
    if (found.count() == 1 && found.text(0) == path) { // a file, not a folder
        hand({path}, 0, {found.listedRegular(0)});
        return;
    }
    // Rows keep how their scan reaches them (PathList::scanRootLength);
    // those of one scan share it, kept or sorted alike. Consecutive rows of
    // one scan root go in together.
    const std::vector<qsizetype> kept = sortedRows(found, m_o.sort);
    for (size_t k = 0; k < kept.size();) {
        const qsizetype scanRoot = found.scanRootLength(kept[k]);
        QStringList rows;
        std::vector<bool> listedRegular;
        for (; k < kept.size() && found.scanRootLength(kept[k]) == scanRoot; ++k) {
            rows.append(found.text(kept[k]));
            listedRegular.push_back(found.listedRegular(kept[k]));
        }
        hand(std::move(rows), scanRoot, std::move(listedRegular), scan.marksHiddenLater());
    }
}

// Reads a list from a file, or from standard input for "-". A folder in it
// is scanned as the same folder given as an argument. False, after saying
// why, when it cannot be read.
bool SourceReader::readList(const QString &name, bool nul, ScanOptions &scan, Reporter &reporter, Operation &operation)
{
    if (name == u"-" && m_stdinClosed) {
        say(QStringLiteral("standard input: ") + badDescriptor());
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
        say(shown + QStringLiteral(": ") + file.errorString());
        return false;
    }
    platform::FolderPaths folders;
    auto add = [&](QStringList &&entries) {
        QStringList plain;
        std::vector<bool> regular; // as the test for a folder found each entry
        for (QString &entry : entries) {
            bool isRegular = false;
            if (!folders.isFolder(entry, &isRegular)) {
                plain.append(std::move(entry));
                regular.push_back(isRegular);
                continue;
            }
            hand(std::move(plain), 0, std::move(regular));
            plain.clear();
            regular.clear();
            readPath(entry, scan, reporter, operation);
        }
        hand(std::move(plain), 0, std::move(regular));
    };
    const ListInput input = readListInPieces(file, nul, add);
    if (input.end == ListInput::End::Read)
        return true;
    if (input.end == ListInput::End::Overlong)
        say(shown
            + QStringLiteral(": entry %1 is longer than any path (more than %2 bytes)")
                      .arg(input.overlongEntry)
                      .arg(MaxListEntryBytes));
    else
        say(shown + QStringLiteral(": ") + file.errorString());
    return false;
}

void SourceReader::runActions(bool wait)
{
    std::deque<Action> actions;
    {
        std::unique_lock lock(m_mutex);
        if (wait && m_actions.empty()) {
            lock.unlock();
            if (m_beforeWait)
                m_beforeWait();
            lock.lock();
            m_posted.wait(lock, [&] { return !m_actions.empty(); });
        }
        actions.swap(m_actions);
    }
    for (Action &action : actions)
        action();
}

bool SourceReader::fetchMore(bool wait)
{
    const qsizetype before = m_files.count();
    while (!m_ended) {
        runActions(wait);
        if (!wait || m_files.count() > before)
            break;
    }
    if (m_ended)
        join();
    return !m_ended;
}

void SourceReader::finish()
{
    m_stop = true;
    join();
    if (!m_ended)
        runActions(false); // everything the reading posted, its end last
}

void printScanSummary(const ScanOptions::Skipped &skipped)
{
    QStringList parts;
    auto add = [&](qsizetype n, const char *one, const char *many) {
        if (n > 0)
            parts.append(QString::number(n) + u' ' + QLatin1String(n == 1 ? one : many));
    };
    add(skipped.hidden, "hidden (--hidden takes them in)", "hidden (--hidden takes them in)");
    add(skipped.tilde, "named \"~...\"", "named \"~...\"");
    add(skipped.badNames, "folder with a name the scan refuses (too long, or odd characters)",
        "folders with names the scan refuses (too long, or odd characters)");
    add(skipped.unreadable, "folder that could not be read", "folders that could not be read");
    add(skipped.failed, "entry that could not be looked up", "entries that could not be looked up");
    add(skipped.excluded, "excluded", "excluded");
    add(skipped.notSelected, "file not selected", "files not selected");
    add(skipped.tooDeep, "folder deeper than --max-depth", "folders deeper than --max-depth");
    add(skipped.otherDevice, "folder on another file system", "folders on other file systems");
    add(skipped.linksNotFollowed, "link to a folder (--follow follows it)", "links to folders (--follow follows them)");
    add(skipped.brokenLinks, "link to nothing", "links to nothing");
    add(skipped.linkLoops, "link back to a folder above it", "links back to a folder above them");
    if (!parts.isEmpty())
        printError(QStringLiteral("the scan skipped ") + parts.join(QStringLiteral(", ")));
}

} // namespace qf::batch
