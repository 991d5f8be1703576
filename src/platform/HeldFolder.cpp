/*
 * Keeps one folder descriptor with the path and `how` it was opened for; reuse() hands it back
 * only for that same pair, until MaxUses uses or MaxAgeMs on the coarse monotonic clock have
 * passed, while hold() starts a fresh count and forget() drops it.
 */
#include "platform/HeldFolder.h"

#include <ctime>

namespace qf::platform {

namespace {

int64_t monotonicMs()
{
    struct timespec ts
    { };
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

int HeldFolder::reuse(QByteArrayView path, int64_t how)
{
    if (!m_folder.isOpen() || m_uses >= MaxUses || how != m_how || path != m_path
        || monotonicMs() - m_openedMs > MaxAgeMs)
        return -1;
    ++m_uses;
    return m_folder.get();
}

void HeldFolder::hold(const QByteArray &path, int64_t how, FileDescriptor folder)
{
    m_path = path;
    m_how = how;
    m_folder = std::move(folder);
    m_uses = 1;
    m_openedMs = monotonicMs();
}

void HeldFolder::forget()
{
    m_path.clear();
    m_folder.reset();
    m_uses = 0;
}

} // namespace qf::platform
