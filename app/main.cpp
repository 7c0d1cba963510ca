#include "app/cli.h"
#include "app/logoapp.h"
#include "bios/backgroundjob.h"
#include "platform/filename.h"
#include "platform/unixsignals.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Qt's display messages while the widget application starts, held back until it is known
// whether the window can open at all.
QStringList g_heldMessages;
QtMessageHandler g_qtHandler = nullptr;

// Without a display Qt ends the program in the widget application's constructor with a
// fatal message (status 134, a core and a page of plugin text). In its place the program
// says in one line why there is no window and ends with status 1.
void RefuseWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const bool display = QByteArray(context.category ? context.category : "").startsWith("qt.qpa");
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
        QString why = g_heldMessages.isEmpty() ? message.section(QLatin1Char('\n'), 0, 0)
                                               : g_heldMessages.first();
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            why = QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
        std::fprintf(stderr,
                     "bootcrest: no display to open the window on (%s); commands work without one, "
                     "see bootcrest --help\n",
                     why.simplified().toLocal8Bit().constData());
        std::fflush(stderr);
        ::_exit(1);
    }
    if (display && type != QtFatalMsg)
        g_heldMessages << message;
    else if (g_qtHandler)
        g_qtHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    // A command runs without the window: no widget, no display needed. Only no argument or
    // a file to open starts the window; anything else is for the command line, which calls
    // an unknown word a usage error.
    if (argc > 1 && cli::IsCommandLine(platform::DecodeFileName(argv[1]))) {
        QCoreApplication core(argc, argv);
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments << platform::DecodeFileName(argv[i]); // file names are bytes
        return cli::Run(arguments);
    }
    g_qtHandler = qInstallMessageHandler(RefuseWithoutDisplay);
    QApplication qtApp(argc, argv);
    qInstallMessageHandler(g_qtHandler);
    for (const QString& message : std::as_const(g_heldMessages))
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    // A stop asked for during the start-up (while the start-up picture is up) is carried
    // out as soon as the main window exists.
    static bool quitRequested = false;
    platform::QuitOnTerminationSignals([] {
        quitRequested = true;
        // A job on the chip is cancelled where that is safe and finished and checked where
        // not; the program ends as soon as it has.
        CBackgroundJob::QuitWhenJobsEnd([] {
            QApplication::closeAllWindows();
            QCoreApplication::quit();
        });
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
