// The file list: rows, cells, view styles, selection by name, Delete, drag data, the editor.

#include "browserfixture.h"

#include "app/logodoc.h"
#include "bitmap/thumbnail.h"
#include "browser/editor.h"
#include "browser/filelistmodel.h"
#include "browser/lview.h"
#include "browser/tview.h"
#include "platform/unixsignals.h"
#include "res/strings.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <QTimer>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test gets a fresh sandbox, temporary tree, document, tree view and list view; the list is
// filled only by walking the tree to a folder.
class ListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both views are given the same document; the first test checks that the document's
        // m_pListView then points at this list.
        m_tree = std::make_unique<CTView>(&m_doc);
        m_list = std::make_unique<CLView>(&m_doc);
        m_list->resize(600, 400);
    }
    void TearDown() override
    {
        // The list goes before the tree, and both go before the members they were built from.
        m_list.reset();
        m_tree.reset();
    }

    // Shows `folder` in the list through the tree.
    void Open(const std::string& folder)
    {
        // The spy is made before GotoFolder, so a walkEnded sent during the call is counted; then
        // count() > 0 skips the wait of up to 5 seconds.
        QSignalSpy ended(m_tree.get(), &CTView::walkEnded);
        ASSERT_TRUE(m_tree->GotoFolder(folder));
        ASSERT_TRUE(ended.count() > 0 || ended.wait(5000));
        ASSERT_EQ(m_tree->GetSelectedPath(), folder);
    }

    // Returns the display texts of one column in model row order.
    QStringList Column(int column) const
    {
        QStringList cells;
        CFileListModel* model = m_list->Model();
        for (int row = 0; row < model->rowCount(); ++row)
            cells << model->data(model->index(row, column), Qt::DisplayRole).toString();
        return cells;
    }

    // Returns -1 when no row has that name.
    int RowNamed(const QString& name) const
    {
        for (int row = 0; row < m_list->Model()->rowCount(); ++row)
            if (m_list->Model()->RowName(row) == name)
                return row;
        return -1;
    }

    QString SelectedName() const
    {
        int row = m_list->SelectedRow();
        // Gives an empty string when no row is selected.
        return row < 0 ? QString() : m_list->Model()->RowName(row);
    }

    Sandbox m_sandbox;
    TempTree m_files;
    CLogoDoc m_doc;
    std::unique_ptr<CTView> m_tree;
    std::unique_ptr<CLView> m_list;
};

TEST_F(ListTest, ListsSubfoldersAndBitmapsOnly)
{
    // A text file and a dot file are left out. The folder named like a bitmap is listed first.
    // "a.bmp" comes before "LOGO.BMP", so files are not in plain byte order. The fourth column is
    // empty for every row.
    m_files.write("pics/LOGO.BMP", BmpBytes(640, 480, 4, 153718));
    m_files.write("pics/a.bmp", BmpBytes(640, 480, 8, 308278));
    m_files.write("pics/readme.txt", "text");
    m_files.write("pics/.hidden.bmp", BmpBytes(640, 480, 8, 308278));
    m_files.mkdir("pics/sub.bmp"); // a folder, whatever its name
    Open(m_files.path("pics"));
    EXPECT_EQ(m_doc.m_pListView, m_list.get());
    EXPECT_EQ(Column(0), (QStringList{"sub.bmp", "a.bmp", "LOGO.BMP"}));
    EXPECT_EQ(Column(1), (QStringList{"", "308,278", "153,718"}));
    EXPECT_EQ(Column(2), (QStringList{"", "640 x 480 x 256", "640 x 480 x 16"}));
    EXPECT_EQ(Column(3), (QStringList{"", "", ""}));
    EXPECT_TRUE(m_list->Model()->IsFolderRow(0));
    EXPECT_EQ(m_list->Model()->RowPath(2), m_files.path("pics/LOGO.BMP"));
}

