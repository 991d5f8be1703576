#pragma once

#include <QIcon>

namespace qf {

// The application's icon, built into the program (data/quillfacet*.png).
QIcon applicationIcon();

} // namespace qf
