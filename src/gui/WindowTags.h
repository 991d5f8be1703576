#pragma once

#include "base/ErrorReport.h"
#include "base/ProcedureTags.h"

#include <utility>

namespace qf {

// Runs a window handler that has no guard of its own. A failure reaching it
// is still reported, under the handler's own name at line 0, instead of
// ending the program.
template<typename F>
void runWithoutGuard(Reporter &reporter, QStringView procedure, F &&handler)
{
    Guard guard(reporter, Tag::ofForm1(procedure));
    guard.run(0, std::forward<F>(handler));
}

} // namespace qf
