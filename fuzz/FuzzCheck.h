#pragma once

#include <cstdio>
#include <cstdlib>

// Stops the fuzzer with a message when a parser breaks one of its promises;
// libFuzzer then saves the input that did it.
#define FUZZ_CHECK(condition)                                                                    \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                        \
        }                                                                                        \
    } while (false)
