// File > New: the checks before and after the sheet, the file it writes, and what the
// panes are asked to do afterwards.

#include "app/logodoc.h"
#include "newbitmap/newbitmapcommand.h"
#include "newbitmap/newbitmappages.h"
#include "platform/commands.h"
#include "sheetdriver.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kEmptyFilename = QStringLiteral("Empty Filename!");
const QString kInvalidResolution = QStringLiteral("Invalid Resolution!");

// Panes that record what the command asks of them.
class FakePanes {
public:
    // The lambdas capture this, so a FakePanes must stay where it was built while its panes are
    // used. calls keeps every request in the order it came.
    explicit FakePanes(std::string folder) : m_folder(std::move(folder))
    {
        panes.getSelectedPath = [this] { return m_folder; };
        panes.refreshFileList = [this] { calls << QStringLiteral("refresh"); };
        panes.editBitmap = [this](const std::string& path) {
            calls << QStringLiteral("edit ") + QString::fromStdString(path);
        };
        panes.selectItemByName = [this](const QString& name) {
            calls << QStringLiteral("select ") + name;
        };
    }

    NewBitmapPanes panes;
    QStringList calls;

private:
    std::string m_folder;
};

// Returns the sheet's first page of type Page, or null if there is none; callers here dereference
// the result without checking.
template <typename Page>
Page* PageOf(CMySheet& sheet)
{
    for (int i = 0; i < sheet.GetPageCount(); ++i)
        if (auto* page = qobject_cast<Page*>(sheet.GetPage(i)))
            return page;
    return nullptr;
}

// A user's answer to the sheet: the name typed, optionally a colour button and a resolution.
SheetDriver::Step Answer(const QString& name, int colorIndex = -1, int resolutionIndex = -1,
                         const QString& x = {}, const QString& y = {})
{
    // The step captures by value, so it can run after Answer has returned. An index of -1 leaves
    // that choice at its default, and a null X or Y leaves the edit as the sheet filled it. The
    // tab is clicked before its controls are used.
    return [=](CMySheet& s) {
        TypeInto(PageOf<CFilenamePage>(s)->NameEdit(), name);
        if (colorIndex >= 0) {
            ClickTab(s, 1);
            QTest::mouseClick(PageOf<CColorPage>(s)->Button(colorIndex), Qt::LeftButton);
        }
        if (resolutionIndex >= 0) {
            CResolutionPage* page = PageOf<CResolutionPage>(s);
            ClickTab(s, 2);
            ChooseResolution(*page, resolutionIndex);
            if (!x.isNull())
                TypeInto(page->XEdit(), x);
            if (!y.isNull())
                TypeInto(page->YEdit(), y);
        }
        PressOk(s);
    };
}

class FileNewTest : public ::testing::Test {
protected:
    // Both templates are copied because the default 256-colour choice takes its table from
    // template8.
    void SetUp() override
    {
        m_box.copyFromProgramDir("utility/template4.bmp");
        m_box.copyFromProgramDir("utility/template8.bmp");
        m_box.mkdir("pics");
    }

    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
        EXPECT_FALSE(m_driver.ranOutOfSteps());
    }

    Sandbox m_box;
    BoxRecorder m_boxes;
    SheetDriver m_driver;
};

TEST_F(FileNewTest, WritesTheNamedBitmapThenRefreshesEditsAndSelectsIt)
{
    FakePanes fake(m_box.path("pics")); // no trailing '/': one is added
    m_driver.then(Answer(QStringLiteral("logo")));
    const std::string written = OnFileNew(fake.panes);

    const std::string expected = m_box.path("pics/logo.bmp");
    EXPECT_EQ(written, expected);
    const std::string file = m_box.read("pics/logo.bmp");
    ASSERT_EQ(file.size(), 308278u); // 256 colours at 200 dpi, the default choice
    EXPECT_EQ(file.substr(54, 1024), m_box.read("utility/template8.bmp").substr(54, 1024));
    EXPECT_EQ(file.substr(38, 8), std::string("\xC2\x1E\0\0\xC2\x1E\0\0", 8)); // 7874 each way
    // The panes are asked in this order: refresh the list, open the full path in the editor, then
    // select the bare file name.
    EXPECT_EQ(fake.calls, (QStringList{"refresh", "edit " + QString::fromStdString(expected),
                                       "select logo.bmp"}));
    EXPECT_TRUE(m_boxes.texts().isEmpty());
}

