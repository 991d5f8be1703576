/*
 * Gives every Operation hook a do-nothing default: showsStatus answers true, stopRequested false.
 */
#include "base/Operation.h"

namespace qf {

void Operation::setBusy(bool) { }
void Operation::setProgress(double) { }
void Operation::setStatus(const QString &) { }
bool Operation::showsStatus() const
{
    return true;
}
void Operation::yield() { }
void Operation::wait() { }
bool Operation::stopRequested() const
{
    return false;
}
void Operation::message(const QString &) { }

Operation &Operation::unwatched()
{
    // One instance shared by every caller, created on the first call.
    static Operation none;
    return none;
}

} // namespace qf
