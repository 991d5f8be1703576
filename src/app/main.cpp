#include "extract/LookAhead.h"
#include "filelist/FolderReads.h"
#include "gui/Form1.h"
#include "gui/MessageBoxes.h"
#include "platform/MimeCache.h"
#include "platform/StandardStreams.h"

#include <QApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

const char Usage[] = "Usage: quillfacet [FILE|FOLDER]...\n"
                     "Reports the file-system properties of many files at once.\n"
                     "Files and folders named join the file list as a drop would add them:\n"
                     "files as given, folders with every file of their subfolders.\n"
                     "\n"
                     "  -h, --help     show this help and exit\n"
                     "      --version  show the version and exit\n"
                     "\n"
                     "For reports without a window, use quillfacet-cli.\n";

// Writes to standard output and says whether every byte arrived.
bool print(const char *text)
{
    return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout);
}

int answer(const char *text, bool stdoutClosed)
{
    // A closed standard output holds /dev/null now, which takes any text.
    if (stdoutClosed)
        errno = EBADF;
    else if (print(text))
        return EXIT_SUCCESS;
    std::fprintf(stderr, "quillfacet: cannot write to standard output: %s\n", std::strerror(errno));
    return EXIT_FAILURE;
}

bool isSet(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value;
}

// A window needs a display: a platform chosen explicitly, or an X11 or
// Wayland session.
bool hasDisplay()
{
    return isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char *argv[])
{
    // Before Qt opens its own descriptors, which would otherwise take the
    // place of a closed standard stream.
    const qf::platform::ClosedStreams closed = qf::platform::occupyStandardStreams();
    // The options are answered before any window system is touched.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return answer(Usage, closed.output);
        if (std::strcmp(argv[i], "--version") == 0)
            return answer("quillfacet " QUILLFACET_VERSION "\n", closed.output);
    }
    if (!hasDisplay()) {
        std::fputs("quillfacet: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "start it in a desktop session, or use quillfacet-cli.\n",
                   stderr);
        return EXIT_FAILURE;
    }

    // Before any thread starts or anything asks the MIME database.
    const std::optional<qf::platform::DamagedMimeCache> damagedMime = qf::platform::guardMimeDatabase();
    QApplication app(argc, argv);

    qf::Form1 window;
    window.Form_Load();
    window.showCentred();
    if (damagedMime) {
        const QString text = damagedMime->text();
        std::fprintf(stderr, "quillfacet: %s\n", qPrintable(text));
        qf::showMessageBox(&window, {QCoreApplication::applicationName(), text, QMessageBox::Warning});
    }
    // Paths named on the command line join the file list as a drop would
    // add them: files as given, folders scanned with their subfolders.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    arguments.removeOne(QStringLiteral("--"));
    if (!arguments.isEmpty())
        window.ListView1_OLEDragDrop(arguments);
    const int status = app.exec();
    // Closing the window ends the program without waiting for a worker still
    // on a file (a server that does not answer), and without freeing what
    // it may still use.
    if (qf::LookAhead::workersLeftRunning() > 0 || qf::scan::FolderReadAhead::workersLeftRunning() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
