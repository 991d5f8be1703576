// quillfacet-cli: the extraction run without a window. Extracts the given
// paths in order and writes the fixed-width text report.

#include "base/ErrorReport.h"
#include "base/SettingsStore.h"
#include "cli/BatchCommand.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillfacet-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLFACET_VERSION));
    return qf::runBatchCommand(QCoreApplication::arguments());
}
