// The new-bitmap option sheet: its pages, their initial state, the data exchange and its
// refusals, the one font and the fixed page rectangle.

#include "newbitmap/mysheet.h"
#include "newbitmap/newbitmappages.h"
#include "newbitmap/scalefont.h"
#include "sheetdriver.h"
#include "support/boxrecorder.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

using platform::IDCANCEL;
using platform::IDOK;

// The text of the box the resolution page raises when an X or Y entry is refused; tests compare it
// against what BoxRecorder caught.
const QString kPositiveInteger = QStringLiteral("Please enter a positive integer.");

// The sheet as the New command builds it.
struct NewBitmapSheet {
    // The page pointers stay here so tests can reach the pages' controls and data members even
    // after DoModal returns.
    std::unique_ptr<CMySheet> sheet;
    CFilenamePage* name = nullptr;
    CColorPage* color = nullptr;
    CResolutionPage* resolution = nullptr;

    // The pages are created in one order but added Filename, Color, Resolution; the tab order, and
    // so the indices the tests click, follow AddPage.
    NewBitmapSheet() : sheet(std::make_unique<CMySheet>(QStringLiteral("Generate New Bitmap Options")))
    {
        color = new CColorPage;
        resolution = new CResolutionPage;
        name = new CFilenamePage;
        sheet->AddPage(name);
        sheet->AddPage(color);
        sheet->AddPage(resolution);
    }
};

