#pragma once

#include <QObject>

#include <functional>
#include <vector>

// Each test class registers itself; main() runs them all in one executable.
struct PlatformTestRegistry
{
    static std::vector<std::function<QObject *()>> &factories()
    {
        static std::vector<std::function<QObject *()>> list;
        return list;
    }
    explicit PlatformTestRegistry(std::function<QObject *()> make) { factories().push_back(std::move(make)); }
};

#define QF_PLATFORM_TEST(Class) \
    static PlatformTestRegistry registered##Class([] { return static_cast<QObject *>(new Class); });
