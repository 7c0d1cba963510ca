/*
 * A Google Test suite that drives the logo list widget, CVirtualList, through real Qt key,
 * context-menu and drag events against a sandboxed program directory. The LogoListTest fixture
 * writes bitmaps and link records into the Sandbox and builds the list over a CLogoDoc.
 * BoxRecorder captures every message box and supplies queued answers to questions. Tests then read
 * table cells, tool tips, menu texts and the files left on disk. The globals g_logoSpace and
 * g_logoFormat are shared across tests, so tests that change them restore them, and TearDown
 * checks that no top-level window outlives a test.
 */
#include "libraryfixture.h"
#include "app/boardinfo.h"
#include "app/logodoc.h"
#include "bitmap/bmpview.h"
#include "library/formatthousands.h"
#include "library/logocheck.h"
#include "epalogo.h"
#include "toolfixture.h"
#include "library/virtuallist.h"
#include "res/strings.h"
#include "support/boxrecorder.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMainWindow>
#include <QStatusBar>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// This is the expected recorder line for the removal question: the caption prefix followed by the
// resource text. Any change to either makes the delete tests fail.
const QString kRemoveQuestion =
    QStringLiteral("Bootcrest: ") + res::LoadStringRes(res::IDS_REMOVE_ITEM);

// A program directory with a document and the logo list over it.
class LogoListTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The list has no parent widget, so while it exists it counts as a top-level widget. It
        // must be destroyed before the check below.
        m_list.reset();
        // This restores the value captured when the fixture was built, whatever the test body set.
        g_logoSpace = m_savedSpace;
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    }

    CVirtualList* MakeList()
    {
        // Building a new list replaces any earlier one. The tests see rows, purged duplicates and
        // m_doc.m_pLogoList set right after this call.
        m_list = std::make_unique<CVirtualList>(&m_doc);
        // The fixed 200-pixel height leaves empty viewport space below a few rows. The
        // context-menu test needs such a point that hits no row.
        m_list->resize(420, 200);
        m_list->show();
        return m_list.get();
    }

    // Writes a 640-pixel-wide bitmap at `relative` in the sandbox and a link record for it that
    // holds the given compressed size and time. Tests give each entry a distinct, rising time.
    std::string AddEntry(const std::string& relative, std::int32_t size, std::time_t t,
                         int bitCount = 8, int height = 480)
    {
        std::string bmp = WriteBmp(m_box, relative, bitCount, 640, height);
        // EXPECT rather than ASSERT, so the bitmap path is still returned to the caller when the
        // record fails.
        EXPECT_TRUE(CreateLinkRecord(bmp, m_box.dir(), size, t));
        return bmp;
    }

    // Dereferences item(), so the cell must exist; tests assert rowCount before reading cells.
    QString Cell(int row, int column) const { return m_list->item(row, column)->text(); }

    void SelectRow(int row)
    {
        // Focus is given first, as a user's click would, before the row is selected.
        m_list->setFocus();
        m_list->selectRow(row);
    }

    // Opens the context menu as a right-click at `local` (viewport coordinates) would, and
    // picks the action with command `pick` (0: close the menu). Returns the menu's action
    // texts, a disabled one marked " [off]", or nothing when no menu opened.
    std::optional<QStringList> RightClick(QPoint local, int pick = 0,
                                          QContextMenuEvent::Reason reason = QContextMenuEvent::Mouse)
    {
        std::optional<QStringList> texts;
        // The timer is armed before the event is sent. If the list opens its menu with a blocking
        // exec, this zero-delay callback runs inside the menu's own event loop. If no menu opens,
        // processEvents below runs it instead, finds no popup, and leaves `texts` empty.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // An open menu always yields a list, even with no actions, so "no menu" stays distinct
            // from "empty menu".
            texts = QStringList();
            QAction* chosen = nullptr;
            for (QAction* a : menu->actions()) {
                *texts << (a->isSeparator() ? QStringLiteral("-")
                                            : a->text() + (a->isEnabled() ? "" : " [off]"));
                // Actions are matched by their data, which holds the command id. A pick of 0 never
                // matches because of the first operand.
                if (pick && a->data().toInt() == pick)
                    chosen = a;
            }
            if (chosen) {
                // Return on the active action triggers it and closes the menu, like a keyboard
                // choice.
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                // Closing ends the menu's event loop, so the sendEvent call below can return.
                menu->close();
            }
        });
        // Item views receive context-menu events on their viewport, so the global position is
        // mapped from there.
        QContextMenuEvent event(reason, local, m_list->viewport()->mapToGlobal(local));
        QApplication::sendEvent(m_list->viewport(), &event);
        // Runs work left posted by the chosen action, and the timer when no menu opened.
        QApplication::processEvents();
        return texts;
    }

    // Centre of the row's first cell, in the viewport coordinates RightClick expects.
    QPoint RowPoint(int row) const { return m_list->visualRect(m_list->model()->index(row, 0)).center(); }

    void Drop(const std::string& path, Qt::KeyboardModifiers keys)
    {
        // The payload carries only the private logo format, with no text or URL, so nothing else
        // could make the list accept it.
        QMimeData data;
        data.setData(g_cfLogo, MakeLogoDragBlock(path).value());
        QPoint at = m_list->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(m_list->viewport(), &enter);
        // Every stage of enter, move and drop must be accepted, and the drop must end as a copy
        // whatever modifiers are held.
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(m_list->viewport(), &move);
        EXPECT_TRUE(move.isAccepted());
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(m_list->viewport(), &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    }

    bool UpdateEnabled() const
    {
        // Asks through the command-UI path; the list must report kIdUpdate as handled, and the
        // enabled flag it sets is returned.
        CCmdUI ui(CVirtualList::kIdUpdate);
        EXPECT_TRUE(m_list->OnUpdateCmdUI(ui));
        return ui.m_bEnabled;
    }

    // Declared first, so it is destroyed last, after the document and list that work on its files.
    Sandbox m_box;
    // queueAnswer supplies the reply for a later question box; lines() and texts() return what was
    // shown.
    BoxRecorder m_boxes;
    CLogoDoc m_doc;
    // Declared after m_doc, so even without TearDown it is destroyed before the document it points
    // at.
    std::unique_ptr<CVirtualList> m_list;
    // Captured when the fixture is constructed, before any test body changes the global.
    int m_savedSpace = g_logoSpace;
};

