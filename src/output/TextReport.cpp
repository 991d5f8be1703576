#include "output/TextReport.h"

#include "base/ErrorReport.h"
#include "base/Failure.h"
#include "base/Operation.h"
#include "extract/ResultsTable.h"
#include "output/TableAccess.h"
#include "platform/AtomicFile.h"
#include "platform/PathText.h"

#include <QFileDevice>
#include <QString>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qf {

namespace {

void appendField(std::string &out, QByteArrayView text, qsizetype length, qsizetype width)
{
    out.append(text.data(), size_t(text.size()));
    if (width > length)
        out.append(size_t(width - length), ' ');
    out.push_back('\t');
}

constexpr std::string_view LineEnd = "\r\n";

// Collects complete lines and hands them to the output in large blocks: a
// file replaced through the atomic writer, or a device the caller opened.
// Once opening has failed, every later line and the close fail with the same
// cause. Once a write has failed (a full disk, a file size limit), nothing
// more is written: the caller reports the cause once and stops. A file is
// never committed after either.
class ReportFile
{
public:
    explicit ReportFile(const QString &path) : m_file(std::in_place, path) { m_buffer.reserve(BlockSize + 4096); }
    explicit ReportFile(QIODevice &device) : m_given(&device) { m_buffer.reserve(BlockSize + 4096); }

    void open()
    {
        if (m_given) {
            if (!m_given->isOpen() || !m_given->isWritable())
                fail();
            m_device = m_given;
            return;
        }
        try {
            m_file->open();
        } catch (const Failure &failure) {
            m_error = failure.description();
            throw;
        }
        m_device = &m_file->device();
    }

    std::string &buffer() { return m_buffer; }
    // Whether lines can be queued: the file is open and no write has failed.
    bool isWritable() const { return m_device != nullptr && m_error.isEmpty(); }
    // A write of the content failed: the report is over.
    bool writeFailed() const { return m_writeFailed; }

    // Ends the line that starts at `lineStart` in the buffer and queues it.
    void writeLine(size_t lineStart)
    {
        if (!isWritable()) {
            m_buffer.resize(lineStart);
            fail();
        }
        m_buffer.append(LineEnd);
        if (m_buffer.size() >= BlockSize)
            flush();
    }

    // Queues whole lines, each ended already.
    void writeLines(std::string_view lines)
    {
        if (!isWritable())
            fail();
        m_buffer.append(lines);
        if (m_buffer.size() >= BlockSize)
            flush();
    }

    void close()
    {
        if (m_device == nullptr || !m_error.isEmpty())
            fail();
        flush();
        if (m_given) {
            auto *file = qobject_cast<QFileDevice *>(m_given);
            if (file && !file->flush()) {
                m_error = file->errorString();
                fail();
            }
            return;
        }
        try {
            m_file->commit();
        } catch (const Failure &failure) {
            m_error = failure.description();
            throw;
        }
    }

private:
    static constexpr size_t BlockSize = size_t(1) << 20;

    void flush()
    {
        const qint64 size = qint64(m_buffer.size());
        if (size > 0 && m_device->write(m_buffer.data(), size) != size) {
            m_error = m_device->errorString();
            m_writeFailed = true;
            m_buffer.clear();
            if (m_file)
                m_file->discard();
            fail();
        }
        m_buffer.clear();
    }

    [[noreturn]] void fail() const
    {
        throw Failure(FailureCode::PathFileAccessError, m_error.isEmpty() ? QStringLiteral("File not open") : m_error);
    }

    std::optional<platform::AtomicFile> m_file;
    QIODevice *m_given = nullptr;
    QIODevice *m_device = nullptr;
    std::string m_buffer;
    QString m_error;
    bool m_writeFailed = false;
};

// One report written: its steps in the order they run, each statement under
// the number its failures are reported with.
class ReportWriter
{
public:
    ReportWriter(const ResultsTable &table, ReportFile &file, const QString &name, Operation *progress,
                 Reporter &reporter)
        : m_table(table),
          m_file(file),
          m_progress(progress),
          m_g(reporter, ReportWriterTag),
          m_status(QStringLiteral("Writing file: ") + name),
          m_names(tableaccess::nameColumns(table))
    {
    }