TEST_F(ListTest, OddEntriesAreListedWithoutHarm)
{
    // A name that is not UTF-8, a pipe and a dangling link, all with a bitmap's name.
    const std::string badName = "bad\xff\xfe.bmp";
    std::string bad = m_files.write("odd/" + badName, BmpBytes(640, 480, 8, 308278));
    // A FIFO with no writer would block a plain open for reading, so painting and selecting its
    // row show that no cell reads its content.
    ASSERT_EQ(::mkfifo(m_files.path("odd/pipe.bmp").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(m_files.path("odd/gone").c_str(), m_files.path("odd/dangling.bmp").c_str()),
              0);
    Open(m_files.path("odd"));
    ASSERT_EQ(m_list->Model()->rowCount(), 3);
    QStringList sizes = Column(1);
    QStringList properties = Column(2);
    int badRow = -1;
    for (int row = 0; row < 3; ++row)
        if (m_list->Model()->RowPath(row) == bad)
            badRow = row;
    ASSERT_GE(badRow, 0);
    EXPECT_EQ(sizes[badRow], "308,278");
    EXPECT_EQ(properties[badRow], "640 x 480 x 256");
    // Painting every cell and selecting every row reads nothing that could block.
    m_list->show();
    m_list->ActiveView()->viewport()->repaint();
    for (int row = 0; row < 3; ++row)
        m_list->OnItemChanged(row);
    m_list->hide();
}

TEST_F(ListTest, ColumnsComeFromTheStringTable)
{
    CFileListModel* model = m_list->Model();
    ASSERT_EQ(model->columnCount(), 4);
    // The four titles come from string resources 140 to 143, and the size column is right-aligned.
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                  res::LoadStringRes(140 + column));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    auto* details = qobject_cast<QTableView*>(m_list->ActiveView());
    ASSERT_TRUE(details);
    // At least 100 pixels, and wide enough for the title and a typical value in this font,
    // also after the list has been filled.
    m_files.write("widths/logo.bmp", BmpBytes(640, 480, 8, 308278));
    // The first pass checks the widths before the folder is opened and the second after it has
    // been filled. Each column must be at least 100 pixels, at least the header's size hint, and
    // wider than a sample value in this font.
    for (int pass = 0; pass < 2; ++pass) {
        const QString values[] = {"bootlogo_640.bmp", "1,440,054", "640 x 480 x 256", ""};
        for (int column = 0; column < 4; ++column) {
            const int width = details->columnWidth(column);
            EXPECT_GE(width, 100);
            EXPECT_GE(width, details->horizontalHeader()->sectionSizeHint(column));
            EXPECT_GT(width, details->fontMetrics().horizontalAdvance(values[column]));
        }
        Open(m_files.path("widths"));
    }
}

TEST_F(ListTest, FourStylesShareOneModelAndOneSelection)
{
    m_files.write("styles/one.bmp");
    m_files.write("styles/two.bmp");
    Open(m_files.path("styles"));
    // The selection is made once, before any style change, and each switch below must keep it.
    ASSERT_TRUE(m_list->SelectItemByName("two.bmp"));
    struct Style {
        int style;
        bool details;
        QListView::ViewMode mode;
        int iconSize;
    };
    // Only the large icon style uses IconMode with 80-pixel icons; small icons and list use
    // ListMode at 16 pixels, and the report style is a QTableView on the same model.
    for (Style s : {Style{LVS_ICON, false, QListView::IconMode, 80},
                    Style{LVS_SMALLICON, false, QListView::ListMode, 16},
                    Style{LVS_LIST, false, QListView::ListMode, 16},
                    Style{LVS_REPORT, true, QListView::ListMode, 16}}) {
        m_list->SetViewStyle(s.style);
        EXPECT_EQ(m_list->GetViewStyle(), s.style);
        QAbstractItemView* view = m_list->ActiveView();
        EXPECT_EQ(view->model(), m_list->Model());
        EXPECT_EQ(qobject_cast<QTableView*>(view) != nullptr, s.details);
        if (auto* icons = qobject_cast<QListView*>(view)) {
            EXPECT_EQ(icons->viewMode(), s.mode);
        }
        EXPECT_EQ(view->iconSize().width(), s.iconSize);
        EXPECT_EQ(SelectedName(), "two.bmp");
    }
}

TEST_F(ListTest, SelectItemByNameIsExactAndCaseSensitive)
{
    m_files.write("names/Logo.bmp");
    m_files.write("names/logo.bmp.bak.bmp");
    m_files.write("names/other.bmp");
    Open(m_files.path("names"));
    // A different case does not match; with nothing selected before, nothing is selected after.
    EXPECT_FALSE(m_list->SelectItemByName("LOGO.BMP"));
    EXPECT_EQ(m_list->SelectedRow(), -1);
    EXPECT_TRUE(m_list->SelectItemByName("Logo.bmp"));
    EXPECT_EQ(SelectedName(), "Logo.bmp");
    // A failed lookup leaves the earlier selection in place.
    EXPECT_FALSE(m_list->SelectItemByName("missing.bmp"));
    EXPECT_EQ(SelectedName(), "Logo.bmp");
}

