#pragma once

#include <QIODevice>

namespace qf::platform {

// A write-only device over a file descriptor it does not own (standard
// output, the atomic writer's files). Every write puts all its bytes or
// fails, and a failure keeps the system's reason: a disk that fills half-way
// through a block says "No space left on device", where QFile would hand on
// the short count alone.
class OutputDevice final : public QIODevice
{
    Q_OBJECT
public:
    OutputDevice() = default;
    ~OutputDevice() override;

    // Writes go to `fd` from now on; false when the device is open already.
    // With `writeBehind`, for a new file that is synced once it is complete,
    // the system is asked to start writing each few MiB to disk as they come,
    // so that the sync at the end waits for the last part alone.
    bool openDescriptor(int fd, bool writeBehind = false);
    void close() override;
    bool isSequential() const override { return true; }

    // The errno value of the first failed write; 0 while none failed.
    int failure() const { return m_failure; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    static constexpr qint64 WriteBehindBytes = qint64(8) << 20;

    int m_fd = -1;
    int m_failure = 0;
    bool m_writeBehind = false;
    qint64 m_written = 0; // since the open, with writeBehind
    qint64 m_pushed = 0;  // of which the system was asked to write out
};

} // namespace qf::platform
