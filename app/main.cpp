#include "app/cli.h"
#include "app/logoapp.h"
#include "platform/unixsignals.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    // A command runs without the window: no widget, no display needed.
    if (argc > 1 && cli::IsCommandLine(QString::fromLocal8Bit(argv[1]))) {
        QCoreApplication core(argc, argv);
        return cli::Run(QCoreApplication::arguments().mid(1));
    }
    QApplication qtApp(argc, argv);
    // A stop asked for during the start-up (while the start-up picture is up) is carried
    // out as soon as the main window exists.
    static bool quitRequested = false;
    platform::QuitOnTerminationSignals([] {
        quitRequested = true;
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });
    CLogoApp app;
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (!app.InitInstance(arguments)) {
        // A second start is no failure: the user finds the window that already runs.
        if (app.alreadyRunning()) {
            std::puts(CLogoApp::AlreadyRunningLine(app.raisedRunningCopy()).toLocal8Bit().constData());
            return app.ExitInstance(0);
        }
        return app.ExitInstance(1);
    }
    if (quitRequested) {
        QApplication::closeAllWindows();
        return app.ExitInstance(0);
    }
    return app.ExitInstance(QApplication::exec());
}