bool SameImage(const QIcon& a, const QIcon& b)
{
    // QIcon has no equality operator, so both icons are rendered at 16 x 16 and the images
    // compared.
    return a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

} // namespace

// Covers zero, values on either side of a group boundary, negatives with and without a separator,
// and INT32_MIN, whose magnitude does not fit a positive int32.
TEST(FormatThousands, GroupsOfThreeFromTheRight)
{
    struct Case {
        std::int32_t value;
        const char* text;
    } cases[] = {
        {0, "0"},           {999, "999"},           {1000, "1,000"},
        {71884, "71,884"},  {1234567, "1,234,567"}, {-1234, "-1,234"},
        {-999, "-999"},     {100000, "100,000"},    {INT32_MIN, "-2,147,483,648"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatThousands(c.value), c.text);
}

// Alt alone asks for a move. Ctrl with Alt, or any other modifier, keeps copy. Without the private
// format nothing is offered, whatever the keys.
TEST(LogoDropAction, CopyUnlessAltAloneAndNothingWithoutTheFormat)
{
    struct Case {
        bool format;
        Qt::KeyboardModifiers keys;
        Qt::DropAction action;
    } cases[] = {
        {true, Qt::NoModifier, Qt::CopyAction},
        {true, Qt::ControlModifier, Qt::CopyAction},
        {true, Qt::AltModifier, Qt::MoveAction},
        {true, Qt::ControlModifier | Qt::AltModifier, Qt::CopyAction},
        {true, Qt::ShiftModifier, Qt::CopyAction},
        {false, Qt::NoModifier, Qt::IgnoreAction},
        {false, Qt::ControlModifier, Qt::IgnoreAction},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogoDropAction(c.format, c.keys), c.action) << int(c.keys);
}

TEST_F(LogoListTest, RowsShowTheStoreWithAvailability)
{
    // The room is 71,680 bytes, and a size must be strictly below it: 71,679 is Yes, while 71,680,
    // equal to the space, is No.
    g_logoSpace = 71680;
    AddEntry("BmpDir/Fits.bmp", 71679, 0);
    AddEntry("Other/Edge.bmp", 71680, 100);
    // A 4-bit 640 x 480 bitmap with a small size still shows No, so the image format is judged
    // separately from the size.
    AddEntry("Other/Small.4bit.bmp", 37120, 200, 4, 480);
    CVirtualList* list = MakeList();
    EXPECT_EQ(m_doc.m_pLogoList, list);
    ASSERT_EQ(list->rowCount(), 3);

    const QStringList titles{QStringLiteral("Virtual Name"), QStringLiteral("Available"),
                             QStringLiteral("Physical Path"), QStringLiteral("Compress Size")};
    const int widths[] = {80, 45, 200, 60};
    const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignLeft, Qt::AlignRight};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(list->horizontalHeaderItem(c)->text(), titles[c]);
        // These widths are only minimums; a column may grow to fit its title.
        EXPECT_GE(list->columnWidth(c), widths[c]); // wider where the title needs it
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(Qt::Alignment(list->item(r, c)->textAlignment()) & Qt::AlignHorizontal_Mask,
                      aligns[c]);
            EXPECT_EQ(list->item(r, c)->background().color(), QColor(255, 255, 223));
        }
    }

    EXPECT_EQ(Cell(0, 0), QStringLiteral("Fits"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("Yes"));
    // The physical path is shown relative to the program directory, with a leading "./".
    EXPECT_EQ(Cell(0, 2), QStringLiteral("./BmpDir/Fits.bmp"));
    EXPECT_EQ(Cell(0, 3), QStringLiteral("71,679"));
    EXPECT_TRUE(SameImage(list->item(0, 0)->icon(), LogoListImage(1)));
    // The verdict is also written back to the shared records in row order, as 1 for Yes and 0 for
    // No.
    EXPECT_EQ(g_linkRecords[0].available, 1);

    EXPECT_EQ(Cell(1, 1), QStringLiteral("No"));
    EXPECT_EQ(Cell(1, 3), QStringLiteral("71,680"));
    EXPECT_TRUE(SameImage(list->item(1, 0)->icon(), LogoListImage(0)));
    EXPECT_EQ(g_linkRecords[1].available, 0);

    EXPECT_EQ(Cell(2, 0), QStringLiteral("Small"));
    EXPECT_EQ(Cell(2, 1), QStringLiteral("No")) << "640 x 480 at 4 bits is never a logo";

    // The two icons must differ, or the icon checks above would pass trivially.
    EXPECT_FALSE(SameImage(LogoListImage(0), LogoListImage(1)));
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(list->horizontalHeader()->sectionsClickable());
    EXPECT_TRUE(list->showGrid());
}

