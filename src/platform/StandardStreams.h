#pragma once

namespace qf::platform {

// Which of standard input, output and error were closed when the program
// started.
struct ClosedStreams
{
    bool input = false;
    bool output = false;
    bool error = false;
};

// Puts /dev/null into each of descriptors 0 to 2 that is closed, so that no
// file the program opens later (Qt's own event descriptors included) takes
// the place of a standard stream and receives its reads or writes. Call it
// first thing in main, before Qt starts.
ClosedStreams occupyStandardStreams();

} // namespace qf::platform