    void write()
    {
        if (m_progress)
            announceMeasuring();
        measureColumns();
        if (m_progress)
            announceHeader();
        m_g.run(156, [&] { m_file.open(); });
        writeHeader();
        if (m_progress)
            announceRows();
        const bool stopped = !writeRows();
        // The file is committed before the display says "Done.", so a failed
        // close is never preceded by a success message.
        const bool written = !stopped && !m_file.writeFailed() && m_g.run(232, [&] { m_file.close(); });
        if (m_progress)
            showEnd(written);
    }

private:
    void announceMeasuring()
    {
        m_g.run(102, [&] { m_progress->yield(); });
        m_g.run(104, [&] { m_progress->setProgress(1); });
        m_g.run(106, [&] { m_progress->setStatus(m_status); });
        m_g.run(108, [&] { m_progress->yield(); });
    }

    void announceHeader()
    {
        m_g.run(144, [&] { m_progress->yield(); });
        m_g.run(146, [&] { m_progress->setProgress(10); });
        m_g.run(148, [&] { m_progress->setStatus(m_status); });
        m_g.run(150, [&] { m_progress->yield(); });
    }

    void announceRows()
    {
        m_g.run(174, [&] { m_progress->yield(); });
        m_g.run(176, [&] { m_progress->setProgress(20); });
        m_g.run(178, [&] { m_progress->setStatus(m_status); });
        m_g.run(180, [&] { m_progress->yield(); });
    }

    // Measures every column over the header and all rows, ticked or not. The
    // rows are walked once with all columns side by side; the maxima are the
    // same as column after column, and the arena is read in order. Names are
    // measured as lineSafeName shows them.
    void measureColumns()
    {
        const int columns = m_table.columnCount();
        m_g.run(110, [&] { m_widths.assign(size_t(columns), 0); });
        for (int c = 0; c < columns; ++c)
            m_g.run(116, [&] { m_widths.at(size_t(c)) = tableaccess::header(m_table, c).size(); });
        const qsizetype rows = m_table.rowCount();
        qsizetype end = rows;
        // The rows' second half measured beside the first by a helper, where
        // it may (see helperMayRead); where it fails, measured here.
        std::vector<qsizetype> helperWidths(size_t(columns), 0);
        std::exception_ptr helperFailure;
        std::optional<std::thread> helper;
        if (helperMayRead(rows)) {
            try {
                helper.emplace([&, first = rows / 2] {
                    try {
                        std::string scratch;
                        for (qsizetype r = first; r < rows; ++r)
                            for (int c = 0; c < columns; ++c)
                                widen(r, c, helperWidths, scratch);
                    } catch (...) {
                        helperFailure = std::current_exception();
                    }
                });
                end = rows / 2;
            } catch (const std::exception &) {
                // No thread: every row is measured here.
            }
        }
        measureRows(0, end, columns);
        if (helper) {
            helper->join();
            if (helperFailure) {
                measureRows(end, rows, columns);
            } else {
                for (size_t c = 0; c < m_widths.size() && c < helperWidths.size(); ++c)
                    m_widths[c] = std::max(m_widths[c], helperWidths[c]);
            }
        }
    }

    void measureRows(qsizetype first, qsizetype end, int columns)
    {
        for (qsizetype r = first; r < end; ++r) {
            if (m_progress)
                m_g.run(122, [&] { m_progress->yield(); });
            for (int c = 0; c < columns; ++c)
                m_g.run(c == 0 ? 126 : 130, [&] { widen(r, c, m_widths, m_scratch); });
        }
    }

    // Without a watcher nothing runs between the statements of a report, so
    // the table stays as it is while a helper thread reads it; a report of
    // few rows is not worth a thread.
    bool helperMayRead(qsizetype rows) const { return m_progress == nullptr && rows >= 2 * HelperChunkRows; }
    static constexpr qsizetype HelperChunkRows = 4096;