TEST_F(LogoListTest, CreationPurgesDuplicatesAndDestructionReleasesTheStore)
{
    std::string bmp = AddEntry("a.bmp", 1, 0);
    // A second record for the same bitmap, with a different size and time. Creation keeps one row
    // and deletes the surplus link file. Destruction then empties g_linkCount and unregisters the
    // list from the document.
    ASSERT_TRUE(CreateLinkRecord(bmp, m_box.dir(), 2, 100));
    MakeList();
    EXPECT_EQ(m_list->rowCount(), 1);
    EXPECT_EQ(LinkFiles(m_box).size(), 1u);
    m_list.reset();
    EXPECT_EQ(g_linkCount, 0);
    EXPECT_EQ(m_doc.m_pLogoList, nullptr);
}

TEST_F(LogoListTest, DeleteKeyAsksAndNoKeepsTheRow)
{
    AddEntry("a.bmp", 1, 0);
    std::string b = AddEntry("b.bmp", 1, 100);
    MakeList();

    // With no row selected, Delete asks nothing and changes nothing.
    QTest::keyClick(m_list.get(), Qt::Key_Delete); // nothing selected: no question
    EXPECT_TRUE(m_boxes.lines().isEmpty());

    SelectRow(1);
    // IDNO still shows the question once, but both rows stay.
    m_boxes.queueAnswer(platform::IDNO);
    QTest::keyClick(m_list.get(), Qt::Key_Delete);
    EXPECT_EQ(m_boxes.lines(), QStringList{kRemoveQuestion});
    EXPECT_EQ(m_list->rowCount(), 2);

    // Row 1 is still selected, so IDYES removes b. Its link file goes, while the bitmap file stays
    // on disk.
    m_boxes.queueAnswer(platform::IDYES);
    QTest::keyClick(m_list.get(), Qt::Key_Delete);
    ASSERT_EQ(m_list->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("a"));
    EXPECT_EQ(LinkFiles(m_box).size(), 1u);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(b))) << "the bitmap itself stays";
}

