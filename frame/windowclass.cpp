#include "frame/windowclass.h"

#include "res/strings.h"

#include <QCoreApplication>
#include <QWidget>

void CreateWithWindowClass(QWidget* window)
{
    // The X11 integration takes the class from the application name when it makes the first
    // native window, and keeps it for every later one. The application name itself also
    // names the framework's profile, so it is only lent to the window system here.
    const QString previous = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(res::LoadStringRes(res::IDS_FRAME_CLASS));
    window->winId();
    QCoreApplication::setApplicationName(previous);
}
