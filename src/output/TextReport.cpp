#include "output/TextReport.h"

#include "base/ErrorReport.h"
#include "base/Failure.h"
#include "extract/ResultsTable.h"
#include "base/Operation.h"
#include "output/TableAccess.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace qf {

namespace {

// The text after the last "/" of a path, for the status line.
QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

void appendField(std::string &out, QByteArrayView text, qsizetype length, qsizetype width)
{
    out.append(text.data(), size_t(text.size()));
    if (width > length)
        out.append(size_t(width - length), ' ');
    out.push_back('\t');
}

// Collects complete lines and hands them to the file in large blocks. Once
// creating or writing the file has failed, every later line and the close
// fail with the same cause, and the file is never committed.
class ReportFile
{
public:
    explicit ReportFile(const QString &path) : m_path(path), m_save(path) { m_buffer.reserve(BlockSize + 4096); }

    void open()
    {
        if (openSpecialFile())
            return;
        if (!m_save.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            m_error = m_save.errorString();
            throw Failure(FailureCode::PathFileAccessError, m_error);
        }
        m_device = &m_save;
    }

    std::string &buffer() { return m_buffer; }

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
        if (m_device == &m_direct) {
            m_direct.close();
            if (m_direct.error() != QFileDevice::NoError) {
                m_error = m_direct.errorString();
                fail();
            }
            return;
        }
        if (!m_save.commit()) {
            m_error = m_save.errorString();
            fail();
        }
    }

private:
    static constexpr size_t BlockSize = size_t(1) << 20;

    // A device or FIFO cannot be replaced by a new file (renaming over
    // /dev/null would swap the device for a plain file): a character device
    // or a FIFO is written directly, anything else that is not a regular
    // file or a folder is refused. A FIFO without a reader fails at once
    // instead of blocking the window. Returns false for ordinary targets.
    bool openSpecialFile()
    {
        const QByteArray native = QFile::encodeName(m_path);
        struct stat st;
        if (native.isEmpty() || ::stat(native.constData(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
            return false;
        if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
            m_error = QStringLiteral("Not a regular file");
            throw Failure(FailureCode::PathFileAccessError, m_error);
        }
        const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            const Failure failure = Failure::fromErrno(errno);
            m_error = failure.description();
            throw failure;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        if (!m_direct.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            m_error = m_direct.errorString();
            throw Failure(FailureCode::PathFileAccessError, m_error);
        }
        m_device = &m_direct;
        return true;
    }

    void flush()
    {
        const qint64 size = qint64(m_buffer.size());
        if (size > 0 && m_device->write(m_buffer.data(), size) != size) {
            m_error = m_device->errorString();
            m_buffer.clear();
            if (m_device == &m_save)
                m_save.cancelWriting();
            fail();
        }
        m_buffer.clear();
    }

    [[noreturn]] void fail() const
    {
        throw Failure(FailureCode::PathFileAccessError,
                      m_error.isEmpty() ? QStringLiteral("File not open") : m_error);
    }

    QString m_path;
    QSaveFile m_save;
    QFile m_direct;
    QFileDevice *m_device = nullptr;
    std::string m_buffer;
    QString m_error;
};

} // namespace

void SaveListviewProperlySpaced(const ResultsTable &table, const QString &path,
                                Operation *progress, Reporter &reporter)
{
    namespace ta = tableaccess;
    Guard g(reporter, ReportWriterTag);
    const QString status = QStringLiteral("Writing file: ") + fileNameOf(path);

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
                    const qsizetype length = ResultsTable::utf16Length(ta::cellUtf8(table, r, c));
                    qsizetype &width = widths.at(size_t(c));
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

    ReportFile file(path);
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
    for (qsizetype r = 0; r < rows; ++r) {
        if (progress)
            g.run(184, [&] { progress->yield(); });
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
                const QByteArrayView text = ta::cellUtf8(table, r, c);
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
                g.run(218, [&] {
                    progress->setStatus(status + QStringLiteral(" (") + QString::number(rowNumber)
                                      + u')');
                });
            g.run(220, [&] { progress->yield(); });
        }
        g.run(222, [&] { file.writeLine(lineStart); });
    }

    // The file is committed before the display says "Done.", so a failed
    // close is never preceded by a success message.
    const bool written = g.run(232, [&] { file.close(); });

    if (progress) {
        if (written) {
            g.run(228, [&] { progress->setProgress(100); });
            g.run(230, [&] { progress->setStatus(QStringLiteral("Done.")); });
        }
        g.run(240, [&] { progress->setProgress(0); });
        g.run(242, [&] { progress->setStatus(QStringLiteral("Progress Bar")); });
    }
}

} // namespace qf
