#pragma once

#include "platform/MimeCache.h"
#include "platform/StandardStreams.h"

#include <QStringList>

#include <optional>

namespace qf {

// Exit status: 0 when no step failed, 1 when some step failed (the report is
// still complete) or no file was added, 2 on bad usage. `closed`: the
// standard streams that were closed at start; they are never read or written.
// `damagedMime`: the MIME cache found damaged at start, said once.
int runBatchCommand(const QStringList &arguments, const platform::ClosedStreams &closed = {},
                    const std::optional<platform::DamagedMimeCache> &damagedMime = std::nullopt);

QString batchUsage();

} // namespace qf