TEST_F(FileNewTest, EachReachableColourChoiceGivesItsFile)
{
    struct Case {
        int colorIndex;
        std::size_t size;
        int bits;
    };
    // Colour choices 1 to 3 with resolution choice 1. Four-bit files are 148598 bytes and 8-bit
    // ones 308278; offset 28 holds the bit count.
    for (const Case& c : {Case{1, 148598, 4}, Case{2, 308278, 8}, Case{3, 308278, 8}}) {
        SCOPED_TRACE(c.colorIndex);
        FakePanes fake(m_box.path("pics"));
        const QString name = QStringLiteral("choice%1").arg(c.colorIndex);
        m_driver.then(Answer(name, c.colorIndex, 1));
        OnFileNew(fake.panes);
        const std::string file = m_box.read("pics/" + name.toStdString() + ".bmp");
        ASSERT_EQ(file.size(), c.size);
        EXPECT_EQ(file[28], char(c.bits));
        EXPECT_EQ(file.substr(38, 4), std::string("\x61\x0F\0\0", 4)); // 100 dpi: 3937
    }
}

TEST_F(FileNewTest, ARootFolderGetsNoSecondSlashAndANameWithBmpGetsASecondExtension)
{
    // With a trailing slash none is added, and ".bmp" is appended even when the name already ends
    // in it.
    FakePanes fake(m_box.path("pics") + "/");
    m_driver.then(Answer(QStringLiteral("logo.bmp")));
    EXPECT_EQ(OnFileNew(fake.panes), m_box.path("pics/logo.bmp.bmp"));
    EXPECT_TRUE(m_box.exists("pics/logo.bmp.bmp"));
    EXPECT_FALSE(m_box.exists("pics/logo.bmp"));
    EXPECT_EQ(fake.calls.value(1), "edit " + QString::fromStdString(m_box.path("pics/logo.bmp.bmp")));
    EXPECT_EQ(fake.calls.value(2), QStringLiteral("select logo.bmp.bmp"));
}

TEST_F(FileNewTest, AnExistingFileIsReplacedWithoutAsking)
{
    m_box.write("pics/logo.bmp", "an older picture");
    FakePanes fake(m_box.path("pics"));
    m_driver.then(Answer(QStringLiteral("logo"), 1));
    OnFileNew(fake.panes);
    EXPECT_EQ(m_box.read("pics/logo.bmp").size(), 148598u);
    EXPECT_TRUE(m_boxes.texts().isEmpty());
}

TEST_F(FileNewTest, NoFileSystemFolderSelectedShowsNoSheet)
{
    // An empty folder path means no folder is selected: one message appears with only an OK
    // button, and the sheet is not shown.
    FakePanes fake("");
    EXPECT_EQ(OnFileNew(fake.panes), "");
    EXPECT_EQ(m_boxes.texts(), QStringList{"Can not create new bitmap in current path"});
    EXPECT_EQ(m_boxes.boxes().at(0).buttons, platform::MbButtons::Ok);
    EXPECT_EQ(m_driver.showings(), 0);
    EXPECT_TRUE(fake.calls.isEmpty());
}

TEST_F(FileNewTest, AnEmptyNameBringsTheSheetBackWithTheUsersEntries)
{
    FakePanes fake(m_box.path("pics"));
    // The first showing leaves the name empty after picking colour 1 and resolution 3. After the
    // message, the sheet returns on the name page with those choices kept, which the second step
    // checks before typing a name. Resolution choice 3 is 300 dpi, as the X edit shows.
    m_driver.then(Answer(QString(), 1, 3));
    m_driver.then([](CMySheet& s) {
        EXPECT_EQ(s.GetActiveIndex(), 0);
        ClickTab(s, 1);
        EXPECT_TRUE(PageOf<CColorPage>(s)->Button(1)->isChecked());
        ClickTab(s, 2);
        EXPECT_EQ(PageOf<CResolutionPage>(s)->XEdit()->text(), QStringLiteral("300"));
        ClickTab(s, 0);
        TypeInto(PageOf<CFilenamePage>(s)->NameEdit(), QStringLiteral("second"));
        PressOk(s);
    });
    OnFileNew(fake.panes);
    EXPECT_EQ(m_boxes.texts(), QStringList{kEmptyFilename});
    EXPECT_EQ(m_driver.showings(), 2);
    const std::string file = m_box.read("pics/second.bmp");
    ASSERT_EQ(file.size(), 148598u);
    EXPECT_EQ(file.substr(38, 4), std::string("\x23\x2E\0\0", 4)); // 300 dpi: 11811
}