    void widen(qsizetype r, int c, std::vector<qsizetype> &widths, std::string &scratch) const
    {
        const QByteArrayView text = tableaccess::lineSafeCell(m_table, r, c, m_names, scratch);
        qsizetype &width = widths.at(size_t(c));
        // A text has no more UTF-16 units than bytes: one no longer in bytes
        // than the width cannot widen the column.
        if (text.size() <= width)
            return;
        const qsizetype length = ResultsTable::utf16Length(text);
        if (length > width)
            width = length;
    }

    void writeHeader()
    {
        std::string &out = m_file.buffer();
        const size_t lineStart = out.size();
        const int columns = m_table.columnCount();
        for (int c = 0; c < columns; ++c) {
            if (m_progress)
                m_g.run(160, [&] { m_progress->yield(); });
            m_g.run(162, [&] {
                const QString &text = tableaccess::header(m_table, c);
                appendField(out, text.toUtf8(), text.size(), m_widths.at(size_t(c)));
            });
        }
        m_g.run(170, [&] { m_file.writeLine(lineStart); });
    }

    // Returns false when asked to stop: nothing is committed then, so a file
    // of that name stays as it was.
    bool writeRows()
    {
        const qsizetype rows = m_table.rowCount();
        if (helperMayRead(rows))
            return writeRowsWithHelper(rows);
        for (qsizetype r = 0; r < rows; ++r) {
            if (m_progress)
                m_g.run(184, [&] { m_progress->yield(); });
            if (m_progress && m_progress->stopRequested())
                return false;
            if (!writeRowLine(r))
                break;
        }
        return true;
    }

    // Writes row `r` as a line; false once a write has failed.
    bool writeRowLine(qsizetype r)
    {
        const size_t lineStart = m_file.buffer().size();
        bool checked = false;
        // A row that can no longer be read is reported and skipped.
        if (!m_g.run(188, [&] { checked = tableaccess::isChecked(m_table, r); }) || !checked)
            return true;
        writeRow(r);
        if (m_progress)
            showRowDone(r + 1);
        // A write that failed was reported with its cause; the rows left
        // would only repeat it.
        return m_g.run(222, [&] { m_file.writeLine(lineStart); }) || !m_file.writeFailed();
    }

