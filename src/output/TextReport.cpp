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

#include <optional>
#include <string>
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
    // A write of the content failed: the report is over.
    bool writeFailed() const { return m_writeFailed; }

    // Ends the line that starts at `lineStart` in the buffer and queues it.
    void writeLine(size_t lineStart)
    {
        if (m_device == nullptr || !m_error.isEmpty()) {
            m_buffer.resize(lineStart);
            fail();
        }
        m_buffer.append("\r\n", 2);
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

void writeReport(const ResultsTable &table, ReportFile &file, const QString &name, Operation *progress,
                 Reporter &reporter)
{
    namespace ta = tableaccess;
    Guard g(reporter, ReportWriterTag);
    const QString status = QStringLiteral("Writing file: ") + name;

    if (progress) {
        g.run(102, [&] { progress->yield(); });
        g.run(104, [&] { progress->setProgress(1); });
        g.run(106, [&] { progress->setStatus(status); });
        g.run(108, [&] { progress->yield(); });
    }

    // Measure every column over the header and all rows, ticked or not. The
    // rows are walked once with all columns side by side; the maxima are the
    // same as column after column, and the arena is read in order.
    std::vector<qsizetype> widths;
    // Names are measured and written as lineSafeName shows them.
    const std::vector<char> names = ta::nameColumns(table);
    std::string scratch;
    {
        const int columns = table.columnCount();
        g.run(110, [&] { widths.assign(size_t(columns), 0); });
        for (int c = 0; c < columns; ++c)
            g.run(116, [&] { widths.at(size_t(c)) = ta::header(table, c).size(); });
        const qsizetype rows = table.rowCount();
        for (qsizetype r = 0; r < rows; ++r) {
            if (progress)
                g.run(122, [&] { progress->yield(); });
            for (int c = 0; c < columns; ++c) {
                g.run(c == 0 ? 126 : 130, [&] {
                    const QByteArrayView text = ta::lineSafeCell(table, r, c, names, scratch);
                    qsizetype &width = widths.at(size_t(c));
                    // A text has no more UTF-16 units than bytes: one no longer
                    // in bytes than the width cannot widen the column.
                    if (text.size() <= width)
                        return;
                    const qsizetype length = ResultsTable::utf16Length(text);
                    if (length > width)
                        width = length;
                });
            }
        }
    }

    if (progress) {
        g.run(144, [&] { progress->yield(); });
        g.run(146, [&] { progress->setProgress(10); });
        g.run(148, [&] { progress->setStatus(status); });
        g.run(150, [&] { progress->yield(); });
    }

    std::string &out = file.buffer();
    g.run(156, [&] { file.open(); });

    {
        const size_t lineStart = out.size();
        const int columns = table.columnCount();
        for (int c = 0; c < columns; ++c) {
            if (progress)
                g.run(160, [&] { progress->yield(); });
            g.run(162, [&] {
                const QString &text = ta::header(table, c);
                appendField(out, text.toUtf8(), text.size(), widths.at(size_t(c)));
            });
        }
        g.run(170, [&] { file.writeLine(lineStart); });
    }

    if (progress) {
        g.run(174, [&] { progress->yield(); });
        g.run(176, [&] { progress->setProgress(20); });
        g.run(178, [&] { progress->setStatus(status); });
        g.run(180, [&] { progress->yield(); });
    }

    const qsizetype rows = table.rowCount();
    bool stopped = false;
    for (qsizetype r = 0; r < rows; ++r) {
        if (progress)
            g.run(184, [&] { progress->yield(); });
        // Asked to stop: nothing is committed, so a file of that name stays
        // as it was.
        if (progress && progress->stopRequested()) {
            stopped = true;
            break;
        }
        const size_t lineStart = out.size();
        bool checked = false;
        // A row that can no longer be read is reported and skipped.
        if (!g.run(188, [&] { checked = ta::isChecked(table, r); }) || !checked)
            continue;
        const int columns = table.columnCount();
        for (int c = 0; c < columns; ++c) {
            // Per-field yields are left out: a million-row report would spend
            // more time deciding whether to yield than writing.
            g.run(c == 0 ? 196 : 202, [&] {
                const QByteArrayView text = ta::lineSafeCell(table, r, c, names, scratch);
                appendField(out, text, ResultsTable::utf16Length(text), widths.at(size_t(c)));
            });
        }
        if (progress) {
            const qsizetype rowNumber = r + 1;
            g.run(212, [&] { progress->yield(); });
            g.run(214, [&] {
                const qsizetype n = table.rowCount();
                if (n == 0)
                    throw Failure(11, QStringLiteral("Division by zero"));
                const qsizetype q = n / 2000;
                progress->setProgress((double(q) + double(rowNumber)) / double(n) * 100.0);
            });
            if (rowNumber % 1000 == 0)
                g.run(218,
                      [&] { progress->setStatus(status + QStringLiteral(" (") + QString::number(rowNumber) + u')'); });
            g.run(220, [&] { progress->yield(); });
        }
        // A write that failed was reported with its cause; the rows left
        // would only repeat it.
        if (!g.run(222, [&] { file.writeLine(lineStart); }) && file.writeFailed())
            break;
    }

    // The file is committed before the display says "Done.", so a failed
    // close is never preceded by a success message.
    const bool written = !stopped && !file.writeFailed() && g.run(232, [&] { file.close(); });

    if (progress) {
        if (written) {
            g.run(228, [&] { progress->setProgress(100); });
            g.run(230, [&] { progress->setStatus(QStringLiteral("Done.")); });
        }
        g.run(240, [&] { progress->setProgress(0); });
        g.run(242, [&] { progress->setStatus(QStringLiteral("Progress Bar")); });
    }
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
