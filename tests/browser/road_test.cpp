// The road across the panes: from the file list to the preview, the editor and the logo
// list, and from the logo list back to the tree and the file list.

#include "browserfixture.h"

#include "app/boardinfo.h"
#include "app/logodoc.h"
#include "bitmap/bmpview.h"
#include "browser/filecells.h"
#include "browser/filelistmodel.h"
#include "browser/lview.h"
#include "browser/tview.h"
#include "frame/mainframe.h"
#include "library/virtuallist.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A complete 8-bit bitmap: headers, a grey palette and pixels.
std::string Bitmap8(std::int32_t width, std::int32_t height)
{
    // Rows of an 8-bit BMP are padded to a multiple of 4 bytes, so adding 3 and clearing the low
    // two bits rounds up: width 640 stays 640, while width 321 becomes 324.
    std::size_t stride = (static_cast<std::size_t>(width) + 3) & ~std::size_t(3);
    // 54 bytes of file and info headers, 1024 bytes of palette (256 entries of 4 bytes), then the
    // padded rows; for 640 by 480 that is 54 + 1024 + 307200 = 308278 bytes.
    std::size_t size = 54 + 1024 + stride * static_cast<std::size_t>(height);
    std::string bytes = BmpBytes(width, height, 8, size);
    // Bytes 10 and 11 hold the low half of the pixel-data offset, little-endian: 1078 is 0x436, so
    // they get 0x36 and 0x04. 1078 is 54 + 1024, where the pixels start after the palette.
    bytes[10] = static_cast<char>(1078 & 0xFF);
    bytes[11] = static_cast<char>(1078 >> 8);
    // Palette entry i gets i in its blue, green and red bytes, which gives the grey ramp; the
    // fourth byte of each entry is left as BmpBytes wrote it.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            bytes[54 + static_cast<std::size_t>(i) * 4 + static_cast<std::size_t>(c)] =
                static_cast<char>(i);
    // The pixel bytes after the palette are left as BmpBytes wrote them; only the headers and
    // palette are set here.
    return bytes;
}

// Builds the preview, tree, file list and logo list as separate widgets that all share one m_doc,
// without a main frame around them.
class RoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // g_logoSpace is a global, so the old value is kept and put back in TearDown; otherwise
        // the value set here would leak into later tests.
        m_savedSpace = g_logoSpace;
        g_logoSpace = 71680;
        // The size probe leaves a rate of 40 % in RATE.TXT.
        QString probe = QString::fromStdString(m_box.path("GetSize.pif"));
        // The fake tool is copied in as the size probe and made executable for the owner; its
        // .behaviour file tells it to write RATE.TXT when run.
        QFile::copy(QString::fromStdString(FakeToolPath()), probe);
        QFile(probe).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_box.write("GetSize.pif.behaviour", "write " + m_box.path("RATE.TXT") + " Rate: 40 %\n");

        m_preview = std::make_unique<CBmpView>(&m_doc);
        m_preview->resize(640, 480);
        m_tree = std::make_unique<CTView>(&m_doc);
        m_list = std::make_unique<CLView>(&m_doc);
        m_logos = std::make_unique<CVirtualList>(&m_doc);
        // Only the preview and the logo list get sizes, because tests read the preview's display
        // rect and the logo list's visual row rects.
        m_logos->resize(420, 200);
    }
    void TearDown() override
    {
        // The views are destroyed in the reverse order of their creation, before the global is
        // restored.
        m_logos.reset();
        m_list.reset();
        m_tree.reset();
        m_preview.reset();
        g_logoSpace = m_savedSpace;
        // Checks that destroying the four views left no top-level widget behind.
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    }

    // Goes to a folder and waits until the tree's walk has ended. The spy is made before
    // GotoFolder, so a walkEnded sent during the call is counted and the wait is skipped;
    // otherwise it waits up to 5 seconds. An optional name picks the row to select.
    void Open(const std::string& folder, const std::string& name = {})
    {
        QSignalSpy ended(m_tree.get(), &CTView::walkEnded);
        ASSERT_TRUE(m_tree->GotoFolder(folder, name));
        ASSERT_TRUE(ended.count() > 0 || ended.wait(5000));
        ASSERT_EQ(m_tree->GetSelectedPath(), folder);
    }

    QString SelectedName() const
    {
        // SelectedRow gives a negative row when nothing is selected; the name is then an empty
        // QString.
        int row = m_list->SelectedRow();
        return row < 0 ? QString() : m_list->Model()->RowName(row);
    }

    Sandbox m_box;
    // Records the boxes the code shows; the editor test expects none to have been shown.
    BoxRecorder m_boxes;
    CLogoDoc m_doc;
    std::unique_ptr<CBmpView> m_preview;
    std::unique_ptr<CTView> m_tree;
    std::unique_ptr<CLView> m_list;
    std::unique_ptr<CVirtualList> m_logos;
    int m_savedSpace = 0;
};

