/*
 * Runs the four test groups in order with the same arguments under one QCoreApplication, and exits
 * 0 only when their summed results are zero, else 1.
 */
#include <QCoreApplication>

int runPathSlashesTests(int argc, char **argv);
int runListFileTests(int argc, char **argv);
int runFileTestsTests(int argc, char **argv);
int runFolderScanTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failed = 0;
    failed += runPathSlashesTests(argc, argv);
    failed += runListFileTests(argc, argv);
    failed += runFileTestsTests(argc, argv);
    failed += runFolderScanTests(argc, argv);
    return failed == 0 ? 0 : 1;
}
