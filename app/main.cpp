#include "app/logoapp.h"
#include "platform/unixsignals.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    platform::QuitOnTerminationSignals([] {
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });
    CLogoApp app;
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (!app.InitInstance(arguments))
        return app.ExitInstance(1);
    return app.ExitInstance(QApplication::exec());
}