TEST_F(ListTest, SelectItemByNameAlsoFindsAFileByItsNameBeforeTheDot)
{
    // The logo list names a candidate by its file name up to the first dot.
    m_files.write("stems/LOGO.BMP");
    m_files.write("stems/logo.bmp");
    Open(m_files.path("stems"));
    // "LOGO" matches the part of LOGO.BMP before the dot. That part is compared with case, so
    // "Logo" matches neither LOGO.BMP nor logo.bmp.
    EXPECT_TRUE(m_list->SelectItemByName("LOGO"));
    EXPECT_EQ(SelectedName(), "LOGO.BMP");
    EXPECT_FALSE(m_list->SelectItemByName("Logo"));
}

TEST_F(ListTest, AFileOfExactlyTheNameComesBeforeOneThatOnlyBeginsTheSame)
{
    m_files.write("dots/a.b.bmp");
    m_files.write("dots/a.bmp");
    Open(m_files.path("dots"));
    // "a.b.bmp" sorts first because '.' comes before 'm', yet the exact name must still win over
    // this earlier row.
    EXPECT_EQ(Column(0), (QStringList{"a.b.bmp", "a.bmp"}));
    EXPECT_TRUE(m_list->SelectItemByName("a.bmp"));
    EXPECT_EQ(SelectedName(), "a.bmp");
    // Only with no file of that name does the name before the dot decide.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(m_files.path("dots/a.bmp"))));
    // The list is rebuilt from disk here, so the removed file's row is gone before the next
    // lookup.
    m_tree->RefreshFileList();
    EXPECT_TRUE(m_list->SelectItemByName("a.bmp"));
    // With no exact name left, "a.bmp" lands on a.b.bmp, which shares the part before the first
    // dot.
    EXPECT_EQ(SelectedName(), "a.b.bmp");
}

TEST_F(ListTest, TabIntoTheListChoosesNoRowAndTheFirstArrowDoes)
{
    m_files.write("focus/a.bmp", BmpBytes(640, 480, 8, 308278));
    m_files.write("focus/b.bmp", BmpBytes(640, 480, 8, 308278));
    Open(m_files.path("focus"));
    m_list->show();
    m_list->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_list.get()));
    for (int style : {LVS_REPORT, LVS_ICON}) {
        SCOPED_TRACE(style);
        m_list->SetViewStyle(style);
        QAbstractItemView* view = m_list->ActiveView();
        // Refreshing gives a list with no chosen row, so each style starts from the same state.
        m_tree->RefreshFileList(); // a fresh list with no row chosen
        view->clearFocus();
        view->setFocus(Qt::TabFocusReason);
        // Focus is applied through the window system, so the test waits for it instead of reading
        // hasFocus at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
        EXPECT_EQ(m_list->SelectedRow(), -1);
        EXPECT_FALSE(view->currentIndex().isValid());
        // The first arrow key chooses the first row: Down in the report style, Right in large
        // icons.
        QTest::keyClick(view, style == LVS_REPORT ? Qt::Key_Down : Qt::Key_Right);
        EXPECT_EQ(SelectedName(), "a.bmp");
        // Tab leaves the details view instead of walking its cells.
        EXPECT_FALSE(view->tabKeyNavigation());
    }
    m_list->hide();
}