TEST_F(LogoListTest, ContextMenuOnlyOnARowAndActsOnThatRow)
{
    AddEntry("a.bmp", 1, 0);
    AddEntry("b.bmp", 1, 100);
    MakeList();
    SelectRow(0);

    // A point five pixels above the bottom of the 200-pixel viewport lies below both rows; the
    // assert guards that assumption.
    const QPoint empty(10, m_list->viewport()->height() - 5);
    ASSERT_LT(m_list->rowAt(empty.y()), 0);
    EXPECT_EQ(RightClick(empty), std::nullopt);
    // A click on empty space opens no menu and sets the context row to -1.
    EXPECT_EQ(m_list->GetContextItem(), -1);

    std::optional<QStringList> texts = RightClick(RowPoint(1));
    ASSERT_TRUE(texts);
    EXPECT_EQ(*texts, (QStringList{QStringLiteral("Up&date BIOS Logo\tCtrl+U"), QStringLiteral("-"),
                                   QStringLiteral("&Recheck bitmap"),
                                   QStringLiteral("Re&move from list"), QStringLiteral("-"),
                                   QStringLiteral("&Goto physical path"), QStringLiteral("-"),
                                   QStringLiteral("Ma&ke it fit...")}));
    // The context row is the clicked row 1, not the selected row 0.
    EXPECT_EQ(m_list->GetContextItem(), 1);

    // "Remove from list" acts on the row under the cursor, not on the selected one.
    m_boxes.queueAnswer(platform::IDYES);
    RightClick(RowPoint(1), CVirtualList::kIdRemoveFromList);
    EXPECT_EQ(m_boxes.lines(), QStringList{kRemoveQuestion});
    ASSERT_EQ(m_list->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("a"));
}

TEST_F(LogoListTest, ContextMenuOffersUpdateOnlyForARowThatFits)
{
    g_logoSpace = 71680;
    // Fits.bmp is below the 71,680-byte space and Large.bmp is above it, so only row 0 may be
    // updated.
    AddEntry("Fits.bmp", 71679, 0);
    AddEntry("Large.bmp", 71681, 100);
    MakeList();
    // The selected row fits, so the tool bar's Update is on; the menu answers for its own row.
    SelectRow(0);
    // The oversized row is clicked while the fitting row is selected, so the menu's Update is off.
    // The next case reverses this and Update is on.
    std::optional<QStringList> texts = RightClick(RowPoint(1));
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->first(), QStringLiteral("Up&date BIOS Logo\tCtrl+U [off]"));
    SelectRow(1);
    texts = RightClick(RowPoint(0));
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->first(), QStringLiteral("Up&date BIOS Logo\tCtrl+U"));
}

TEST_F(LogoListTest, KeyboardContextMenuIsForTheSelectedRow)
{
    AddEntry("a.bmp", 1, 0);
    AddEntry("b.bmp", 1, 100);
    MakeList();
    // With no selection, a keyboard-invoked menu opens nothing. With a selection, the position
    // passed is ignored and the menu is for the selected row.
    EXPECT_EQ(RightClick(QPoint(0, 0), 0, QContextMenuEvent::Keyboard), std::nullopt);
    SelectRow(1);
    EXPECT_TRUE(RightClick(QPoint(0, 0), 0, QContextMenuEvent::Keyboard));
    EXPECT_EQ(m_list->GetContextItem(), 1);
}

