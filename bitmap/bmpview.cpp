#include "bitmap/bmpview.h"
#include "platform/focusframe.h"

#include "app/logodoc.h"
#include "bitmap/dibrender.h"
#include "platform/palettemsg.h"

#include <QPainter>
#include <QResizeEvent>

namespace {

// The stock light-grey brush.
const QColor kLightGray(192, 192, 192);

std::int64_t AbsoluteHeight(const DibSize& dims)
{
    return dims.height < 0 ? -std::int64_t{dims.height} : dims.height;
}

} // namespace

QRect FitToClientRect(std::int64_t width, std::int64_t height, int cx, int cy)
{
    if (width <= 0 || height <= 0 || cx <= 0 || cy <= 0)
        return {};
    const double aspect = static_cast<double>(width) / static_cast<double>(height);
    int w = 0;
    int h = 0;
    if (static_cast<double>(cx) / cy > aspect) {
        h = cy;
        w = static_cast<int>(cy * aspect + 0.5);
    } else {
        w = cx;
        h = static_cast<int>(cx / aspect + 0.5);
    }
    return {(cx - w) / 2, (cy - h) / 2, w, h};
}

CBmpView::CBmpView(CLogoDoc* document, QWidget* parent) : QWidget(parent), m_pDocument(document)
{
    m_pDocument->m_pBmpView = this;
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A click or Tab makes the pane the active one, as with every pane of the frame.
    setFocusPolicy(Qt::StrongFocus);
}

CBmpView::~CBmpView()
{
    m_displayWidth = 0;
    m_displayHeight = 0;
    m_palette.reset();
    m_pDib = {};
}

void CBmpView::SetFileName(const std::string& path)
{
    m_fileName = path;
}

void CBmpView::ShowBitmap(const std::string& path)
{
    DibBlock block;
    const DibLoadResult loaded = LoadDibFile(path, &block);
    if (loaded != DibLoadResult::Loaded) {
        ClearPreview();
        // The pane tells what the user could not guess; a file that is no bitmap stays blank.
        if (loaded == DibLoadResult::TooLarge || loaded == DibLoadResult::NoMemory)
            m_refusal = QString::fromStdString(DibLoadFailure(loaded));
        update();
        return;
    }
    m_refusal.clear();
    m_pDib = std::move(block);
    // The fit uses the same width and height as the drawing, whatever the header kind, and
    // a top-down picture fits like the same picture stored bottom-up.
    const DibSize dims = DibDimensions(m_pDib.view());
    const QRect fit = FitToClient(dims.width, AbsoluteHeight(dims));
    m_displayWidth = fit.width();
    m_displayHeight = fit.height();
    DrawDib(m_pDib.view());
    UpdateWindow();
}

void CBmpView::ClearPreview()
{
    m_fileName.clear();
    m_refusal.clear();
    m_displayWidth = 0;
    m_displayHeight = 0;
    update();
    UpdateWindow();
}

QRect CBmpView::FitToClient(std::int64_t width, std::int64_t height) const
{
    return FitToClientRect(width, height, this->width(), this->height());
}

QRect CBmpView::GetDisplayRect() const
{
    return {(width() - m_displayWidth) / 2, (height() - m_displayHeight) / 2, m_displayWidth,
            m_displayHeight};
}

void CBmpView::DrawDib(const PackedDib& dib)
{
    m_palette = MakeDibPalette(dib);
    if (m_palette)
        RealizePalette(*m_palette, false);
    m_picture = RenderDib(dib, QSize(m_displayWidth, m_displayHeight));
    update();
    OnQueryNewPalette();
}

int CBmpView::OnQueryNewPalette()
{
    if (!m_palette)
        return 0;
    const int changed = RealizePalette(*m_palette, true);
    if (changed != 0)
        update();
    return changed;
}

int CBmpView::OnPaletteChanged(const QWidget* sender)
{
    if (sender == this || !m_palette)
        return 0;
    const int changed = RealizePalette(*m_palette, false);
    if (changed != 0)
        update();
    return changed;
}

int CBmpView::RealizePalette(const DibPalette& palette, bool foreground) const
{
    (void)palette;
    (void)foreground;
    return 0;
}

void CBmpView::UpdateWindow()
{
    // Shows the new state before the caller goes on (the caller may start a long wait).
    if (isVisible())
        repaint();
}

bool CBmpView::event(QEvent* event)
{
    // The frame's forwarded messages carry no sender, which counts as another window.
    if (event->type() == platform::WM_QUERYNEWPALETTE)
        OnQueryNewPalette();
    else if (event->type() == platform::WM_PALETTECHANGED)
        OnPaletteChanged(nullptr);
    return QWidget::event(event);
}

void CBmpView::paintEvent(QPaintEvent* event)
{
    (void)event;
    RealizePalette(m_palette ? *m_palette : StockDefaultPalette(), false);
    QPainter painter(this);
    painter.fillRect(rect(), kLightGray);
    if (m_pDib && m_displayWidth > 0 && m_displayHeight > 0) {
        const QSize shown(m_displayWidth, m_displayHeight);
        if (m_picture.size() != shown)
            m_picture = RenderDib(m_pDib.view(), shown);
        if (!m_picture.isNull())
            painter.drawImage(GetDisplayRect().topLeft(), m_picture);
    } else if (!m_refusal.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                         m_refusal[0].toUpper() + m_refusal.mid(1) + QLatin1Char('.'));
    }
    // Tab and F6 reach this pane too: a focus frame shows that the keyboard is here.
    if (hasFocus())
        PaintFocusFrame(painter, rect(), palette());
}

void CBmpView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void CBmpView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void CBmpView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_fileName.empty())
        ShowBitmap(m_fileName);
}
