#include "gui/Form1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    qf::Form1 window;
    window.Form_Load();
    window.showCentred();
    // Paths named on the command line join the file list as a drop would
    // add them: files as given, folders scanned with their subfolders.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (!arguments.isEmpty())
        window.ListView1_OLEDragDrop(arguments);
    return app.exec();
}
