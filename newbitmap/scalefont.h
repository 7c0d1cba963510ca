#pragma once
// Dialog units and the one-font rule of the new-bitmap sheet.
//
// Dialog templates give positions in dialog units: a quarter of the dialog font's average
// character width across and an eighth of its height down. The sheet lays its pages out in
// its own font first and then moves everything to the pages' font with ScaleWindowToFont,
// which scales sizes and positions by the ratio of the two fonts' metrics.

#include <QFont>
#include <QRect>

class QComboBox;
class QWidget;

// Converts dialog units of one font to pixels.
class CDluConverter {
public:
    explicit CDluConverter(const QFont& font);

    QRect Rect(int x, int y, int width, int height) const;
    int X(int units) const { return units * m_baseX / 4; }
    int Y(int units) const { return units * m_baseY / 8; }

private:
    int m_baseX;
    int m_baseY;
};

// The two measures ScaleWindowToFont scales by: average character width and line height
// (character height plus external leading).
struct FontScaleMetrics {
    int averageWidth;
    int lineHeight;
};
FontScaleMetrics MeasureFontForScaling(const QFont& font);

// A combo box's rectangle with its list dropped down, in its parent's coordinates. The
// closed box is only as tall as its text; the dropped height is kept beside it.
QRect ComboDroppedRect(const QComboBox* combo);
// Places a combo box: `rect` is the dropped-down rectangle; the box itself keeps its own
// closed height.
void SetComboDroppedRect(QComboBox* combo, const QRect& rect);

// Gives `window` and its direct children `font` and rescales them from the window's present
// font: the window's client size and each child's rectangle (a combo box's with its list
// dropped down) are multiplied by new / old average width across and new / old line height
// down, truncating. A window keeps its centre; a top-level window not yet shown is only
// resized, so that it is still centred over its parent when it opens.
void ScaleWindowToFont(QWidget* window, const QFont& font);