class SheetTest : public ::testing::Test {
protected:
    // Destroys the sheet and flushes deferred deletions before expecting that no top-level widget,
    // sheet or message box, is left behind by the test.
    void TearDown() override
    {
        m_ui.sheet.reset();
        // Objects released with deleteLater are deleted only when DeferredDelete events are
        // handled; without this they would still be counted as top-level widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    }

    NewBitmapSheet m_ui;
    SheetDriver m_driver;
    BoxRecorder m_boxes;
};

// Gathers the tab labels in index order, for comparison as one list.
QStringList TabTexts(CMySheet& sheet)
{
    QStringList texts;
    for (int i = 0; i < sheet.GetTabControl()->count(); ++i)
        texts << sheet.GetTabControl()->tabText(i);
    return texts;
}

TEST_F(SheetTest, OpensOnTheFilenamePageAndEachPageShowsItsInitialState)
{
    m_driver.then([&](CMySheet& s) {
        EXPECT_EQ(s.windowTitle(), QStringLiteral("Generate New Bitmap Options"));
        EXPECT_EQ(TabTexts(s), (QStringList{"Filename", "Color", "Resolution"}));
        QStringList buttons;
        for (QPushButton* b : s.findChildren<QPushButton*>())
            buttons << b->text();
        EXPECT_EQ(buttons, (QStringList{"OK", "Cancel"}));

        // Index 0 is the Filename page because it was added first, and its edit holds the focus on
        // opening.
        EXPECT_EQ(s.GetActiveIndex(), 0);
        EXPECT_TRUE(m_ui.name->isVisible());
        EXPECT_EQ(m_ui.name->NameEdit()->text(), QString());
        EXPECT_EQ(m_ui.name->NameEdit()->maxLength(), 128);
        EXPECT_EQ(QApplication::focusWidget(), m_ui.name->NameEdit());
        EXPECT_EQ(m_ui.name->findChild<QLabel*>()->text(), QStringLiteral("Input filename:"));

        ClickTab(s, 1);
        EXPECT_EQ(s.GetActiveIndex(), 1);
        // The captions are compared exactly as the pages spell them.
        const char* texts[] = {"Black and Whilte", "16 Colors Gray (640 X 464)",
                               "256 Colors Gray (640 X 480)", "256 Colors (640 X 480)",
                               "True Color-24 bits"};
        for (int i = 0; i < CColorPage::kButtonCount; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(m_ui.color->Button(i)->text(), QString::fromLatin1(texts[i]));
            // Button 3 starts checked and only buttons 1 to 3 are enabled, so the first and last
            // choices cannot be taken.
            EXPECT_EQ(m_ui.color->Button(i)->isChecked(), i == 3);
            EXPECT_EQ(m_ui.color->Button(i)->isEnabled(), i >= 1 && i <= 3);
        }

        ClickTab(s, 2);
        QComboBox* combo = m_ui.resolution->ResolutionCombo();
        QStringList entries;
        for (int i = 0; i < combo->count(); ++i)
            entries << combo->itemText(i);
        // The third entry ends with a space, and the comparison keeps it.
        EXPECT_EQ(entries, (QStringList{"75 x 75 dpi", "100 x 100 dpi", "200 x 200 dpi ",
                                        "300 x 300 dpi", "Customize"}));
        // With the "200 x 200 dpi " preset chosen, X and Y show 200 and are locked.
        EXPECT_EQ(combo->currentText(), QStringLiteral("200 x 200 dpi "));
        EXPECT_EQ(m_ui.resolution->XEdit()->text(), QStringLiteral("200"));
        EXPECT_EQ(m_ui.resolution->YEdit()->text(), QStringLiteral("200"));
        EXPECT_FALSE(m_ui.resolution->XEdit()->isEnabled());
        EXPECT_FALSE(m_ui.resolution->YEdit()->isEnabled());
        PressCancel(s);
    });
    // DoModal runs the driver's queued step inside its loop; the step's Cancel makes it return
    // IDCANCEL after a single showing with no boxes raised.
    EXPECT_EQ(m_ui.sheet->DoModal(), IDCANCEL);
    EXPECT_EQ(m_driver.showings(), 1);
    EXPECT_TRUE(m_boxes.texts().isEmpty());
}

TEST_F(SheetTest, PresetsSetAndLockXAndYWhileCustomizeUnlocksThemKeepingTheirValues)
{
    CResolutionPage& page = *m_ui.resolution;
    m_driver.then([&](CMySheet& s) {
        ClickTab(s, 2);
        // One step down the list by keyboard, from "200 x 200 dpi ".
        QTest::keyClick(page.ResolutionCombo(), Qt::Key_Down);
        // Down moves from index 2 to 3; X, Y and m_xDpi follow at once, before OK is pressed.
        EXPECT_EQ(page.ResolutionCombo()->currentIndex(), 3);
        EXPECT_EQ(page.XEdit()->text(), QStringLiteral("300"));
        EXPECT_EQ(page.YEdit()->text(), QStringLiteral("300"));
        EXPECT_EQ(page.m_xDpi, 300u);
        EXPECT_FALSE(page.XEdit()->isEnabled());
        EXPECT_FALSE(page.YEdit()->isEnabled());

        // Customize unlocks the edits but keeps the last preset's 300 in them.
        ChooseResolution(page, CResolutionPage::kCustomizeIndex);
        EXPECT_TRUE(page.XEdit()->isEnabled());
        EXPECT_TRUE(page.YEdit()->isEnabled());
        EXPECT_EQ(page.XEdit()->text(), QStringLiteral("300"));
        TypeInto(page.XEdit(), QStringLiteral("150"));
        TypeInto(page.YEdit(), QStringLiteral("90"));

        ChooseResolution(page, 0); // a preset overwrites what was typed
        EXPECT_EQ(page.XEdit()->text(), QStringLiteral("75"));
        EXPECT_EQ(page.YEdit()->text(), QStringLiteral("75"));
        EXPECT_FALSE(page.XEdit()->isEnabled());
        PressOk(s);
    });
    // OK stores the final preset: index 0 and 75 for both X and Y.
    EXPECT_EQ(m_ui.sheet->DoModal(), IDOK);
    EXPECT_EQ(page.m_resolutionIndex, 0);
    EXPECT_EQ(page.m_xDpi, 75u);
    EXPECT_EQ(page.m_yDpi, 75u);
}

TEST_F(SheetTest, TextThatIsNotAnUnsignedNumberKeepsTheUserOnThePage)
{
    CResolutionPage& page = *m_ui.resolution;
    m_driver.then([&](CMySheet& s) {
        ClickTab(s, 2);
        ChooseResolution(page, CResolutionPage::kCustomizeIndex);
        TypeInto(page.XEdit(), QStringLiteral("1a"));
        // Trying to leave the page with "1a" in X raises the box and undoes the switch: the sheet
        // and the tab bar both stay on index 2, the Color page stays hidden and the focus goes
        // back to the refused edit.
        ClickTab(s, 1);
        EXPECT_EQ(m_boxes.texts(), QStringList{kPositiveInteger});
        EXPECT_EQ(s.GetActiveIndex(), 2);
        EXPECT_EQ(s.GetTabControl()->currentIndex(), 2);
        EXPECT_TRUE(page.isVisible());
        EXPECT_FALSE(m_ui.color->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), page.XEdit());

        PressOk(s); // OK takes the page's values too
        // A second box, and the sheet stays open.
        EXPECT_EQ(m_boxes.texts().size(), 2);
        EXPECT_TRUE(s.isVisible());

        TypeInto(page.XEdit(), QStringLiteral("150"));
        // A minus sign is refused like a letter, and the focus lands on Y, the edit that failed.
        TypeInto(page.YEdit(), QStringLiteral("-5"));
        PressOk(s);
        EXPECT_EQ(m_boxes.texts().size(), 3);
        EXPECT_EQ(QApplication::focusWidget(), page.YEdit());

        // Zero is a number: the page lets it through; the New command refuses it later.
        TypeInto(page.YEdit(), QStringLiteral("0"));
        ClickTab(s, 0);
        EXPECT_EQ(s.GetActiveIndex(), 0);
        // No new box: "0" parses, so leaving the page is allowed.
        EXPECT_EQ(m_boxes.texts().size(), 3);
        PressOk(s);
    });
    // The customized values are stored as typed: X 150, Y 0, with the Customize entry as the
    // index.
    EXPECT_EQ(m_ui.sheet->DoModal(), IDOK);
    EXPECT_EQ(page.m_xDpi, 150u);
    EXPECT_EQ(page.m_yDpi, 0u);
    EXPECT_EQ(page.m_resolutionIndex, CResolutionPage::kCustomizeIndex);
}