TEST_F(ListTest, TheMenuKeyAndShiftF10OpenTheSelectedRowsMenu)
{
    m_files.write("keys/a.bmp");
    Open(m_files.path("keys"));
    m_list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_list.get()));
    ASSERT_TRUE(m_list->SelectItemByName("a.bmp"));
    QAbstractItemView* view = m_list->ActiveView();
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Menu, Qt::NoModifier}, {Qt::Key_F10, Qt::ShiftModifier}};
    for (const Key& key : keys) {
        QStringList seen;
        // The zero-time timer runs inside the popup's own event loop. It records the menu's action
        // texts and closes the menu so keyClick can return.
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions())
                    seen << action->text();
                menu->close();
            }
        });
        // The Menu key and Shift+F10 must each open the same two-entry menu for the selected row.
        QTest::keyClick(view, key.key, key.modifiers);
        EXPECT_EQ(seen, (QStringList{"&Add to list", "&Delete file"})) << key.key;
    }
    // F10 alone and Shift with another key are not the menu's keys.
    QKeyEvent f10(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
    QKeyEvent shiftF9(QEvent::KeyPress, Qt::Key_F9, Qt::ShiftModifier);
    // IsContextMenuKey is checked directly on events that no view receives.
    EXPECT_FALSE(IsContextMenuKey(f10));
    EXPECT_FALSE(IsContextMenuKey(shiftF9));
    m_list->hide();
}

TEST_F(ListTest, AddToListIsOfferedForASelectedBitmapOnly)
{
    m_files.write("offer/a.bmp");
    m_files.mkdir("offer/sub");
    Open(m_files.path("offer"));
    // OnUpdateCmdUI must handle the command; m_bEnabled then says whether Add to list is offered.
    auto offered = [&] {
        CCmdUI ui(ID_ADD_TO_LIST);
        EXPECT_TRUE(m_list->OnUpdateCmdUI(ui));
        return ui.m_bEnabled;
    };
    // Nothing is offered with no selection or with a folder selected; a selected bitmap gets it.
    EXPECT_FALSE(offered());
    ASSERT_TRUE(m_list->SelectItemByName("sub"));
    EXPECT_FALSE(offered());
    ASSERT_TRUE(m_list->SelectItemByName("a.bmp"));
    EXPECT_TRUE(offered());
}

TEST_F(ListTest, DeleteMovesTheFileToTheTrashAfterAsking)
{
    std::string file = m_files.write("del/gone.bmp", BmpBytes(640, 480, 8, 308278));
    m_files.write("del/kept.bmp");
    Open(m_files.path("del"));
    BoxRecorder boxes;
    // The queued IDNO answers the first confirmation, so the file must still exist afterwards.
    boxes.queueAnswer(platform::IDNO);
    ASSERT_TRUE(m_list->SelectItemByName("gone.bmp"));
    QTest::keyClick(m_list->ActiveView(), Qt::Key_Delete);
    ASSERT_EQ(boxes.texts(),
              (QStringList{"Do you really want to move 'gone.bmp' to the Trash?"}));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(file)));

    boxes.clear();
    ASSERT_TRUE(m_list->SelectItemByName("gone.bmp"));
    // The command route deletes too. No answer is queued this time, and the checks below show the
    // file is moved after one box.
    EXPECT_TRUE(m_list->OnCmdMsg(ID_DELETE_FILE));
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
    // The file goes to the desktop trash: the data under files/ and a .trashinfo record under
    // info/ whose Path= line holds the original path.
    QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                    QStringLiteral("/Trash");
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("/files/gone.bmp")));
    QFile info(trash + QStringLiteral("/info/gone.bmp.trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_TRUE(info.readAll().contains(QByteArray("Path=") + QByteArray::fromStdString(file)));
    // The list was filled again without the file.
    EXPECT_EQ(Column(0), (QStringList{"kept.bmp"}));
}

TEST_F(ListTest, DeleteOnAFolderRowTrashesTheWholeFolder)
{
    m_files.write("parent/victim/inner.bmp");
    m_files.write("parent/keep.bmp");
    Open(m_files.path("parent"));
    // Expanding loads the tree's child node, so the test can show that deleting from the list does
    // not remove it.
    m_tree->currentItem()->setExpanded(true);
    ASSERT_EQ(m_tree->currentItem()->childCount(), 1);
    BoxRecorder boxes;
    ASSERT_TRUE(m_list->SelectItemByName("victim"));
    QTest::keyClick(m_list->ActiveView(), Qt::Key_Delete);
    EXPECT_EQ(boxes.texts(),
              (QStringList{"Do you really want to move 'victim' to the Trash?"}));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(m_files.path("parent/victim"))));
    QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                    QStringLiteral("/Trash");
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("/files/victim/inner.bmp")));
    EXPECT_EQ(Column(0), (QStringList{"keep.bmp"}));
    // The tree keeps its node until it is refreshed.
    EXPECT_EQ(m_tree->currentItem()->childCount(), 1);
    // Only a refresh of the tree drops the node of the trashed folder.
    m_tree->OnRefresh();
    EXPECT_EQ(m_tree->currentItem()->childCount(), 0);
}

