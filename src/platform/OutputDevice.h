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
    bool openDescriptor(int fd);
    void close() override;
    bool isSequential() const override { return true; }

    // The errno value of the first failed write; 0 while none failed.
    int failure() const { return m_failure; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    int m_fd = -1;
    int m_failure = 0;
};

} // namespace qf::platform
