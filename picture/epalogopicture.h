#pragma once
// Any picture becomes an EPA logo, the small logo the BIOS draws at the top right of its
// power-on screen, in the form the board's module holds (award/epalogo.h):
//
// - The cell form is drawn in the 16 standard text-mode colours, two per 8 x 14 cell. Each
//   cell gets the pair of colours that shows its pixels best; a share of the error each
//   pixel is left with is spread Floyd-Steinberg fashion over the pixels not yet chosen,
//   across cell borders, so that cells show shades the 16 colours lack. Distances are plain RGB ones,
//   always measured against the picture itself plus the error carried to the pixel.
// - The AWBM form takes 16 colours of the picture's own (libimagequant, as the full-screen
//   logo), its palette snapped to the 6 bits per channel the module keeps, so that the file,
//   the preview and the board show the same colours.
//
// The result is a 4-bit BMP (LogoBmpBytes) that award::EpaModuleData turns into module data
// exactly. Plain functions, shared by the command line, the New Logo dialog and the tests.

#include "picture/logopicture.h"

#include "epalogo.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

struct EpaPictureSettings {
    award::EpaForm form = award::EpaForm::Cell;
    // The size the board holds; whole cells of 8 x 14 for the cell form.
    QSize size{award::kEpaWidth, award::kEpaHeight};
    Placement placement = Placement::Fit;
    // The colour around a picture that does not fill the logo; invalid: BorderColour's.
    QColor background;
    // The share of each pixel's error passed on, 0 (none) to 1 (all of it). Three quarters
    // shows photos and logos closest to the source seen at a distance (a 5 x 5 average):
    // the whole error, bounded by the two colours a cell can show, overshoots.
    float dither = 0.75f;
};

// The settings for the board's own image, sample.bin in the state folder `stateDir` (as the
// logo list reads it, ReadBoardEpa): the form and size of the EPA logo its BIOS holds.
// Without one that reads, the defaults (the cell form, 136 x 84) and `found` false.
EpaPictureSettings EpaSettingsForBoard(const std::string& stateDir, bool* found = nullptr);

// "cell form, 136 x 84" or "AWBM, 136 x 84".
QString EpaTargetName(const EpaPictureSettings& settings);

// The picture (LoadPicture's result) as an EPA logo: an Indexed8 image of `settings.size`
// with a colour table of 16 entries (the text-mode colours for the cell form). A null image
// and the reason in `error` when it cannot be made.
QImage MakeEpaLogo(const QImage& picture, const EpaPictureSettings& settings, QString* error = nullptr);

// The cell form of an RGB32 canvas of whole cells: the best pair of text-mode colours per
// cell, with `dither` of each pixel's error diffused. Indexed8 over the 16 text-mode colours.
QImage EpaCells(const QImage& canvas, float dither);

// The plain conversion the cell form is measured against: each pixel to the nearest of the
// 16 text-mode colours, then each cell cut to its two most common colours (the lower index
// on a tie), a pixel of a third colour taking the nearer of the two.
QImage EpaCellsNearest(const QImage& canvas);

// Mean squared RGB error per pixel and channel between two images of the same size, after
// averaging each over a box of (2 * radius + 1) pixels square (radius 0: pixel by pixel; a
// small radius measures what the eye sees at a distance, where dithered dots blend). -1 when
// their sizes differ.
double MeanSquaredError(const QImage& a, const QImage& b, int radius = 0);