TEST_F(ListTest, DragDataCarriesTheFilePathOnly)
{
    std::string path = m_files.write("drag/a.bmp");
    // A file gives MIME data whose block under g_cfLogo has the fixed size kLogoDragBlockSize and
    // reads back as the same path.
    std::unique_ptr<QMimeData> data = MakeRowDragData(false, path);
    ASSERT_TRUE(data);
    QByteArray block = data->data(g_cfLogo);
    ASSERT_EQ(block.size(), kLogoDragBlockSize);
    EXPECT_EQ(ReadLogoDragBlock(block), path);
    // A folder gives no drag data, and so does a path longer than 300 characters.
    EXPECT_EQ(MakeRowDragData(true, m_files.path("drag")), nullptr);
    EXPECT_EQ(MakeRowDragData(false, "/" + std::string(300, 'p') + ".bmp"), nullptr);

    // Folder rows cannot be dragged at all.
    m_files.mkdir("drag/folder");
    Open(m_files.path("drag"));
    CFileListModel* model = m_list->Model();
    // Row 0 is the folder, since folders sort first, and it is not drag-enabled; row 1 is the
    // file.
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsDragEnabled);
    EXPECT_TRUE(model->flags(model->index(1, 0)) & Qt::ItemIsDragEnabled);
}

TEST_F(ListTest, ContextMenuOnARowOnly)
{
    m_files.write("menu/a.bmp");
    Open(m_files.path("menu"));
    m_list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_list.get()));
    QAbstractItemView* view = m_list->ActiveView();
    QStringList seen;
    auto grabMenu = [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                seen << action->text();
            menu->close();
        }
    };

    // The grabber is queued before the event is sent, so it runs inside the menu's loop and closes
    // the menu.
    QTimer::singleShot(0, grabMenu);
    QPoint rowPos = view->visualRect(m_list->Model()->index(0, 0)).center();
    QContextMenuEvent onRow(QContextMenuEvent::Mouse, rowPos, view->viewport()->mapToGlobal(rowPos));
    QApplication::sendEvent(view->viewport(), &onRow);
    EXPECT_EQ(seen, (QStringList{"&Add to list", "&Delete file"}));

    seen.clear();
    // A point near the bottom of the viewport is below the single row; no grabber is queued, and
    // seen must stay empty.
    QPoint below(10, view->viewport()->height() - 5);
    QContextMenuEvent empty(QContextMenuEvent::Mouse, below, view->viewport()->mapToGlobal(below));
    QApplication::sendEvent(view->viewport(), &empty);
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.isEmpty());

    // From the keyboard, the menu is for the selected row, and there is none without one.
    QContextMenuEvent fromKeys(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(view, &fromKeys);
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.isEmpty());
    ASSERT_TRUE(m_list->SelectItemByName("a.bmp"));
    QTimer::singleShot(0, grabMenu);
    QApplication::sendEvent(view, &fromKeys);
    EXPECT_EQ(seen, (QStringList{"&Add to list", "&Delete file"}));
    m_list->hide();
}

TEST_F(ListTest, DoubleClickOnAFolderRowOpensItInTheTree)
{
    m_files.mkdir("outer/inner");
    m_files.write("outer/inner/deep.bmp");
    Open(m_files.path("outer"));
    // Double-clicking a folder row moves the tree into that folder, and the list then shows the
    // folder's contents.
    m_list->OnDblClk(RowNamed("inner"));
    EXPECT_EQ(m_tree->GetSelectedPath(), m_files.path("outer/inner"));
    EXPECT_EQ(Column(0), (QStringList{"deep.bmp"}));
}

class EditorTest : public ListTest {
protected:
    // Registers the stand-in tool as the bitmap editor with the given command.
    void RegisterEditor(const std::string& command)
    {
        // Registers the command as the open verb of the class named by .bmp in the sandbox
        // registry file.
        m_sandbox.write("Registry.INI", "[HKEY_CLASSES_ROOT\\.bmp]\n@=sz:BmpFile\n"
                                        "[HKEY_CLASSES_ROOT\\BmpFile\\shell\\open\\command]\n@=" +
                                            command + "\n");
    }
    // Lines written by the sandbox's fake tools, each holding the tool's name, its working folder
    // and its argument, separated by tabs.
    std::string ToolsLog() const { return m_sandbox.read("utility/tools.log"); }
};

