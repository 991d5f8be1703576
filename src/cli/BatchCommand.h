#pragma once

#include <QStringList>

namespace qf {

// Exit status: 0 when no step failed, 1 when some step failed (the report is
// still complete) or no file was added, 2 on bad usage.
int runBatchCommand(const QStringList &arguments);

QString batchUsage();

} // namespace qf