TEST_F(LogoListTest, RecheckFromTheMenuDropsAMissingBitmap)
{
    AddEntry("a.bmp", 1, 0);
    std::string gone = AddEntry("b.bmp", 1, 100);
    MakeList();
    // The bitmap is deleted after the list is built, so the row still exists. Only Recheck finds
    // the file missing, reports it and drops the row.
    QFile::remove(QString::fromStdString(gone));
    RightClick(RowPoint(1), CVirtualList::kIdRecheckBitmap);
    EXPECT_EQ(m_boxes.texts(),
              QStringList{QStringLiteral("BMP file is not exist, this item will been removed from list!")});
    EXPECT_EQ(m_list->rowCount(), 1);
}

TEST_F(LogoListTest, DropOfThePrivateFormatAddsTheFileWhateverTheKeys)
{
    g_logoSpace = 71680;
    // With the probe at 23.3, each dropped 640 x 480 8-bit bitmap measures 307,200 pixel bytes x
    // 0.233 = 71,577.6. That is shown as 71,577, below the 71,680 space, so every row is Yes.
    InstallRateProbe(m_box, "23.3");
    MakeList();
    const std::string files[] = {WriteBmp(m_box, "plain.bmp"), WriteBmp(m_box, "ctrl.bmp"),
                                 WriteBmp(m_box, "alt.bmp")};
    const Qt::KeyboardModifiers keys[] = {Qt::NoModifier, Qt::ControlModifier, Qt::AltModifier};
    for (int i = 0; i < 3; ++i) {
        Drop(files[i], keys[i]);
        // Waits because the new row may appear only after Drop has returned.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_list->rowCount() == i + 1; }));
        // The source file remains, so even the Alt drop acted as a copy.
        EXPECT_TRUE(QFile::exists(QString::fromStdString(files[i])));
    }
    EXPECT_TRUE(m_boxes.lines().isEmpty());
    QStringList names;
    for (int r = 0; r < m_list->rowCount(); ++r) {
        names << Cell(r, 0);
        EXPECT_EQ(Cell(r, 1), QStringLiteral("Yes"));
        EXPECT_EQ(Cell(r, 3), QStringLiteral("71,577"));
    }
    // Sorted, so the check does not depend on the order in which rows were added.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("alt"), QStringLiteral("ctrl"), QStringLiteral("plain")}));
}

TEST_F(LogoListTest, DragWithoutThePrivateFormatIsRefused)
{
    MakeList();
    QMimeData data;
    data.setText(QStringLiteral("/tmp/a.bmp"));
    QPoint at = m_list->viewport()->rect().center();
    // A plain-text payload naming a bitmap is refused at drag-enter, and a drop sent regardless
    // adds no row.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_list->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_list->viewport(), &drop);
    QApplication::processEvents();
    EXPECT_EQ(m_list->rowCount(), 0);
}