// In the file list, a file row loads the preview with the file's bitmap, and a folder row empties
// both the preview's file name and its display rect.
TEST_F(RoadTest, SelectingAFilePreviewsItAndAFolderClearsThePreview)
{
    std::string file = m_box.write("BmpDir/logo.bmp", Bitmap8(640, 480));
    m_box.mkdir("BmpDir/sub");
    Open(m_box.path("BmpDir"));
    ASSERT_TRUE(m_list->SelectItemByName("logo.bmp"));
    EXPECT_EQ(m_preview->GetFileName(), file);
    EXPECT_TRUE(m_preview->HasDib());
    ASSERT_TRUE(m_list->SelectItemByName("sub"));
    EXPECT_EQ(m_preview->GetFileName(), "");
    EXPECT_TRUE(m_preview->GetDisplayRect().isEmpty());
}

TEST_F(RoadTest, DraggingAFileOntoTheLogoListAddsIt)
{
    std::string file = m_box.write("BmpDir/drop.bmp", Bitmap8(640, 480));
    Open(m_box.path("BmpDir"));
    ASSERT_TRUE(m_list->SelectItemByName("drop.bmp"));
    // The drag data is built the same way a row drag from the file list would build it, from the
    // row's folder flag and path.
    std::unique_ptr<QMimeData> data =
        MakeRowDragData(m_list->Model()->IsFolderRow(m_list->SelectedRow()),
                        m_list->Model()->RowPath(m_list->SelectedRow()));
    ASSERT_TRUE(data);

    m_logos->show();
    QWidget* target = m_logos->viewport();
    QPoint at = target->rect().center();
    // The enter event must be accepted before the drop is sent; without that the list would not
    // take the drop.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data.get(),
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data.get(),
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The logo list measures the file once the drag has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_logos->rowCount() == 1; }, 5000));
    // The entry is named after the file without its extension.
    EXPECT_EQ(m_logos->item(0, 0)->text(), "drop");
    // The file itself stays where it was.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(file)));
    m_logos->hide();
}

TEST_F(RoadTest, AddToListAndGotoPhysicalPathComeBackToTheFile)
{
    m_box.write("BmpDir/one.bmp", Bitmap8(640, 480));
    m_box.write("BmpDir/two.bmp", Bitmap8(640, 480));
    m_box.mkdir("BmpDir/sub");
    m_box.mkdir("Elsewhere");
    Open(m_box.path("BmpDir"));
    // A folder row is not added.
    ASSERT_TRUE(m_list->SelectItemByName("sub"));
    // OnCmdMsg still reports the command as handled for a folder row, but no entry is added.
    ASSERT_TRUE(m_list->OnCmdMsg(ID_ADD_TO_LIST));
    EXPECT_EQ(m_logos->rowCount(), 0);
    ASSERT_TRUE(m_list->SelectItemByName("two.bmp"));
    ASSERT_TRUE(m_list->OnCmdMsg(ID_ADD_TO_LIST));
    ASSERT_EQ(m_logos->rowCount(), 1);

    Open(m_box.path("Elsewhere"));
    m_logos->show();
    // "Goto physical path" from the row's context menu.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        for (QAction* action : menu->actions())
            if (action->data().toInt() == CVirtualList::kIdGotoPhysicalPath) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        menu->close();
    });
    // The spy is made before the menu opens, because choosing the action starts the tree walk.
    QSignalSpy ended(m_tree.get(), &CTView::walkEnded);
    // The event is aimed at the centre of row 0 in viewport coordinates, with the global position
    // mapped from them.
    QPoint row = m_logos->visualRect(m_logos->model()->index(0, 0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, row, m_logos->viewport()->mapToGlobal(row));
    QApplication::sendEvent(m_logos->viewport(), &event);
    ASSERT_TRUE(ended.count() > 0 || ended.wait(5000));
    // The tree goes back to the stored file's folder and the file list selects the stored file
    // itself.
    EXPECT_EQ(m_tree->GetSelectedPath(), m_box.path("BmpDir"));
    EXPECT_EQ(SelectedName(), "two.bmp");
    m_logos->hide();
}