TEST_F(FileNewTest, AZeroOrTooLargeResolutionIsRefusedAndCancelThenCreatesNothing)
{
    struct Case {
        const char* x;
        const char* y;
    };
    // A zero in either direction and a Y beyond the largest signed 32-bit resolution are each
    // refused. The second step checks that the sheet returns with the typed values and cancels, so
    // no file is written and the panes are asked nothing.
    for (const Case& c : {Case{"150", "0"}, Case{"0", "150"}, Case{"150", "4294967295"}}) {
        SCOPED_TRACE(std::string(c.x) + " x " + c.y);
        m_boxes.clear();
        FakePanes fake(m_box.path("pics"));
        m_driver.then(Answer(QStringLiteral("logo"), -1, CResolutionPage::kCustomizeIndex,
                             QString::fromLatin1(c.x), QString::fromLatin1(c.y)));
        // Capturing c by reference holds because OnFileNew runs both steps within the same loop
        // turn.
        m_driver.then([&](CMySheet& s) {
            CResolutionPage* page = PageOf<CResolutionPage>(s);
            EXPECT_EQ(page->XEdit()->text(), QString::fromLatin1(c.x));
            EXPECT_EQ(page->YEdit()->text(), QString::fromLatin1(c.y));
            PressCancel(s);
        });
        EXPECT_EQ(OnFileNew(fake.panes), "");
        EXPECT_EQ(m_boxes.texts(), QStringList{kInvalidResolution});
        EXPECT_FALSE(m_box.exists("pics/logo.bmp"));
        EXPECT_TRUE(fake.calls.isEmpty());
    }
}

TEST_F(FileNewTest, CancelOnTheFirstShowingCreatesNothing)
{
    FakePanes fake(m_box.path("pics"));
    m_driver.then([](CMySheet& s) {
        TypeInto(PageOf<CFilenamePage>(s)->NameEdit(), QStringLiteral("logo"));
        PressCancel(s);
    });
    EXPECT_EQ(OnFileNew(fake.panes), "");
    EXPECT_FALSE(m_box.exists("pics/logo.bmp"));
    EXPECT_TRUE(fake.calls.isEmpty());
    EXPECT_TRUE(m_boxes.texts().isEmpty());
}

TEST_F(FileNewTest, AFileThatCannotBeWrittenIsReportedAndNothingElseHappens)
{
    // The panes report a folder that does not exist, so the write fails and the message names the
    // full path. Refresh, edit and select are then skipped.
    FakePanes fake(m_box.path("pics/gone")); // a folder that no longer exists
    m_driver.then(Answer(QStringLiteral("logo")));
    EXPECT_EQ(OnFileNew(fake.panes), "");
    EXPECT_EQ(m_boxes.texts(),
              QStringList{"Can not create the file " + QString::fromStdString(m_box.path("pics/gone/logo.bmp"))});
    EXPECT_TRUE(fake.calls.isEmpty());
}

TEST(DocumentFileNew, TheDocumentTakesCommand57600)
{
    Sandbox box;
    BoxRecorder boxes;
    CLogoDoc document;
    CCmdTarget& target = document;
    // The update handler must switch the item on again after it was disabled. 57601 is taken by
    // neither the update route nor the command route.
    CCmdUI ui(57600);
    ui.Enable(false);
    EXPECT_TRUE(target.OnUpdateCmdUI(ui));
    EXPECT_TRUE(ui.m_bEnabled);
    CCmdUI other(57601);
    EXPECT_FALSE(target.OnUpdateCmdUI(other));
    EXPECT_FALSE(target.OnCmdMsg(57601));

    // Without a folder tree no folder is selected.
    EXPECT_TRUE(target.OnCmdMsg(57600));
    EXPECT_EQ(boxes.texts(), QStringList{"Can not create new bitmap in current path"});
}

} // namespace