TEST_F(LogoListTest, UpdateFollowsTheSelectedRow)
{
    g_logoSpace = 71680;
    m_box.installFakeBoard();
    AddEntry("good.bmp", 1000, 0);
    // Rewritten after its record was made, so the record still says 1,000 bytes while the file now
    // holds every pixel row.
    m_box.write("good.bmp", BmpBytes(8, 640, 480, 640 * 480)); // all its pixel rows
    AddEntry("large.bmp", 80000, 100);
    std::string deleted = AddEntry("deleted.bmp", 1000, 200);
    MakeList();
    // Removed after the list is built, so the row stays with a fitting recorded size.
    QFile::remove(QString::fromStdString(deleted));
    ASSERT_EQ(Cell(2, 0), QStringLiteral("deleted"));

    // No row is selected: Update is off, and the command is accepted but does nothing.
    EXPECT_FALSE(UpdateEnabled());
    EXPECT_TRUE(m_list->OnCmdMsg(CVirtualList::kIdUpdate)); // no row: nothing happens
    EXPECT_TRUE(m_boxes.lines().isEmpty());

    SelectRow(1);
    // The 80,000-byte row is over the space, so Update is off. A direct command still runs and
    // shows the too-large message.
    EXPECT_FALSE(UpdateEnabled());
    m_list->OnCmdMsg(CVirtualList::kIdUpdate);
    EXPECT_EQ(m_boxes.texts(), QStringList{res::LoadStringRes(res::IDS_TOO_LARGE)});

    m_boxes.clear();
    SelectRow(2);
    // The missing file's record fits, so Update is on. The command then reports a non-bitmap and
    // stops before any tool writes its log.
    EXPECT_TRUE(UpdateEnabled());
    m_list->OnCmdMsg(CVirtualList::kIdUpdate);
    EXPECT_EQ(m_boxes.texts(), QStringList{res::LoadStringRes(res::IDS_NOT_BMP_FILE)});
    EXPECT_FALSE(m_box.exists("utility/tools.log"));

    m_boxes.clear();
    SelectRow(0);
    EXPECT_TRUE(UpdateEnabled());
    m_list->OnCmdMsg(CVirtualList::kIdUpdate);
    EXPECT_EQ(m_boxes.texts(), QStringList{"The new logo was written to the BIOS and read back "
                                           "correctly. It will show at the next start."});
    // The five steps, and the lock checked by asking the chip.
    EXPECT_EQ(QString::fromStdString(m_box.read("utility/tools.log")).count(u'\n'), 6);
    // The file handed to the board tools is byte for byte the selected bitmap.
    EXPECT_EQ(m_box.read("utility/bios.Bmp"), m_box.read("good.bmp"));

    // For an id the list does not handle, both calls return false.
    CCmdUI other(32787);
    EXPECT_FALSE(m_list->OnUpdateCmdUI(other));
    EXPECT_FALSE(m_list->OnCmdMsg(32787));
}

TEST_F(LogoListTest, ChangingTheRowShowsItsBitmapInThePreview)
{
    AddEntry("BmpDir/a.bmp", 1, 0);
    AddEntry("b.bmp", 1, 100);
    // The preview and the list share m_doc. Selecting row 1 sets the preview's file, and Up moves
    // to row 0 with its subdirectory path.
    CBmpView preview(&m_doc);
    MakeList();
    SelectRow(1);
    EXPECT_EQ(preview.GetFileName(), m_box.path("b.bmp"));
    QTest::keyClick(m_list.get(), Qt::Key_Up);
    EXPECT_EQ(preview.GetFileName(), m_box.dir() + "/BmpDir/a.bmp");
}

// Every "No" says why, on the row's tool tip and in the status bar; a bitmap that can never
// be a logo shows no compressed size.
TEST_F(LogoListTest, EveryNoSaysWhy)
{
    g_logoSpace = 71680;
    AddEntry("a.bmp", 71000, 0);                 // fits
    // 71,690 minus the largest fitting size, 71,679, gives the 11 bytes in the expected reason.
    AddEntry("b.bmp", 71690, 100);               // too large by 11 bytes
    AddEntry("c.bmp", 5000, 200, 24);            // true colour
    AddEntry("d.bmp", 5000, 300, 8, 600);        // 640 x 600
    std::string rle = AddEntry("e.bmp", 5000, 400);
    std::string bytes = BmpBytes(8, 640, 480, 1000);
    // Byte 30 is the compression field of the BMP info header, and 1 there means RLE8.
    bytes[30] = 1; // RLE8
    m_box.write("e.bmp", bytes);
    std::string cut = AddEntry("f.bmp", 5000, 500);
    // Only 307,000 of the 307,200 pixel bytes a 640 x 480 8-bit image needs are written, so the
    // file ends 200 bytes short.
    m_box.write("f.bmp", BmpBytes(8, 640, 480, 307000));

    // The list sits inside a main window so it has a status bar for its reasons; the window owns
    // and deletes the list.
    QMainWindow window;
    auto* list = new CVirtualList(&m_doc);
    window.setCentralWidget(list);
    window.show();
    ASSERT_EQ(list->rowCount(), 6);

    struct Row {
        const char* available;
        const char* size;
        const char* reason; // the start of the reason
    } rows[] = {
        {"Yes", "71,000", ""},
        {"No", "71,690", "Too large by 11 bytes: 71,690 bytes compressed"},
        {"No", "", "Wrong number of colours: 24 bits per pixel"},
        {"No", "", "Wrong size: 640 x 600 at 8 bits"},
        {"No", "", "Compressed BMP (RLE8)"},
        {"No", "", "The file ends 200 bytes before its last pixel row"},
    };
    for (int r = 0; r < 6; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(list->item(r, 1)->text(), QString::fromUtf8(rows[r].available));
        EXPECT_EQ(list->item(r, 3)->text(), QString::fromUtf8(rows[r].size));
        const QString reason = list->GetRowReason(r);
        if (r == 0)
            EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
        else
            EXPECT_TRUE(reason.startsWith(QString::fromUtf8(rows[r].reason))) << reason.toStdString();
        // The availability tool tip is exactly the reason, and the path tool tip ends with it.
        EXPECT_EQ(list->item(r, 1)->toolTip(), reason);
        EXPECT_TRUE(list->item(r, 2)->toolTip().endsWith(reason));

        list->setFocus();
        list->selectRow(r);
        // Selecting a row puts its reason in the status bar, or an empty message for a fitting
        // row.
        EXPECT_EQ(window.statusBar()->currentMessage(), reason);
    }
    m_doc.m_pLogoList = nullptr;
}