TEST_F(EditorTest, StartsTheRegisteredEditorWithTheBitmapAndWaits)
{
    std::string original = m_files.write("edit/logo.bmp", BmpBytes(640, 480, 4, 153718));
    std::string edited = m_files.write("edited.bin", BmpBytes(640, 480, 8, 308278));
    // The fake editor waits, then copies the 8-bit file over the 4-bit original, so a changed
    // properties text proves the list was read again.
    m_sandbox.installFakeTool("paint editor", "sleep 150\ncopy " + edited + " " + original);
    RegisterEditor("\"" + m_sandbox.path("utility/paint editor") + "\" --new %f");
    Open(m_files.path("edit"));
    BoxRecorder boxes;

    m_list->show();
    bool hiddenWhileRunning = false;
    QTimer probe;
    // The timer fires while OnDblClk waits for the editor, which shows that events keep running
    // and that the window is hidden meanwhile.
    QObject::connect(&probe, &QTimer::timeout, [&] { hiddenWhileRunning |= !m_list->isVisible(); });
    probe.start(10);
    m_list->OnDblClk(RowNamed("logo.bmp"));
    probe.stop();

    EXPECT_TRUE(boxes.boxes().empty());
    // The editor is run once, in the current folder, with the original path as its only argument
    // after field codes are removed.
    EXPECT_EQ(ToolsLog(), "paint editor\t" + QDir::currentPath().toStdString() + "\t" + original +
                              "\n");
    EXPECT_TRUE(hiddenWhileRunning);
    EXPECT_TRUE(m_list->isVisible());
    // After the editor ends, the window is shown again and the row shows the 256-colour properties
    // of the copied file.
    EXPECT_EQ(Column(2), (QStringList{"640 x 480 x 256"}));
    m_list->hide();
}

TEST_F(EditorTest, EditorThatCannotBeStartedIsReported)
{
    std::string file = m_files.write("edit/logo.bmp", BmpBytes(640, 480, 8, 308278));
    const std::string missing = m_sandbox.path("utility/no such editor");
    RegisterEditor("\"" + missing + "\" %f");
    BoxRecorder boxes;
    // The registered program does not exist, so exactly one warning line must name it, give the
    // reason, and point to the image/bmp default.
    m_list->EditBitmap(file);
    // The message names the program that was tried, why it failed and what can be set.
    ASSERT_EQ(boxes.lines().size(), 1);
    const QString line = boxes.lines().front();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Warning: Unable to launch ") +
                                QString::fromStdString(missing) + ": it does not exist."))
        << line.toStdString();
    EXPECT_TRUE(line.contains("default application for BMP pictures (image/bmp)"));
    EXPECT_FALSE(line.contains("MSPAINT"));
}

TEST(EditorLaunchFailure, SaysWhyTheProgramDidNotStart)
{
    Sandbox box;
    const std::string notExecutable = box.write("paint", "#!/bin/sh\n");
    struct Case {
        std::string program;
        const char* starts;
    } cases[] = {
        {box.path("missing"), "Unable to launch %1: it does not exist."},
        {notExecutable, "Unable to launch %1: it is not an executable program."},
        {"", "Unable to launch a bitmap editor: no usable one is set as the default "
             "application for BMP pictures, and none of kolourpaint, pinta, gimp, krita, "
             "mtpaint or drawing was found on PATH."},
    };
    // %1 in each expected start is replaced with the program path. The empty program gets the text
    // that names the common editors. Every message must mention xdg-mime default.
    for (const Case& c : cases) {
        const QString text = EditorLaunchFailure(c.program);
        const QString expected =
            QString::fromLatin1(c.starts).contains(QLatin1String("%1"))
                ? QString::fromLatin1(c.starts).arg(QString::fromStdString(c.program))
                : QString::fromLatin1(c.starts);
        EXPECT_TRUE(text.startsWith(expected)) << text.toStdString();
        EXPECT_TRUE(text.contains("xdg-mime default")) << text.toStdString();
    }
}

