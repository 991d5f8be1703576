#include "app/Form1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    qf::Form1 window;
    window.Form_Load();
    // Paths named on the command line join the file list as given.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (const QString &path : arguments)
        window.fileList().append(path);
    window.fileList().flush();
    window.showCentred();
    return app.exec();
}
