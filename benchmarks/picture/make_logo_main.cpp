// One picture to one logo that fits the simulated board, as one process: read, place,
// reduce, search and write. For timing the whole road from outside.
//
//   picture_make_logo INPUT OUTPUT.bmp [PROGRAM_DIR]

#include "picture/fitsearch.h"
#include "picture/newlogocommand.h"

#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    // No window is shown: the offscreen platform works without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: picture_make_logo INPUT OUTPUT.bmp [PROGRAM_DIR]\n");
        return 2;
    }
    QString error;
    const QImage picture = LoadPicture(QString::fromLocal8Bit(argv[1]), &error);
    if (picture.isNull()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(error));
        return 1;
    }
    LogoJob job;
    job.fit = true;
    job.space = 70 * 1024;
    job.dir = argc > 3 ? argv[3] : BOOTCREST_PROGRAM_DIR;
    const LogoOutcome outcome = MakeLogo(picture, job);
    if (!outcome.result.fits) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(outcome.result.error));
        return 1;
    }
    if (!WriteLogoFile(argv[2], outcome.result.bmp, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[2], qPrintable(error));
        return 1;
    }
    std::printf("%s: %lld bytes, %d colours, dithering %.2f, %d exact measurements\n", argv[2],
                static_cast<long long>(*outcome.result.bytes), outcome.result.settings.colours,
                double(outcome.result.settings.dither), outcome.result.exactMeasurements);
    return 0;
}
