// File > New with the real panes: the document's command reaches the folder tree and the
// file list, the new file is opened in the (stand-in) editor and selected in the list.

#include "app/logodoc.h"
#include "bitmap/bmpview.h"
#include "browser/filelistmodel.h"
#include "browser/lview.h"
#include "browser/tview.h"
#include "sheetdriver.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"

#include "newbitmap/newbitmappages.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class FileNewPanesTest : public ::testing::Test {
protected:
    // The registry file maps .bmp to an open command that runs the fake editor with the file's
    // path. older.bmp gives the list an entry besides the new file.
    void SetUp() override
    {
        m_box.copyFromProgramDir("utility/template8.bmp");
        m_box.installFakeTool("editor");
        m_box.write("Registry.INI", "[HKEY_CLASSES_ROOT\\.bmp]\n@=sz:BmpFile\n"
                                    "[HKEY_CLASSES_ROOT\\BmpFile\\shell\\open\\command]\n@=" +
                                        m_box.path("utility/editor") + " %f\n");
        m_box.mkdir("pics");
        m_box.write("pics/older.bmp", "not a picture");
        m_preview = std::make_unique<CBmpView>(&m_doc);
        m_tree = std::make_unique<CTView>(&m_doc);
        m_list = std::make_unique<CLView>(&m_doc);
    }

    // The views are destroyed in reverse order of creation, and posted deletions are flushed
    // before checking that no top-level widget is left.
    void TearDown() override
    {
        m_list.reset();
        m_tree.reset();
        m_preview.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    }

    void Open(const std::string& folder)
    {
        // The spy exists before GotoFolder runs, so count() also catches a walk that ended during
        // the call; otherwise the wait allows five seconds.
        QSignalSpy ended(m_tree.get(), &CTView::walkEnded);
        ASSERT_TRUE(m_tree->GotoFolder(folder));
        ASSERT_TRUE(ended.count() > 0 || ended.wait(5000));
        ASSERT_EQ(m_tree->GetSelectedPath(), folder);
    }

    Sandbox m_box;
    BoxRecorder m_boxes;
    SheetDriver m_driver;
    CLogoDoc m_doc;
    std::unique_ptr<CBmpView> m_preview;
    std::unique_ptr<CTView> m_tree;
    std::unique_ptr<CLView> m_list;
};

TEST_F(FileNewPanesTest, TheNewFileIsListedOpenedInTheEditorAndSelected)
{
    Open(m_box.path("pics"));
    m_driver.then([this](CMySheet& s) {
        EXPECT_EQ(s.parentWidget(), m_tree.get());
        TypeInto(s.GetPage(0)->findChild<QLineEdit*>(), QStringLiteral("sunrise"));
        PressOk(s);
    });
    ASSERT_TRUE(m_doc.OnCmdMsg(57600));

    const std::string file = m_box.path("pics/sunrise.bmp");
    EXPECT_EQ(m_box.read("pics/sunrise.bmp").size(), 308278u);
    // The log must begin with the tool name and a tab, and end with a tab, the new file's full
    // path and a newline.
    const std::string log = m_box.read("utility/tools.log");
    EXPECT_EQ(log.rfind("editor\t", 0), 0u) << log;
    EXPECT_TRUE(log.ends_with("\t" + file + "\n")) << log;
    const int row = m_list->SelectedRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(m_list->Model()->RowName(row), QStringLiteral("sunrise.bmp"));
    // Beyond the list selection, the preview pane ends up on the same new file.
    EXPECT_EQ(m_preview->GetFileName(), file);
    EXPECT_TRUE(m_boxes.texts().isEmpty());
}

} // namespace