TEST_F(SheetTest, EveryPageSitsInTheOnePageRectangleInTheTemplateFont)
{
    m_driver.then([&](CMySheet& s) {
        EXPECT_EQ(s.PageFont().family(), QStringLiteral("Arial"));
        EXPECT_EQ(s.PageFont().pointSize(), 10);
        const QRect pageRect = s.PageRect();
        // The page rectangle lies inside the tab control and more than 5 pixels below its top
        // edge, clear of the tab row.
        EXPECT_TRUE(s.GetTabControl()->geometry().contains(pageRect));
        EXPECT_GT(pageRect.top(), s.GetTabControl()->geometry().top() + 5); // below the tabs
        // Visiting 1, 2, 0 and then 2 again also checks a page that is shown for a second time.
        for (int i : {1, 2, 0, 2}) {
            SCOPED_TRACE(i);
            ClickTab(s, i);
            CPropertyPage* page = s.GetActivePage();
            EXPECT_EQ(page, s.GetPage(i));
            // qWaitFor allows the page to be placed after the tab switch is handled; it fails if
            // the geometry never matches within its default timeout.
            EXPECT_TRUE(QTest::qWaitFor([&] { return page->geometry() == pageRect; }));
            for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                EXPECT_EQ(control->font(), s.PageFont()) << control->metaObject()->className();
                EXPECT_TRUE(page->rect().contains(control->geometry()))
                    << control->metaObject()->className();
            }
        }
        EXPECT_EQ(s.OkButton()->font(), s.PageFont());
        EXPECT_EQ(s.GetTabControl()->font(), s.PageFont());
        EXPECT_FALSE(s.OkButton()->geometry().intersects(s.GetTabControl()->geometry()));
        EXPECT_TRUE(s.rect().contains(s.CancelButton()->geometry()));

        // The controls were laid out in dialog units of the sheet's first font and scaled
        // once to the page font, each edge on its own.
        const QFont first = QApplication::font();
        // The fonts must differ in average width; otherwise scaling is the identity and the checks
        // below would prove nothing.
        ASSERT_NE(MeasureFontForScaling(first).averageWidth, MeasureFontForScaling(s.PageFont()).averageWidth);
        const CDluConverter dlu(first);
        const FontScaleMetrics from = MeasureFontForScaling(first);
        const FontScaleMetrics to = MeasureFontForScaling(s.PageFont());
        // Multiplying before dividing keeps integer precision; with hypothetical ratio 3/2, sx(13)
        // is 39 / 2 = 19, truncated.
        auto sx = [&](int v) { return v * to.averageWidth / from.averageWidth; };
        auto sy = [&](int v) { return v * to.lineHeight / from.lineHeight; };
        const QRect edit = m_ui.name->NameEdit()->geometry();
        EXPECT_EQ(edit.x(), sx(dlu.X(50)));
        EXPECT_EQ(edit.y(), sy(dlu.Y(47)));
        // The right edge is scaled as a sum rather than as x plus a scaled width: with ratio 3/2,
        // x 13 and width 27, sx(40) is 60, giving width 41, while sx(27) would give 40.
        EXPECT_EQ(edit.x() + edit.width(), sx(dlu.X(50) + dlu.X(108)));
        // The list box's rectangle counts with its list dropped down.
        const QRect dropped = ComboDroppedRect(m_ui.resolution->ResolutionCombo());
        // The bottom edge of the dropped rectangle is the list's top plus its dropped height,
        // scaled as one sum.
        EXPECT_EQ(dropped.y() + dropped.height(), sy(dlu.Y(20) + dlu.Y(57)));
        // The closed list is shorter than its dropped rectangle, so the dropped height is the one
        // that gets scaled.
        EXPECT_LT(m_ui.resolution->ResolutionCombo()->height(), dropped.height());
        PressCancel(s);
    });
    EXPECT_EQ(m_ui.sheet->DoModal(), IDCANCEL);
}