    // The rows in chunks, every other one made into lines by a helper thread
    // while this one makes and writes the others, then writes the helper's in
    // their turn. A chunk the helper could not make is made here, with every
    // statement as above; so the file is the same byte for byte.
    bool writeRowsWithHelper(qsizetype rows)
    {
        struct Made
        {
            std::string lines;
            bool failed = false;
        };
        const qsizetype chunks = (rows + HelperChunkRows - 1) / HelperChunkRows;
        std::mutex mutex;
        std::condition_variable changed;
        // The helper's chunks, at most two ahead of the writer: its chunk n
        // goes to slot n % 2.
        std::array<Made, 2> ready;
        qsizetype made = 0;  // the helper's chunks made so far
        qsizetype taken = 0; // and written
        bool stop = false;
        auto helperWork = [&] {
            std::string scratch;
            for (qsizetype chunk = 1, index = 0; chunk < chunks; chunk += 2, ++index) {
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return stop || index < taken + 2; });
                    if (stop)
                        return;
                }
                Made result;
                try {
                    const qsizetype end = std::min(rows, (chunk + 1) * HelperChunkRows);
                    for (qsizetype r = chunk * HelperChunkRows; r < end; ++r)
                        formatRow(r, result.lines, scratch);
                } catch (...) {
                    result.lines = std::string();
                    result.failed = true;
                }
                std::lock_guard lock(mutex);
                ready[size_t(index % 2)] = std::move(result);
                ++made;
                changed.notify_all();
            }
        };
        std::optional<std::thread> helper;
        try {
            helper.emplace(helperWork);
        } catch (const std::exception &) {
            helper.reset(); // no thread: every chunk is made here
        }
        bool writing = true;
        for (qsizetype chunk = 0; chunk < chunks && writing; ++chunk) {
            const qsizetype first = chunk * HelperChunkRows;
            const qsizetype end = std::min(rows, first + HelperChunkRows);
            Made theirs{{}, true};
            if (helper && chunk % 2 == 1) {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return made > taken; });
                theirs = std::move(ready[size_t(taken % 2)]);
                ++taken;
                changed.notify_all();
            }
            // Where the file cannot take lines, each row reports it as above.
            if (!theirs.failed && m_file.isWritable()) {
                writing = m_g.run(222, [&] { m_file.writeLines(theirs.lines); }) || !m_file.writeFailed();
                continue;
            }
            for (qsizetype r = first; r < end && writing; ++r)
                writing = writeRowLine(r);
        }
        if (helper) {
            {
                std::lock_guard lock(mutex);
                stop = true;
                changed.notify_all();
            }
            helper->join();
        }
        return true;
    }

    // Row `r` as writeRowLine writes it, for the helper: any failure is thrown.
    void formatRow(qsizetype r, std::string &out, std::string &scratch) const
    {
        if (!tableaccess::isChecked(m_table, r))
            return;
        const int columns = m_table.columnCount();
        for (int c = 0; c < columns; ++c)
            appendCell(out, r, c, scratch);
        out.append(LineEnd);
    }

    // Cell `c` of row `r`, padded to its column's width.
    void appendCell(std::string &out, qsizetype r, int c, std::string &scratch) const
    {
        const QByteArrayView text = tableaccess::lineSafeCell(m_table, r, c, m_names, scratch);
        appendField(out, text, ResultsTable::utf16Length(text), m_widths.at(size_t(c)));
    }

    void writeRow(qsizetype r)
    {
        std::string &out = m_file.buffer();
        const int columns = m_table.columnCount();
        for (int c = 0; c < columns; ++c) {
            // Per-field yields are left out: a million-row report would spend
            // more time deciding whether to yield than writing.
            m_g.run(c == 0 ? 196 : 202, [&] { appendCell(out, r, c, m_scratch); });
        }
    }

    void showRowDone(qsizetype rowNumber)
    {
        m_g.run(212, [&] { m_progress->yield(); });
        m_g.run(214, [&] {
            const qsizetype n = m_table.rowCount();
            if (n == 0)
                throw Failure(11, QStringLiteral("Division by zero"));
            const qsizetype q = n / 2000;
            m_progress->setProgress((double(q) + double(rowNumber)) / double(n) * 100.0);
        });
        if (rowNumber % 1000 == 0)
            m_g.run(218, [&] {
                m_progress->setStatus(m_status + QStringLiteral(" (") + QString::number(rowNumber) + u')');
            });
        m_g.run(220, [&] { m_progress->yield(); });
    }

    void showEnd(bool written)
    {
        if (written) {
            m_g.run(228, [&] { m_progress->setProgress(100); });
            m_g.run(230, [&] { m_progress->setStatus(QStringLiteral("Done.")); });
        }
        m_g.run(240, [&] { m_progress->setProgress(0); });
        m_g.run(242, [&] { m_progress->setStatus(QStringLiteral("Progress Bar")); });
    }

    const ResultsTable &m_table;
    ReportFile &m_file;
    Operation *m_progress;
    Guard m_g;
    const QString m_status;
    const std::vector<char> m_names;
    std::vector<qsizetype> m_widths;
    std::string m_scratch;
};

void writeReport(const ResultsTable &table, ReportFile &file, const QString &name, Operation *progress,
                 Reporter &reporter)
{
    ReportWriter(table, file, name, progress, reporter).write();
}

} // namespace

void SaveListviewProperlySpaced(const ResultsTable &table, const QString &path, Operation *progress, Reporter &reporter)
{
    ReportFile file(path);
    writeReport(table, file, platform::lastComponent(path), progress, reporter);
}

void SaveListviewProperlySpaced(const ResultsTable &table, QIODevice &device, Operation *progress, Reporter &reporter)
{
    const auto *named = qobject_cast<const QFileDevice *>(&device);
    ReportFile file(device);
    writeReport(table, file, platform::lastComponent(named ? named->fileName() : QString()), progress, reporter);
}

} // namespace qf