// After "Invalid Resolution!" the user can correct X and Y: the edits are enabled again.
TEST_F(FileNewTest, AfterAnInvalidResolutionTheUserCanCorrectIt)
{
    FakePanes fake(m_box.path("pics"));
    // Zero in both directions is refused while the combo is on the custom entry. The second step
    // finds the combo still there and both edits enabled. At 150 dpi the field holds 0x1712, which
    // is 5906.
    m_driver.then(Answer(QStringLiteral("logo"), -1, CResolutionPage::kCustomizeIndex,
                         QStringLiteral("0"), QStringLiteral("0")));
    m_driver.then([](CMySheet& s) {
        CResolutionPage* page = PageOf<CResolutionPage>(s);
        ClickTab(s, 2);
        EXPECT_EQ(page->ResolutionCombo()->currentIndex(), CResolutionPage::kCustomizeIndex);
        EXPECT_TRUE(page->XEdit()->isEnabled());
        EXPECT_TRUE(page->YEdit()->isEnabled());
        TypeInto(page->XEdit(), QStringLiteral("150"));
        TypeInto(page->YEdit(), QStringLiteral("150"));
        PressOk(s);
    });
    EXPECT_EQ(OnFileNew(fake.panes), m_box.path("pics/logo.bmp"));
    EXPECT_EQ(m_boxes.texts(), QStringList{kInvalidResolution});
    EXPECT_EQ(m_box.read("pics/logo.bmp").substr(38, 4), std::string("\x12\x17\0\0", 4)); // 150 dpi: 5906
}

// A name is a file in the selected folder: one with '/' is refused and the sheet comes back.
TEST_F(FileNewTest, ANameWithASlashIsRefused)
{
    // escaped.bmp sits one level above pics, where "../escaped" would land; its unchanged content
    // shows that nothing was written there. Each name raises one message, matched only by its
    // start.
    m_box.write("escaped.bmp", "keep me");
    for (const QString& name : {QStringLiteral("../escaped"), QStringLiteral("sub/logo"),
                                QStringLiteral("/tmp/logo")}) {
        SCOPED_TRACE(name.toStdString());
        m_boxes.clear();
        FakePanes fake(m_box.path("pics"));
        m_driver.then(Answer(name));
        // After the refusal the sheet returns, and this step cancels it.
        m_driver.then([](CMySheet& s) { PressCancel(s); });
        EXPECT_EQ(OnFileNew(fake.panes), "");
        ASSERT_EQ(m_boxes.texts().size(), 1);
        EXPECT_TRUE(m_boxes.texts()[0].startsWith(QStringLiteral("Invalid Filename!")));
        EXPECT_TRUE(fake.calls.isEmpty());
    }
    EXPECT_EQ(m_box.read("escaped.bmp"), "keep me");
}

// The longest names Linux takes (".bmp" included) can be created.
TEST_F(FileNewTest, NamesUpToTheLongestLinuxAllowsAreCreated)
{
    FakePanes fake(m_box.path("pics"));
    // U+00E9 takes two bytes in UTF-8, so 121 of them plus seven letters make 249 bytes, or 253
    // with ".bmp".
    const QString name = QString(121, QChar(0xE9)) + QStringLiteral("abcdefg"); // 249 bytes
    m_driver.then([&](CMySheet& s) {
        // setText fills the edit in one call instead of typing the name key by key.
        PageOf<CFilenamePage>(s)->NameEdit()->setText(name);
        PressOk(s);
    });
    const std::string path = OnFileNew(fake.panes);
    EXPECT_EQ(path, m_box.path("pics/" + name.toStdString() + ".bmp"));
    EXPECT_TRUE(m_boxes.texts().isEmpty()) << m_boxes.texts().join(u'|').toStdString();
    EXPECT_TRUE(m_box.exists("pics/" + name.toStdString() + ".bmp"));
}
