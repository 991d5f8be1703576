#pragma once

#include "extract/ExtractionRun.h"
#include "filelist/FolderScan.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qf {

class PathList;

namespace batch {

struct Options;
class BatchReporter;

// Reads the command's sources (paths, folders, list files, standard input)
// on a thread of its own, so that the run starts on the first files found
// while the folders are still walked. The files reach the list, and
// everything the reading says reaches standard error and the reporter, on
// the thread that calls fetchMore, in the order of a reading done whole
// before the run: the failures of the walk's statements, each folder that
// cannot be read, each list that cannot be read. What the scans skipped is
// counted (skipped()), to be said once the run has judged every file.
class SourceReader final : public FileSupply
{
public:
    using LineWriter = std::function<void(const QString &line)>;
    // `files` and `reporter` are used on the calling thread only;
    // `problemLine` writes the line naming a folder that cannot be read.
    SourceReader(const Options &o, PathList &files, BatchReporter &reporter, LineWriter problemLine, bool stdinClosed);
    // Stops the reading and waits for it.
    ~SourceReader() override;
    SourceReader(const SourceReader &) = delete;
    SourceReader &operator=(const SourceReader &) = delete;

    // Starts the reading (on the calling thread, whole, when no thread can
    // start).
    void start();
    bool fetchMore(bool wait) override;
    // Stops the reading where it is, waits for it, and takes in and says
    // what it found until then.
    void finish();
    // Whether the reading has ended and said everything.
    bool hasEnded() const { return m_ended; }
    // Scanned regular files leave their attribute value to the run's
    // look-up, which reads it anyway (ScanOptions::hiddenByLookUp). Set
    // before start.
    void setHiddenByLookUp(bool byLookUp) { m_hiddenByLookUp = byLookUp; }

    // Called on the calling thread before fetchMore waits for the reading.
    void setBeforeWait(std::function<void()> beforeWait) { m_beforeWait = std::move(beforeWait); }
    // Called on the calling thread once the reading has said everything.
    void setOnEnd(std::function<void()> onEnd) { m_onEnd = std::move(onEnd); }

    bool inputFailed() const { return m_inputFailed; }
    qsizetype scanProblems() const { return m_scanProblems; }
    // What the scans skipped, once the reading has ended.
    const ScanOptions::Skipped &skipped() const { return m_skipped; }

private:
    using Action = std::function<void()>;
    class WalkReporter;
    class WalkOperation;

    // On the reading's thread.
    void read();
    void readPath(const QString &path, ScanOptions &scan, Reporter &reporter, Operation &operation);
    bool readList(const QString &name, bool nul, ScanOptions &scan, Reporter &reporter, Operation &operation);
    void hand(QStringList &&rows, qsizetype scanRootLength, std::vector<bool> &&listedRegular = {},
              bool hiddenLater = false);
    void post(Action action);
    void say(const QString &line);

    void runActions(bool wait);
    void join();

    const Options &m_o;
    PathList &m_files;
    BatchReporter &m_reporter;
    LineWriter m_problemLine;
    const bool m_stdinClosed;
    bool m_hiddenByLookUp = false;
    std::function<void()> m_beforeWait;
    std::function<void()> m_onEnd;

    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<Action> m_actions; // under the mutex
    std::atomic<bool> m_stop{false};
    std::thread m_thread;

    // On the calling thread.
    bool m_ended = false;
    bool m_inputFailed = false;
    qsizetype m_scanProblems = 0;
    ScanOptions::Skipped m_skipped;
};

// One line on standard error saying what the scans left out, if anything.
void printScanSummary(const ScanOptions::Skipped &skipped);

} // namespace batch
} // namespace qf
