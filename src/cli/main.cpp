// quillfacet-cli: the extraction run without a window. Extracts the given
// paths in order and writes a report or machine-readable records.

#include "cli/BatchCommand.h"
#include "platform/FileNames.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    // Arguments are taken from their bytes: a path that is not valid UTF-8
    // keeps every byte (QCoreApplication::arguments would replace some).
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments.append(qf::platform::decodeFileName(QByteArrayView(argv[i])));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillfacet-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLFACET_VERSION));
    return qf::runBatchCommand(arguments);
}
