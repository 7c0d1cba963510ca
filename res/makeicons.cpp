// Writes the program's icon as PNG files for the desktop (hicolor sizes) and the tool bar
// strip, so that installed menus show the same pictures as the running program.
//
//   makeicons OUTDIR    writes OUTDIR/hicolor/SIZExSIZE/apps/bootcrest.png and toolbar.png

#include "res/icons.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeicons OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(out).arg(size);
        if (!QDir().mkpath(dir) ||
            !res::AppIconPixmap(size).save(dir + QStringLiteral("/bootcrest.png")))
            return 1;
    }
    return res::ToolBarStrip().save(out + QStringLiteral("/toolbar.png")) ? 0 : 1;
}