TEST_F(RoadTest, GotoPhysicalPathSelectsTheStoredFileNotOneThatBeginsTheSame)
{
    // Both names start with "a.", and a.b.bmp sorts before a.bmp, so a match on the start of the
    // name alone would pick the wrong file.
    m_box.write("BmpDir/a.b.bmp", Bitmap8(640, 480));
    m_box.write("BmpDir/a.bmp", Bitmap8(640, 480));
    m_box.mkdir("Elsewhere");
    Open(m_box.path("BmpDir"), "a.bmp");
    ASSERT_EQ(SelectedName(), "a.bmp");
    ASSERT_TRUE(m_list->OnCmdMsg(ID_ADD_TO_LIST));
    ASSERT_EQ(m_logos->rowCount(), 1);
    Open(m_box.path("Elsewhere"));

    m_logos->selectRow(0);
    QSignalSpy ended(m_tree.get(), &CTView::walkEnded);
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        for (QAction* action : menu->actions())
            if (action->data().toInt() == CVirtualList::kIdGotoPhysicalPath) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        menu->close();
    });
    // The timer is set before the key press, so it fires inside the menu's event loop that
    // Shift+F10 opens.
    m_logos->show();
    // The menu from the keyboard, for the selected row.
    QTest::keyClick(m_logos.get(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(ended.count() > 0 || ended.wait(5000));
    EXPECT_EQ(m_tree->GetSelectedPath(), m_box.path("BmpDir"));
    EXPECT_EQ(SelectedName(), "a.bmp");
    m_logos->hide();
}

TEST_F(RoadTest, AfterTheEditorThePreviewShowsTheEditedFile)
{
    std::string file = m_box.write("BmpDir/edit.bmp", Bitmap8(640, 480));
    std::string edited = m_box.write("narrow.bin", Bitmap8(320, 480));
    // The fake editor copies the 320-pixel-wide bitmap over the file being edited.
    m_box.installFakeTool("editor", "copy " + edited + " " + file);
    // Registry.INI maps .bmp to BmpFile and gives BmpFile an open command that runs the fake
    // editor with %f for the file.
    m_box.write("Registry.INI", "[HKEY_CLASSES_ROOT\\.bmp]\n@=sz:BmpFile\n"
                                "[HKEY_CLASSES_ROOT\\BmpFile\\shell\\open\\command]\n@=" +
                                    m_box.path("utility/editor") + " %f\n");
    Open(m_box.path("BmpDir"));
    ASSERT_TRUE(m_list->SelectItemByName("edit.bmp"));
    // The preview shows the original 640-pixel width before the double-click.
    ASSERT_EQ(m_preview->GetDisplayRect().width(), 640);
    m_list->OnDblClk(m_list->SelectedRow());
    // After the double-click, no box has been shown, and the preview has reloaded the file at its
    // new 320-pixel width.
    EXPECT_TRUE(m_boxes.boxes().empty());
    EXPECT_EQ(m_preview->GetDisplayRect().width(), 320);
}

// The frame with its four panes, as the program makes it.
class FrameRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_frame = std::make_unique<CMainFrame>(&m_doc);
        ASSERT_TRUE(m_frame->Create());
        m_frame->show();
        // Waiting until the frame is exposed lets later steps that use focus and window activation
        // work.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    }
    void TearDown() override
    {
        m_frame->close();
        m_frame.reset();
    }

    Sandbox m_box;
    BoxRecorder m_boxes;
    CLogoDoc m_doc;
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(FrameRoadTest, StatusBarShowsTheSelectedRow)
{
    std::string file = m_box.write("BmpDir/logo.bmp", Bitmap8(640, 480));
    m_box.mkdir("BmpDir/sub");
    CTView* tree = m_frame->GetTreeView();
    CLView* list = m_frame->GetListView();
    ASSERT_TRUE(tree && list);
    QSignalSpy ended(tree, &CTView::walkEnded);
    // The name passed with the folder makes the file list select logo.bmp once the walk ends.
    ASSERT_TRUE(tree->GotoFolder(m_box.path("BmpDir"), "logo.bmp"));
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_TRUE(m_frame->windowTitle().contains("BmpDir"));
    EXPECT_EQ(m_frame->GetItemName(), "logo.bmp");
    // The status bar date matches FileDateText for the file and must not be empty.
    EXPECT_EQ(m_frame->GetItemDate(), QString::fromStdString(FileDateText(file)));
    EXPECT_FALSE(m_frame->GetItemDate().isEmpty());
    EXPECT_EQ(m_frame->GetBmpView()->GetFileName(), file);

    ASSERT_TRUE(list->SelectItemByName("sub"));
    EXPECT_EQ(m_frame->GetItemName(), "sub");
    // For a folder row the status bar keeps the name but shows no date, and the preview is
    // emptied.
    EXPECT_EQ(m_frame->GetItemDate(), "");
    EXPECT_EQ(m_frame->GetBmpView()->GetFileName(), "");
}

TEST_F(FrameRoadTest, PreviewAndStatusBarShowWhatIsSelectedNowOrNothing)
{
    // This fixture has no probe of its own, so the global and the size probe are set up here as in
    // RoadTest::SetUp, and the global is put back at the end.
    const int savedSpace = g_logoSpace;
    g_logoSpace = 71680;
    QString probe = QString::fromStdString(m_box.path("GetSize.pif"));
    QFile::copy(QString::fromStdString(FakeToolPath()), probe);
    QFile(probe).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_box.write("GetSize.pif.behaviour", "write " + m_box.path("RATE.TXT") + " Rate: 40 %\n");
    const std::string kept = m_box.write("BmpDir/kept.bmp", Bitmap8(640, 480));
    const std::string other = m_box.write("BmpDir/other.bmp", Bitmap8(320, 240));
    m_box.mkdir("Elsewhere");
    CTView* tree = m_frame->GetTreeView();
    CLView* list = m_frame->GetListView();
    CVirtualList* logos = m_frame->GetLogoList();
    CBmpView* preview = m_frame->GetBmpView();
    auto open = [&](const std::string& folder, const std::string& name) {
        QSignalSpy ended(tree, &CTView::walkEnded);
        ASSERT_TRUE(tree->GotoFolder(folder, name));
        ASSERT_TRUE(ended.count() > 0 || ended.wait(5000));
    };
    // An empty file name means nothing is shown, and the expected date is then an empty QString as
    // well.
    auto shows = [&](const std::string& file, const QString& name) {
        EXPECT_EQ(preview->GetFileName(), file);
        EXPECT_EQ(m_frame->GetItemName(), name);
        EXPECT_EQ(m_frame->GetItemDate(),
                  file.empty() ? QString() : QString::fromStdString(FileDateText(file)));
    };

    // A refresh, a folder change and a delete each leave nothing selected in the file list.
    open(m_box.path("BmpDir"), "other.bmp");
    // Each pair of steps first shows a selection, then checks that the step that follows clears
    // it.
    shows(other, "other.bmp");
    tree->OnRefresh();
    shows("", "");
    ASSERT_TRUE(list->SelectItemByName("other.bmp"));
    shows(other, "other.bmp");
    open(m_box.path("Elsewhere"), "");
    shows("", "");
    open(m_box.path("BmpDir"), "other.bmp");
    shows(other, "other.bmp");
    // A delete that removes the selected file also clears the preview and the status bar.
    list->OnDeleteFile(); // the question is answered Yes
    shows("", "");

    // A logo list row: the status bar names that entry and its file's date.
    ASSERT_TRUE(list->SelectItemByName("kept.bmp"));
    ASSERT_TRUE(list->OnCmdMsg(ID_ADD_TO_LIST));
    ASSERT_EQ(logos->rowCount(), 1);
    logos->selectRow(0);
    // An entry selected in the logo list puts its file in the preview, with the entry name (no
    // extension) and the file's date in the status bar.
    shows(kept, "kept");
    // The file list refilled under it does not take away what the logo list shows...
    tree->RefreshFileList();
    shows(kept, "kept");
    // ...and the logo list refilled does.
    logos->RefreshList();
    // Refilling the logo list drops its selection, which empties the preview and the status bar.
    shows("", "");

    // Back in a pane, its selected row shows again.
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    tree->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->hasFocus(); }));
    ASSERT_TRUE(list->SelectItemByName("kept.bmp"));
    logos->selectRow(0);
    // With focus in the tree, the selection made last (the logo row) decides what is shown.
    shows(kept, "kept");
    // Moving focus into the file list shows its selected row instead; the change arrives through
    // events, hence the wait.
    list->ActiveView()->setFocus();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_frame->GetItemName() == QStringLiteral("kept.bmp"); }));
    shows(kept, "kept.bmp");
    logos->setFocus();
    // Focus back in the logo list shows its selected entry again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame->GetItemName() == QStringLiteral("kept"); }));
    g_logoSpace = savedSpace;
}

} // namespace