TEST_F(SheetTest, ARunAgainShowsTheEntriesOfTheLastRun)
{
    CResolutionPage& page = *m_ui.resolution;
    m_driver.then([&](CMySheet& s) {
        QTest::keyClicks(m_ui.name->NameEdit(), QStringLiteral("sunrise"));
        ClickTab(s, 1);
        QTest::mouseClick(m_ui.color->Button(1), Qt::LeftButton);
        ClickTab(s, 2);
        ChooseResolution(page, CResolutionPage::kCustomizeIndex);
        TypeInto(page.XEdit(), QStringLiteral("150"));
        PressOk(s);
    });
    // The second step runs on the second showing, against the values the first run stored.
    m_driver.then([&](CMySheet& s) {
        EXPECT_EQ(s.GetActiveIndex(), 0);
        EXPECT_EQ(m_ui.name->NameEdit()->text(), QStringLiteral("sunrise"));
        ClickTab(s, 1);
        EXPECT_TRUE(m_ui.color->Button(1)->isChecked());
        EXPECT_FALSE(m_ui.color->Button(3)->isChecked());
        ClickTab(s, 2);
        EXPECT_EQ(page.ResolutionCombo()->currentIndex(), CResolutionPage::kCustomizeIndex);
        EXPECT_EQ(page.XEdit()->text(), QStringLiteral("150"));
        // With "Customize" chosen the edits open unlocked, so that the values can be
        // corrected; picking "Customize" in the list again keeps them.
        EXPECT_TRUE(page.XEdit()->isEnabled());
        EXPECT_TRUE(page.YEdit()->isEnabled());
        // Choosing Customize again while it is already chosen neither locks the edits nor resets
        // X.
        Q_EMIT page.ResolutionCombo()->activated(CResolutionPage::kCustomizeIndex);
        EXPECT_TRUE(page.XEdit()->isEnabled());
        EXPECT_EQ(page.XEdit()->text(), QStringLiteral("150"));
        PressCancel(s);
    });
    // The first run ends with OK; Y keeps the preset's 200 because only X was typed.
    EXPECT_EQ(m_ui.sheet->DoModal(), IDOK);
    EXPECT_EQ(m_ui.name->m_newName, QStringLiteral("sunrise"));
    EXPECT_EQ(m_ui.color->m_colorIndex, 1);
    EXPECT_EQ(page.m_xDpi, 150u);
    EXPECT_EQ(page.m_yDpi, 200u);
    // The second run is the one the second step cancelled; the values checked above are from the
    // first run.
    EXPECT_EQ(m_ui.sheet->DoModal(), IDCANCEL);
    EXPECT_EQ(m_driver.showings(), 2);
}

