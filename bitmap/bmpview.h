#pragma once
// The preview pane: one BMP file at a time, scaled to fit the pane with its aspect ratio
// kept and centred on a light-grey background. The file list and the logo list tell it
// what to show; it reads the file again on every resize, so nothing is cached between
// sizes. It keeps the palette made from the shown picture and answers the palette
// notifications in their places, although on a true-colour display realising a palette
// never changes anything.

#include "bitmap/packeddib.h"
#include "platform/commands.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <optional>
#include <string>

class CLogoDoc;

// Where a picture of `width` x `height` pixels fits a client area of `cx` x `cy`: scaled
// to fill the height when the area is relatively wider than the picture, else the width,
// and centred (offsets truncated toward zero). Empty when the area or the picture is.
QRect FitToClientRect(std::int64_t width, std::int64_t height, int cx, int cy);

class CBmpView : public QWidget, public CCmdTarget {
    Q_OBJECT
public:
    // Stores itself in the document's `m_pBmpView` as soon as it exists.
    explicit CBmpView(CLogoDoc* document, QWidget* parent = nullptr);
    ~CBmpView() override;

    CLogoDoc* GetDocument() const { return m_pDocument; }

    // Remembers the file that a later resize loads again; callers call it right before
    // ShowBitmap with the same path.
    void SetFileName(const std::string& path);
    // Loads the file and draws it at once. A name that is not a .bmp name, a file that does
    // not open, or one that does not begin with "BM" empties the pane, without a message; a
    // bitmap too large to load empties it and says so in the pane (GetRefusal).
    void ShowBitmap(const std::string& path);
    // Empties the pane: only the grey background shows, and a resize loads nothing.
    void ClearPreview();
    // Why the last bitmap shown was not drawn, when the pane says it; else empty.
    const QString& GetRefusal() const { return m_refusal; }
    // The rectangle (x, y, W, H) at which a picture of that size fits the pane now.
    QRect FitToClient(std::int64_t width, std::int64_t height) const;
    // Makes the block's palette and draws it at the display size.
    void DrawDib(const PackedDib& dib);

    // Palette notifications (the frame forwards its own with no sender, which counts as
    // another window). Each realises the palette and repaints when that changed colours;
    // returns the number of changed entries.
    int OnQueryNewPalette();
    int OnPaletteChanged(const QWidget* sender);

    const std::string& GetFileName() const { return m_fileName; }
    // The picture's place in the pane; 0 x 0 while the pane is empty.
    QRect GetDisplayRect() const;
    bool HasDib() const { return static_cast<bool>(m_pDib); }
    const std::optional<DibPalette>& GetPalette() const { return m_palette; }

protected:
    // The window procedure: the frame's forwarded palette messages, then the usual handling.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Selecting and realising a palette: nothing changes on a true-colour display, so the
    // number of changed entries is always 0.
    int RealizePalette(const DibPalette& palette, bool foreground) const;
    void UpdateWindow();

    CLogoDoc* m_pDocument;
    std::optional<DibPalette> m_palette;
    std::string m_fileName;
    DibBlock m_pDib;
    QImage m_picture; // m_pDib drawn at the display size
    int m_displayWidth = 0;
    int m_displayHeight = 0;
    QString m_refusal;
};