TEST_F(EditorTest, AskedToEndWhileTheEditorRunsTheProgramStopsWaitingAndLeavesItRunning)
{
    std::string file = m_files.write("edit/logo.bmp", BmpBytes(640, 480, 8, 308278));
    const std::string done = m_sandbox.path("editor-done");
    m_sandbox.installFakeTool("slow editor", "sleep 400\nwrite " + done + " closed");
    RegisterEditor("\"" + m_sandbox.path("utility/slow editor") + "\" %f");
    BoxRecorder boxes;
    m_list->show();
    // The end is asked for once the editor runs, that is once the window has gone.
    QTimer probe;
    // A hidden window means the editor is running, and only then is the end requested.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!m_list->isVisible())
            platform::SetTerminationRequested(true);
    });
    probe.start(5);
    m_list->EditBitmap(file);
    probe.stop();
    const bool asked = platform::TerminationRequested();
    // The flag is read and cleared here, so later tests start with no end requested.
    platform::SetTerminationRequested(false);
    ASSERT_TRUE(asked);
    EXPECT_TRUE(boxes.boxes().empty());
    // The window is not shown again, and the editor was not ended: it finishes by itself.
    EXPECT_FALSE(m_list->isVisible());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(done)));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(done)); }, 10000));
}

} // namespace

// A file saved into the listed folder shows without a refresh by hand; the chosen row, the
// current row and the scroll position stay; a chosen file that goes takes the choice along.
TEST_F(ListTest, TheListFollowsItsFolderOnDisk)
{
    // Sixty files make the list long enough to scroll, so the position can be checked after the
    // folder changes.
    for (int i = 0; i < 60; ++i)
        m_files.write("pics/f" + std::to_string(100 + i) + ".bmp", BmpBytes(640, 480, 8, 2000));
    Open(m_files.path("pics"));
    m_list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_list.get()));
    ASSERT_TRUE(m_list->SelectItemByName(QStringLiteral("f130.bmp")));
    QAbstractItemView* view = m_list->ActiveView();
    QScrollBar* scroll = view->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 10);
    // A position in the middle plus 3 is unlikely to be one the view would reach by resetting.
    scroll->setValue(scroll->maximum() / 2 + 3);
    const int down = scroll->value();

    // a_new.bmp sorts ahead of every existing row. The chosen row, the current index and the
    // scroll value must not move even so.
    m_files.write("pics/a_new.bmp", BmpBytes(640, 480, 8, 2000));
    // No refresh is called, so the test waits for the list to notice the new file by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowNamed(QStringLiteral("a_new.bmp")) >= 0; }));
    EXPECT_EQ(SelectedName(), QStringLiteral("f130.bmp"));
    EXPECT_EQ(m_list->Model()->RowName(view->currentIndex().row()), QStringLiteral("f130.bmp"));
    EXPECT_EQ(scroll->value(), down);

    // Removing the chosen file from disk must also clear the selection once its row has gone.
    ASSERT_EQ(std::remove(m_files.path("pics/f130.bmp").c_str()), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowNamed(QStringLiteral("f130.bmp")) < 0; }));
    EXPECT_EQ(m_list->SelectedRow(), -1);
    m_list->hide();
}

// Large icons are the pictures, drawn by the program and kept in the shared cache; a file
// that cannot be drawn keeps the page icon, and the other styles keep their small icons.
TEST_F(ListTest, LargeIconsShowThePictures)
{
    QTemporaryDir cache;
    // The cache location is pointed at a temporary folder for this test and restored at the end,
    // or unset if it was unset before.
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    const std::string good = m_files.write("pics/good.bmp", BmpBytes(640, 480, 8, 308278));
    m_files.write("pics/junk.bmp", "no picture in here");
    Open(m_files.path("pics"));
    CFileListModel* model = m_list->Model();
    auto icon = [&](const char* name) {
        return model->data(model->index(RowNamed(QString::fromLatin1(name)), 0), Qt::DecorationRole)
            .value<QIcon>();
    };
    const QIcon pageIcon = icon("junk.bmp");
    ASSERT_FALSE(pageIcon.isNull());
    // Before the large icon style is used, the good bitmap has no 128x96 picture, which is 640x480
    // scaled down to fit 128 wide.
    EXPECT_FALSE(icon("good.bmp").availableSizes().contains(QSize(128, 96)));

    m_list->SetViewStyle(LVS_ICON);
    m_list->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return icon("good.bmp").availableSizes().contains(QSize(128, 96)); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->ThumbnailsPending(); }));
    // junk.bmp cannot be drawn, so it keeps the same icon sizes as the page icon.
    EXPECT_EQ(icon("junk.bmp").availableSizes(), pageIcon.availableSizes());
    // The picture is also written to the cache under the path derived from the file's URI.
    EXPECT_TRUE(QFile::exists(ThumbnailPath(ThumbnailUri(QString::fromStdString(good)), cache.path())));
    EXPECT_GE(m_list->ActiveView()->iconSize().width(), 64);

    m_list->SetViewStyle(LVS_REPORT);
    // The report style goes back to the small icon without the picture.
    EXPECT_FALSE(icon("good.bmp").availableSizes().contains(QSize(128, 96)));
    m_list->hide();
    if (savedCache.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", savedCache);
}

