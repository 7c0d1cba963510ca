// The preview pane: where a picture fits, what it shows, and when it reads the file again.

#include "bmpmaker.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"

#include "app/logodoc.h"
#include "bitmap/bmpview.h"
#include "bitmap/packeddib.h"
#include "platform/palettemsg.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A picture size (64-bit, so extreme sizes fit), a pane size and the rectangle the picture must
// fill.
struct FitCase {
    const char* label;
    std::int64_t width, height;
    int cx, cy;
    QRect expected;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.label; }

class FitToClientTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitToClientTest, KeepsTheAspectRatioAndCentres)
{
    const FitCase& c = GetParam();
    EXPECT_EQ(FitToClientRect(c.width, c.height, c.cx, c.cy), c.expected);
}

// Worked case: 640 x 480 in 400 x 200 is limited by the height, so the width becomes 640 x 200 /
// 480, about 266.7, shown as 267. That is centred at x = 66 in (400 - 267) / 2 = 66.5. Likewise
// 640 x 464 in 200 x 400 gets height 145 at y = 127. An empty pane or picture gives an empty
// rectangle.
INSTANTIATE_TEST_SUITE_P(
    Panes, FitToClientTest,
    ::testing::Values(
        FitCase{"LogoInHalfSizePane", 640, 480, 320, 240, QRect(0, 0, 320, 240)},
        FitCase{"LogoInWidePane", 640, 480, 400, 200, QRect(66, 0, 267, 200)},
        FitCase{"LogoInTallPane", 640, 464, 200, 400, QRect(0, 127, 200, 145)},
        FitCase{"SmallPictureIsEnlarged", 100, 50, 400, 400, QRect(0, 100, 400, 200)},
        // Equal ratios: the width decides.
        FitCase{"EqualRatio", 640, 480, 4, 3, QRect(0, 0, 4, 3)},
        FitCase{"EqualRatioOneToThree", 1, 3, 100, 300, QRect(0, 0, 100, 300)},
        FitCase{"ZeroWidthPane", 640, 480, 0, 200, QRect()},
        FitCase{"ZeroHeightPane", 640, 480, 400, 0, QRect()},
        FitCase{"ZeroHeightPicture", 640, 0, 400, 200, QRect()},
        // Extreme ratios stay inside the pane.
        FitCase{"VeryWidePicture", 0x7FFFFFFF, 1, 300, 200, QRect(0, 100, 300, 0)},
        FitCase{"VeryTallPicture", 1, 0x7FFFFFFF, 300, 200, QRect(150, 0, 0, 200)}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// The grey the pane paints outside the picture, and everywhere when nothing is shown.
const QRgb kGrey = qRgb(192, 192, 192);

// A view inside a shown parent, so that resizing it delivers its resize event at once.
class BmpViewTest : public ::testing::Test {
protected:
    // The view starts at 320 x 240, the size the tests expect before resizing it. Members are
    // destroyed in reverse order, so m_parent, which deletes the view as its Qt child, goes before
    // m_document, which the view points at.
    BmpViewTest()
    {
        m_parent.resize(800, 600);
        m_view = new CBmpView(&m_document, &m_parent);
        m_view->setGeometry(0, 0, 320, 240);
        m_parent.show();
    }

    // A failed write is reported but not fatal, and the path is returned either way.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_sandbox.path(name);
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }

    // A 640 x 480 logo of one colour, index `index` of TestColors.
    static std::string Logo(std::uint32_t index)
    {
        BmpSpec spec;
        spec.width = 640;
        spec.height = 480;
        spec.colors = TestColors(256);
        spec.pixels = PackRows(std::vector<std::uint32_t>(640 * 480, index), 640, 480, 8);
        return MakeBmp(spec);
    }

    // Names the file and then shows it, the two steps the pane takes to change pictures.
    void Show(const std::string& path)
    {
        m_view->SetFileName(path);
        m_view->ShowBitmap(path);
    }

    // grab draws the widget as it is now, and the conversion to RGB32 lets pixels compare with
    // qRgb values.
    QImage Screen() const { return m_view->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    Sandbox m_sandbox;
    BoxRecorder m_boxes;
    CLogoDoc m_document;
    QWidget m_parent;
    CBmpView* m_view;
};

TEST_F(BmpViewTest, StoresItselfInTheDocument)
{
    EXPECT_EQ(m_document.m_pBmpView, m_view);
    EXPECT_EQ(m_view->GetDocument(), &m_document);
}

// Another focusable widget holds the focus first, so the click has to move it to the view.
TEST_F(BmpViewTest, ClickTakesTheFocusSoThePaneBecomesActive)
{
    QWidget other(&m_parent);
    other.setFocusPolicy(Qt::StrongFocus);
    other.setGeometry(400, 0, 100, 100);
    other.show();
    m_parent.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_parent));
    other.setFocus();
    ASSERT_TRUE(other.hasFocus());

    QTest::mouseClick(m_view, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(m_view->hasFocus());
}

// The picture covers columns 66 to 66 + 267 - 1 = 332, so columns 10, 333 and 390 must be grey.
TEST_F(BmpViewTest, ShowsTheFileScaledAndCentredOnGrey)
{
    m_view->resize(400, 200);
    Show(Write("logo.bmp", Logo(9)));

    EXPECT_EQ(m_view->GetDisplayRect(), QRect(66, 0, 267, 200));
    const QImage screen = Screen();
    EXPECT_EQ(screen.pixel(10, 100), kGrey);
    EXPECT_EQ(screen.pixel(390, 100), kGrey);
    EXPECT_EQ(screen.pixel(66, 0), TestColors(256)[9]);
    EXPECT_EQ(screen.pixel(332, 199), TestColors(256)[9]);
    EXPECT_EQ(screen.pixel(333, 100), kGrey);
    // The view's palette must hold all 256 colour table entries, in order.
    ASSERT_TRUE(m_view->GetPalette());
    EXPECT_EQ(m_view->GetPalette()->entries, TestColors(256));
}

// The first show fills the whole 320 x 240 pane, because 640 x 480 has the same ratio.
TEST_F(BmpViewTest, ResizeReadsTheFileAgain)
{
    const std::string path = Write("logo.bmp", Logo(9));
    Show(path);
    EXPECT_EQ(m_view->GetDisplayRect(), QRect(0, 0, 320, 240));

    // Changed on disk: the next resize shows the new contents at the new size.
    Write("logo.bmp", Logo(4));
    m_view->resize(400, 200);
    EXPECT_EQ(m_view->GetDisplayRect(), QRect(66, 0, 267, 200));
    EXPECT_EQ(Screen().pixel(200, 100), TestColors(256)[4]);
}

// Clearing drops the name and the display rectangle, but the loaded picture stays. A later resize
// must not draw it.
TEST_F(BmpViewTest, ClearedPaneShowsGreyAndResizingLoadsNothing)
{
    Show(Write("logo.bmp", Logo(9)));
    m_view->ClearPreview();

    EXPECT_TRUE(m_view->GetFileName().empty());
    EXPECT_EQ(m_view->GetDisplayRect().size(), QSize(0, 0));
    EXPECT_TRUE(m_view->HasDib()); // kept, just not drawn
    m_view->resize(400, 200);
    EXPECT_EQ(m_view->GetDisplayRect().size(), QSize(0, 0));
    const QImage screen = Screen();
    for (QPoint p : {QPoint(0, 0), QPoint(200, 100), QPoint(399, 199)})
        EXPECT_EQ(screen.pixel(p), kGrey) << p.x() << "," << p.y();
}

// Each case first shows a good logo, so that clearing the pane can be seen. None of the four may
// raise a box.
TEST_F(BmpViewTest, WhatIsNotABitmapClearsWithoutAMessage)
{
    std::string wrongMagic = Logo(9);
    wrongMagic[0] = 'X';
    const std::string cases[] = {
        Write("logo.txt", Logo(9)),
        m_sandbox.path("absent.bmp"),
        Write("magic.bmp", wrongMagic),
        Write("empty.bmp", ""),
    };
    for (const std::string& path : cases) {
        Show(Write("good.bmp", Logo(9)));
        ASSERT_EQ(m_view->GetDisplayRect().size(), QSize(320, 240));
        Show(path);
        EXPECT_EQ(m_view->GetDisplayRect().size(), QSize(0, 0)) << path;
        EXPECT_TRUE(m_view->GetFileName().empty()) << path;
        EXPECT_EQ(Screen().pixel(160, 120), kGrey) << path;
    }
    EXPECT_TRUE(m_boxes.lines().isEmpty());
}

// A bitmap too large to load empties the pane too, but the pane says why: the user sees
// the file is there and chosen. The next bitmap shown takes the words away.
TEST_F(BmpViewTest, ABitmapTooLargeToLoadIsNamedInThePane)
{
    // 16384 x 8192 pixels at 4 bytes is 2^29 bytes, that is 512 << 20. The sparse file is 54 bytes
    // of headers plus that much, so it seems to hold every pixel.
    BmpSpec spec;
    spec.width = 16384;
    spec.height = 8192;
    spec.bits = 32;
    const std::string huge = m_sandbox.path("huge.bmp");
    ASSERT_TRUE(WriteSparseBmp(huge, spec, 54 + (std::uint64_t{512} << 20)));
    Show(Write("good.bmp", Logo(9)));
    Show(huge);
    EXPECT_EQ(m_view->GetDisplayRect().size(), QSize(0, 0));
    // The pane's refusal text must be the same words the loader gives for a picture too large.
    EXPECT_EQ(m_view->GetRefusal().toStdString(), DibLoadFailure(DibLoadResult::TooLarge));
    const QImage screen = Screen();
    bool words = false;
    for (int y = 20; y < screen.height() - 20 && !words; ++y) // inside any focus frame
        for (int x = 20; x < screen.width() - 20 && !words; ++x)
            words = screen.pixel(x, y) != kGrey;
    EXPECT_TRUE(words) << "the reason is drawn on the grey";
    EXPECT_TRUE(m_boxes.lines().isEmpty()) << "and no box interrupts the browsing";

    Show(Write("good.bmp", Logo(9)));
    EXPECT_TRUE(m_view->GetRefusal().isEmpty());
    EXPECT_EQ(m_view->GetDisplayRect().size(), QSize(320, 240));
}

// A zero-wide pane gives no rectangle; widening it must bring the picture back without showing it
// again.
TEST_F(BmpViewTest, ZeroSizePaneDrawsNothing)
{
    m_view->resize(0, 200);
    Show(Write("logo.bmp", Logo(9)));
    EXPECT_EQ(m_view->GetDisplayRect().size(), QSize(0, 0));
    m_view->resize(320, 240);
    EXPECT_EQ(m_view->GetDisplayRect().size(), QSize(320, 240));
}

// 100 x 50 in a 400 x 400 pane is limited by the width, so it is 400 x 200 at y = 100. Both the
// top-down picture and the core-header copy with a positive height must land there.
TEST_F(BmpViewTest, TopDownAndCoreHeaderPicturesFitByTheirOwnSize)
{
    BmpSpec topDown;
    topDown.width = 100;
    topDown.height = -50;
    topDown.bits = 24;
    topDown.pixels = PackRows(std::vector<std::uint32_t>(5000, 0x00FF00), 100, 50, 24, true);
    m_view->resize(400, 400);
    Show(Write("topdown.bmp", MakeBmp(topDown)));
    EXPECT_EQ(m_view->GetDisplayRect(), QRect(0, 100, 400, 200));
    EXPECT_EQ(Screen().pixel(200, 200), qRgb(0, 255, 0));

    BmpSpec core = topDown;
    core.headerSize = 12;
    core.height = 50;
    Show(Write("core.bmp", MakeBmp(core)));
    EXPECT_EQ(m_view->GetDisplayRect(), QRect(0, 100, 400, 200));
    EXPECT_EQ(Screen().pixel(200, 200), qRgb(0, 255, 0));
}

// On a true-colour display both palette handlers return 0, with or without a palette, and with or
// without a window that changed it.
TEST_F(BmpViewTest, PaletteNotificationsChangeNothingOnATrueColourDisplay)
{
    EXPECT_EQ(m_view->OnQueryNewPalette(), 0); // no palette yet
    Show(Write("logo.bmp", Logo(9)));
    EXPECT_EQ(m_view->OnQueryNewPalette(), 0);
    EXPECT_EQ(m_view->OnPaletteChanged(nullptr), 0);
    EXPECT_EQ(m_view->OnPaletteChanged(m_view), 0);

    // As the frame forwards them: plain events; the picture stays as it was.
    QEvent query(platform::WM_QUERYNEWPALETTE);
    QEvent changed(platform::WM_PALETTECHANGED);
    QCoreApplication::sendEvent(m_view, &query);
    QCoreApplication::sendEvent(m_view, &changed);
    EXPECT_TRUE(m_view->GetPalette());
    EXPECT_EQ(m_view->GetDisplayRect(), QRect(0, 0, 320, 240));
    EXPECT_EQ(Screen().pixel(160, 120), TestColors(256)[9]);
}

} // namespace