// A board that shows its logo as AWBM takes only 16 colours, and says so.
TEST_F(LogoListTest, AnAwbmBoardRefusesTheTwoHundredFiftySixColourLogo)
{
    const LogoFormat saved = g_logoFormat;
    // Under AWBM, the 8-bit 640 x 480 row is refused with a 16-colour reason, while the 4-bit 640
    // x 464 row is accepted.
    g_logoFormat = LogoFormat::Awbm;
    AddEntry("a.bmp", 1000, 0);
    AddEntry("b.bmp", 1000, 100, 4, 464);
    MakeList();
    EXPECT_EQ(Cell(0, 1), QStringLiteral("No"));
    EXPECT_TRUE(m_list->GetRowReason(0).contains(QStringLiteral("only 16 colours")));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("Yes"));
    // Restored so later tests start with the format they expect.
    g_logoFormat = saved;
}

// Rows measured under another board form or space are measured again at start and when the
// board changes (RemeasureRows): no old "Yes" and no old size is left.
TEST_F(LogoListTest, RowsOfAnotherBoardAreMeasuredAgain)
{
    const LogoFormat saved = g_logoFormat;
    g_logoFormat = LogoFormat::Bmp;
    g_logoSpace = 70 * 1024;
    AddEntry("a.bmp", 60000, 0, 4, 464);
    // 640 x 464 at 4 bits is 148,480 pixel bytes, and half of that is 74,240.
    InstallRateProbe(m_box, "50.0"); // 74,240 bytes of 148,480
    MakeList();
    EXPECT_EQ(Cell(0, 1), QStringLiteral("Yes")) << "measured under this board: left alone";
    // The recorded 60,000 stays even though the probe would give 74,240.
    EXPECT_EQ(Cell(0, 3), QStringLiteral("60,000"));

    g_logoFormat = LogoFormat::Awbm;
    // After the form changes, the row is measured again: 74,240 - 71,679 = 2,561 bytes too large.
    m_list->RemeasureRows();
    ASSERT_EQ(m_list->rowCount(), 1);
    EXPECT_EQ(Cell(0, 1), QStringLiteral("No"));
    EXPECT_EQ(Cell(0, 3), QStringLiteral("74,240"));
    EXPECT_TRUE(m_list->GetRowReason(0).startsWith(QStringLiteral("Too large by 2,561 bytes")))
        << m_list->GetRowReason(0).toStdString();

    // A larger space, found at the next start.
    m_list.reset();
    // The space is now 81,920 bytes. At 45 %, 148,480 x 0.45 = 66,816, which fits, and
    // re-measuring at start shows no box.
    g_logoSpace = 80 * 1024;
    InstallRateProbe(m_box, "45.0");
    MakeList();
    EXPECT_EQ(Cell(0, 1), QStringLiteral("Yes"));
    EXPECT_EQ(Cell(0, 3), QStringLiteral("66,816"));
    EXPECT_TRUE(m_boxes.lines().isEmpty()) << m_boxes.lines().join(u'|').toStdString();
    g_logoFormat = saved;
}