TEST_F(SheetTest, TheKeyboardTurnsThePagesAndAnswersTheSheet)
{
    m_driver.then([&](CMySheet& s) {
        // Ctrl+Tab and Ctrl+PageDown step forward and wrap from the last page to the first;
        // Ctrl+PageUp and Ctrl+Shift+Backtab step back and wrap from the first page to the last.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(s.GetActiveIndex(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_EQ(s.GetActiveIndex(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(s.GetActiveIndex(), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
        EXPECT_EQ(s.GetActiveIndex(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab,
                        Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(s.GetActiveIndex(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(s.GetActiveIndex(), 2);
        // Alt+X reaches the X edit through its label once it is unlocked.
        ChooseResolution(*m_ui.resolution, CResolutionPage::kCustomizeIndex);
        QTest::keyClick(&s, Qt::Key_X, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), m_ui.resolution->XEdit());
        // Escape closes the first showing, which is the IDCANCEL checked after the step.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    m_driver.then([&](CMySheet& s) {
        // Tab runs from the page's controls to OK, Cancel and the tabs.
        QTest::keyClick(m_ui.name->NameEdit(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), s.OkButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), s.CancelButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), s.GetTabControl()->tabBar());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), m_ui.name->NameEdit());
        QTest::keyClicks(m_ui.name->NameEdit(), QStringLiteral("dawn"));
        // Return in the name edit triggers the default OK, so the second DoModal returns IDOK with
        // "dawn" stored.
        QTest::keyClick(m_ui.name->NameEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(m_ui.sheet->DoModal(), IDCANCEL);
    EXPECT_EQ(m_ui.sheet->DoModal(), IDOK);
    EXPECT_EQ(m_ui.name->m_newName, QStringLiteral("dawn"));
}

TEST(ParseUnsignedText, AcceptsOnlyAnUnsignedDecimalNumber)
{
    // Surrounding whitespace, a plus sign and leading zeros are accepted; 4294967295 is the
    // largest value a 32-bit unsigned holds, and one more is refused.
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"200", 200u},       {"0", 0u},           {" 42\t", 42u}, {"+7", 7u},
        {"007", 7u},         {"4294967295", 4294967295u},
        {"", std::nullopt},  {"  ", std::nullopt}, {"-1", std::nullopt}, {"1a", std::nullopt},
        {"a1", std::nullopt}, {"1 2", std::nullopt}, {"1.5", std::nullopt}, {"0x10", std::nullopt},
        {"+", std::nullopt}, {"4294967296", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseUnsignedText(QString::fromLatin1(text)), expected);
    }
    // Only ASCII digits count; an Arabic-Indic three is refused.
    EXPECT_EQ(ParseUnsignedText(QStringLiteral("\u0663")), std::nullopt); // another script's digit
}

TEST(ScaleWindowToFont, ScalesTheClientAreaAndEachChildByTheFontsRatios)
{
    const QFont oldFont(QStringLiteral("Arial"), 8);
    const QFont newFont(QStringLiteral("Arial"), 16);
    QWidget parent;
    auto* window = new QWidget(&parent);
    window->setFont(oldFont);
    window->setGeometry(100, 50, 200, 100);
    auto* label = new QLabel(QStringLiteral("label"), window);
    label->setGeometry(10, 21, 33, 40);
    auto* combo = new QComboBox(window);
    // Sets the rectangle the list takes when dropped down, which is the one ScaleWindowToFont
    // scales.
    SetComboDroppedRect(combo, QRect(5, 6, 70, 80));

    const FontScaleMetrics from = MeasureFontForScaling(oldFont);
    const FontScaleMetrics to = MeasureFontForScaling(newFont);
    // Requires the new font to be wider so the scaled values actually differ from the old ones.
    ASSERT_GT(to.averageWidth, from.averageWidth);
    auto sx = [&](int v) { return v * to.averageWidth / from.averageWidth; };
    auto sy = [&](int v) { return v * to.lineHeight / from.lineHeight; };

    ScaleWindowToFont(window, newFont);

    EXPECT_EQ(window->size(), QSize(sx(200), sy(100)));
    // The window grows about its centre: if sx(200) were 400, x would move left by half the
    // growth, from 100 to 0.
    EXPECT_EQ(window->x(), 100 - (sx(200) - 200) / 2); // the centre stays
    EXPECT_EQ(window->y(), 50 - (sy(100) - 100) / 2);
    // The label's far edges 10+33=43 and 21+40=61 are scaled on their own, and width and height
    // are the differences.
    EXPECT_EQ(label->geometry(), QRect(sx(10), sy(21), sx(43) - sx(10), sy(61) - sy(21)));
    // The combo works the same way from its dropped rectangle: far edges 75 and 86.
    EXPECT_EQ(ComboDroppedRect(combo), QRect(sx(5), sy(6), sx(75) - sx(5), sy(86) - sy(6)));
    EXPECT_EQ(label->font(), newFont);
    EXPECT_EQ(combo->font(), newFont);
    EXPECT_EQ(window->font(), newFont);
}

} // namespace