// Large icons flow left to right in rows of one height and scroll down, however long the
// names; only the items in sight get thumbnails, so a large folder shows its first screen
// first, and a scroll brings the rest.
TEST_F(ListTest, LargeIconsFlowInRowsAndOnlyTheItemsInSightAreDrawn)
{
    QTemporaryDir cache;
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    // 54 header bytes, 1024 for the 256-entry palette at 4 bytes each, and 64 x 48 pixel bytes,
    // each row already a multiple of 4, give 4,202 bytes in all.
    const std::string picture = BmpBytes(64, 48, 8, 54 + 1024 + 64 * 48);
    std::vector<std::string> paths;
    for (int i = 0; i < 120; ++i) {
        // Every fifth name is far too long for two lines under its picture.
        const std::string name = i % 5 == 0 ? "a_picture_with_a_very_long_name_that_runs_on_" +
                                                  std::to_string(100 + i) + "_and_on.bmp"
                                            : "p" + std::to_string(100 + i) + ".bmp";
        paths.push_back(m_files.write("many/" + name, picture));
    }
    // Every name is lowercase, so this byte order matches the list's order; front and back are the
    // first and last rows.
    std::sort(paths.begin(), paths.end());
    Open(m_files.path("many"));
    m_list->SetViewStyle(LVS_ICON);
    m_list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_list.get()));
    auto* icons = qobject_cast<QListView*>(m_list->ActiveView());
    ASSERT_NE(icons, nullptr);
    CFileListModel* model = m_list->Model();
    // Pending layout work runs first, so visualRect gives final positions.
    QApplication::processEvents();

    // Rows left to right, each item the same size, the rows evenly spaced.
    const QRect first = icons->visualRect(model->index(0, 0));
    const QRect second = icons->visualRect(model->index(1, 0));
    EXPECT_EQ(second.top(), first.top());
    EXPECT_GT(second.left(), first.left());
    QSet<int> tops;
    // Every item, long name or not, must have the first item's size, and the distinct row tops
    // must be evenly spaced.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QRect r = icons->visualRect(model->index(row, 0));
        EXPECT_EQ(r.size(), first.size()) << "row " << row;
        tops.insert(r.top());
    }
    QList<int> sortedTops = tops.values();
    std::sort(sortedTops.begin(), sortedTops.end());
    ASSERT_GE(sortedTops.size(), 3);
    for (int i = 2; i < sortedTops.size(); ++i)
        EXPECT_EQ(sortedTops[i] - sortedTops[i - 1], sortedTops[1] - sortedTops[0]);
    // It scrolls down, never sideways.
    EXPECT_GT(icons->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(icons->horizontalScrollBar()->isVisible());

    // The first screen's thumbnails come; the last row, never in sight, is not drawn.
    auto cached = [&](const std::string& path) {
        return QFile::exists(ThumbnailPath(ThumbnailUri(QString::fromStdString(path)), cache.path()));
    };
    // The first row in sight gets its picture, and nothing is left pending. The last row, never
    // shown, has no cached picture yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cached(paths.front()) && !model->ThumbnailsPending(); }));
    EXPECT_FALSE(cached(paths.back()));
    // Scrolled to the end, it is.
    icons->scrollToBottom();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cached(paths.back()); }));

    m_list->hide();
    if (savedCache.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", savedCache);
}