// Link files whose names share their first 31 bytes are still two entries: removing one
// deletes its own file and no other.
TEST_F(LogoListTest, RemovingARowDeletesOnlyItsOwnLinkFile)
{
    AddEntry("a.bmp", 1, 0);
    AddEntry("b.bmp", 1, 100);
    const std::vector<std::string> made = LinkFiles(m_box);
    ASSERT_EQ(made.size(), 2u);
    // "logo-" plus 22 digits plus ".sct" is 31 bytes. The second name is the first with ".old.sct"
    // appended, so cut to 31 bytes the two names are equal.
    const std::string first = "logo-0123456789012345678901.sct";
    const std::string second = "logo-0123456789012345678901.sct.old.sct";
    ASSERT_TRUE(QFile::rename(QString::fromStdString(m_box.path("MyLink/" + made[0])),
                              QString::fromStdString(m_box.path("MyLink/" + first))));
    ASSERT_TRUE(QFile::rename(QString::fromStdString(m_box.path("MyLink/" + made[1])),
                              QString::fromStdString(m_box.path("MyLink/" + second))));
    MakeList();
    ASSERT_EQ(m_list->rowCount(), 2);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("a"));

    // The second name cut to 31 bytes is the first name.
    SelectRow(1);
    m_boxes.queueAnswer(platform::IDYES);
    QTest::keyClick(m_list.get(), Qt::Key_Delete);
    // Only the second link file is deleted; the first, which equals the second's 31-byte prefix,
    // remains.
    EXPECT_EQ(LinkFiles(m_box), std::vector<std::string>{first});
    ASSERT_EQ(m_list->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("a"));
}

// Each row says which logo it is for: a bitmap of the size of the board's EPA logo (in
// sample.bin) is an EPA row, judged against the EPA logo's room; the rest full-screen rows.
TEST_F(LogoListTest, TheLogoColumnNamesEachRowsLogo)
{
    g_logoSpace = 70 * 1024;
    toolfixture::ImagePlan plan;
    // The EPA logo module of the default image is replaced by 17 x 6 cells. The image is saved as
    // sample.bin in the program directory, which g_programDir then points at.
    for (toolfixture::ModulePlan& m : plan.modules)
        if (m.id == award::kEpaLogoId)
            m.data = toolfixture::MakeEpaCells(17, 6);
    toolfixture::WriteBytes(m_box.path("sample.bin"), toolfixture::MakeImage(plan));
    g_programDir = m_box.dir();
    award::IndexedPicture picture;
    // 136 x 84 is the size this test treats as matching those cells; every pixel uses index 4 of
    // the text-mode palette.
    picture.width = 136;
    picture.height = 84;
    picture.palette.assign(award::TextModeColours().begin(), award::TextModeColours().end());
    picture.pixels.assign(136 * 84, 4);
    const award::Bytes bytes = award::IndexedBmp(picture);
    const std::string epa = m_box.write("BmpDir/Small.bmp", std::string(bytes.begin(), bytes.end()));
    // The record is stamped for the current board's EPA logo with size 900, so the 900 is shown
    // without being measured again.
    ASSERT_TRUE(CreateLinkRecord(epa, m_box.dir(), 900, CurrentBoardFor(LogoKind::Epa), 100));
    // A 640 x 480 bitmap from AddEntry becomes a full-screen row.
    AddEntry("BmpDir/Large.bmp", 1000, 200);
    CVirtualList* list = MakeList();
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->horizontalHeaderItem(4)->text(), QStringLiteral("Logo"));
    EXPECT_EQ(Cell(0, 4), QStringLiteral("EPA"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("Yes"));
    EXPECT_EQ(Cell(0, 3), QStringLiteral("900"));
    // The EPA row's Logo tool tip mentions the EPA logo, while the full-screen row's is a fixed
    // text.
    EXPECT_TRUE(list->item(0, 4)->toolTip().contains(QStringLiteral("EPA logo")));
    EXPECT_EQ(Cell(1, 4), QStringLiteral("Full"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("Yes"));
    EXPECT_EQ(list->item(1, 4)->toolTip(), QStringLiteral("The full-screen logo"));
}
