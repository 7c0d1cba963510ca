// What a user sees of the panes in the whole window: where the keyboard is, columns that use
// the window's width, one status text at a time, and where save dialogs open.

#include "app/boardinfo.h"
#include "app/logodoc.h"
#include "bios/chiplogo.h"
#include "bitmap/bmpview.h"
#include "browser/filelistmodel.h"
#include "browser/lview.h"
#include "browser/tview.h"
#include "frame/mainframe.h"
#include "frame/savefolder.h"
#include "library/linkstore.h"
#include "library/logocheck.h"
#include "library/virtuallist.h"
#include "platform/focusframe.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A document and a frame made as the start-up makes them, shown and active.
struct ShownFrame {
    CLogoDoc doc;
    std::unique_ptr<CMainFrame> frame;

    explicit ShownFrame(QSize size = {})
    {
        frame = std::make_unique<CMainFrame>(&doc);
        EXPECT_TRUE(frame->Create());
        if (size.isValid())
            frame->resize(size);
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    }
};

// True when the pixel of `pane` at `at` (in `from`'s coordinates) is the highlight colour.
bool HighlightAt(QWidget* pane, QWidget* from, QPoint at)
{
    const QImage image = pane->grab().toImage();
    const QPoint p = from->mapTo(pane, at);
    return QColor(image.pixel(p)) == pane->palette().color(QPalette::Active, QPalette::Highlight);
}

// Writes a bitmap of 640 x 480 with `bits` per pixel (8 or 24) and lists it in the logo
// list: a logo that fits, or one refused for its colours.
std::string AddLogo(const Sandbox& box, const std::string& name, int bits)
{
    QImage image(640, 480, bits == 8 ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    if (bits == 8) {
        // A full table, or the writer packs the pixels in fewer bits.
        QList<QRgb> table;
        for (int i = 0; i < 256; ++i)
            table << qRgb(i, i, i);
        image.setColorTable(table);
        image.fill(255);
    } else {
        image.fill(Qt::white);
    }
    const std::string path = box.path(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path), "BMP"));
    EXPECT_TRUE(CreateLinkRecord(path, box.dir(), 1000, std::time(nullptr) + (bits == 8 ? 0 : 10)));
    return path;
}

} // namespace

// Tab reaches each pane with nothing chosen in it; the pane shows a frame in the highlight
// colour while it has the keys, and none once they have gone on.
TEST(PaneFocus, EveryPaneShowsAFrameWhileItHasTheKeyboard)
{
    Sandbox box;
    ShownFrame f;
    CTView* tree = f.frame->GetTreeView();
    tree->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->hasFocus(); }));

    // Each pane and the widget that draws its frame (the view's frame over its viewport).
    auto frameOf = [](QWidget* w) -> QWidget* {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            return FocusFrameOf(area);
        return w;
    };
    struct Pane {
        const char* name;
        QWidget* pane;
        QWidget* keys; // the widget that has the focus inside the pane
    };
    const Pane panes[] = {
        {"tree", tree, tree},
        {"preview", f.frame->GetBmpView(), f.frame->GetBmpView()},
        {"file list", f.frame->GetListView(), f.frame->GetListView()->ActiveView()},
        {"logo list", f.frame->GetLogoList(), f.frame->GetLogoList()},
    };
    const Pane* previous = &panes[0];
    for (std::size_t i = 1; i <= std::size(panes); ++i) {
        const Pane& pane = panes[i % std::size(panes)];
        SCOPED_TRACE(pane.name);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(pane.keys->hasFocus());
        if (auto* view = qobject_cast<QAbstractItemView*>(pane.keys)) {
            EXPECT_FALSE(view->currentIndex().isValid());
        }
        QWidget* frame = frameOf(pane.keys);
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->isVisible());
        const QPoint leftEdge(0, frame->height() / 2);
        EXPECT_TRUE(HighlightAt(pane.pane, frame, leftEdge));
        // The pane left behind draws no frame any more.
        QWidget* before = frameOf(previous->keys);
        if (before != previous->pane) {
            EXPECT_FALSE(before->isVisible()) << previous->name;
        } else {
            EXPECT_FALSE(HighlightAt(previous->pane, before, QPoint(0, before->height() / 2)))
                << previous->name;
        }
        previous = &pane;
    }
    // The icon styles of the file list have their frame too.
    f.frame->GetListView()->SetViewStyle(LVS_ICON);
    f.frame->GetListView()->setFocus();
    QWidget* icons = f.frame->GetListView()->ActiveView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return icons->hasFocus(); }));
    ASSERT_NE(FocusFrameOf(qobject_cast<QAbstractScrollArea*>(icons)), nullptr);
    EXPECT_TRUE(FocusFrameOf(qobject_cast<QAbstractScrollArea*>(icons))->isVisible());
}

// On a wide window the name columns of the file list and the logo list take the room the
// other columns leave; those keep their widths, and a narrow window does not squeeze the
// name below a least width.
TEST(PaneColumns, TheNameColumnTakesTheWidthTheWindowGives)
{
    Sandbox box;
    ShownFrame f(QSize(900, 700));
    auto* details = qobject_cast<QTableView*>(f.frame->GetListView()->ActiveView());
    ASSERT_NE(details, nullptr);
    for (QTableView* table : {details, static_cast<QTableView*>(f.frame->GetLogoList())}) {
        SCOPED_TRACE(table->metaObject()->className());
        const int first = table->columnWidth(0);
        QList<int> others;
        for (int c = 1; c < table->model()->columnCount(); ++c)
            others << table->columnWidth(c);
        auto sumOfOthers = [&] {
            int sum = 0;
            for (int c = 1; c < table->model()->columnCount(); ++c)
                sum += table->columnWidth(c);
            return sum;
        };
        auto fills = [&] { return table->columnWidth(0) + sumOfOthers() == table->viewport()->width(); };

        f.frame->resize(1600, 700);
        ASSERT_TRUE(QTest::qWaitFor(fills));
        EXPECT_GT(table->columnWidth(0), first);
        for (int c = 1; c < table->model()->columnCount(); ++c)
            EXPECT_EQ(table->columnWidth(c), others[c - 1]) << c;

        // Another column made wider by the user takes its room from the name.
        const int name = table->columnWidth(0);
        table->setColumnWidth(1, table->columnWidth(1) + 40);
        EXPECT_EQ(table->columnWidth(0), name - 40);
        table->setColumnWidth(1, others[0]);

        // Too narrow for all the columns: the name stops at a least width, whatever the
        // window takes away beyond it, and the view scrolls.
        f.frame->resize(900, 700);
        QSplitter* columns = f.frame->GetSplitter();
        columns->setSizes({780, 120});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return table->columnWidth(0) + sumOfOthers() > table->viewport()->width(); }));
        const int least = table->columnWidth(0);
        EXPECT_GT(least, 40);
        EXPECT_GT(table->horizontalScrollBar()->maximum(), 0);
        columns->setSizes({820, 80});
        QApplication::processEvents();
        EXPECT_EQ(table->columnWidth(0), least);
        columns->setSizes({250, 650});
    }
}

// First click on a "No" row: its reason takes the place of "Ready"; choosing another entry
// takes the reason away and "Ready" comes back. The name pane is wide enough for the BIOS
// logo's description.
TEST(PaneStatus, OneTextAtATimeAndTheReasonGoesWithItsSelection)
{
    Sandbox box;
    // A board that shows a BMP logo in 70 KiB, whatever an earlier test left.
    const int savedSpace = g_logoSpace;
    const LogoFormat savedFormat = g_logoFormat;
    g_logoSpace = 71680;
    g_logoFormat = LogoFormat::Bmp;
    AddLogo(box, "fits.bmp", 8);
    AddLogo(box, "colours.bmp", 24);
    {
        ShownFrame f(QSize(1200, 800));
        QStatusBar* bar = f.frame->GetStatusBar();
        QLabel* idle = nullptr;
        for (QLabel* label : bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (label->text() == QStringLiteral("Ready"))
                idle = label;
        ASSERT_NE(idle, nullptr);
        auto readyShows = [&] { return idle->isVisible() && idle->text() == QStringLiteral("Ready"); };
        EXPECT_TRUE(readyShows());

        CVirtualList* logos = f.frame->GetLogoList();
        ASSERT_EQ(logos->rowCount(), 2);
        const int noRow = logos->item(0, 1)->text() == QStringLiteral("No") ? 0 : 1;
        ASSERT_EQ(logos->item(1 - noRow, 1)->text(), QStringLiteral("Yes"))
            << logos->GetRowReason(1 - noRow).toStdString();
        const QString reason = logos->GetRowReason(noRow);
        ASSERT_FALSE(reason.isEmpty());
        auto click = [&](int row) {
            const QRect cell = logos->visualRect(logos->model()->index(row, 0));
            QTest::mouseClick(logos->viewport(), Qt::LeftButton, {}, cell.center());
        };
        click(noRow);
        EXPECT_EQ(bar->currentMessage(), reason);
        EXPECT_FALSE(readyShows()) << "the reason is drawn over \"Ready\"";
        click(1 - noRow);
        EXPECT_EQ(logos->GetSelectedRow(), 1 - noRow) << logos->item(1 - noRow, 1)->text().toStdString();
        EXPECT_TRUE(bar->currentMessage().isEmpty()) << bar->currentMessage().toStdString();
        EXPECT_TRUE(readyShows());

        // Choosing a file in the file list clears the reason too.
        click(noRow);
        ASSERT_EQ(bar->currentMessage(), reason);
        QSignalSpy ended(f.frame->GetTreeView(), &CTView::walkEnded);
        ASSERT_TRUE(f.frame->GetTreeView()->GotoFolder(box.dir(), "fits.bmp"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.frame->GetListView()->SelectedRow() >= 0; }));
        EXPECT_TRUE(bar->currentMessage().isEmpty()) << bar->currentMessage().toStdString();

        LogoPicture picture;
        picture.format = QStringLiteral("Windows BMP");
        picture.width = 640;
        picture.height = 480;
        picture.colours = 256;
        picture.data.resize(308278);
        const QString text = QStringLiteral("BIOS logo: ") + DescribeLogo(picture);
        // The first window's size: the description is wider than a third of it.
        f.frame->resize(740, 670);
        QApplication::processEvents();
        f.frame->ShowItemName(text, QIcon());
        QApplication::processEvents();
        QLabel* name = nullptr;
        for (QLabel* label : bar->findChildren<QLabel*>())
            if (label->text() == text)
                name = label;
        ASSERT_NE(name, nullptr) << "the description is cut";
        EXPECT_GE(name->width(), name->fontMetrics().horizontalAdvance(text));
    }
    g_logoSpace = savedSpace;
    g_logoFormat = savedFormat;
}

TEST(SaveDialogFolder, TheBrowsedFolderElsePicturesElseHome)
{
    QTemporaryDir browsed;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The tests' home is a throw-away folder: its Pictures folder can be made and removed.
    ASSERT_TRUE(pictures.startsWith(QDir::homePath())) << pictures.toStdString();
    QDir(pictures).removeRecursively();
    const QString missing = browsed.filePath(QStringLiteral("gone"));

    EXPECT_EQ(SaveDialogFolder(browsed.path()), browsed.path());
    EXPECT_EQ(SaveDialogFolder(missing), QDir::homePath());
    EXPECT_EQ(SaveDialogFolder(QString()), QDir::homePath());
    ASSERT_TRUE(QDir().mkpath(pictures));
    EXPECT_EQ(SaveDialogFolder(missing), pictures);
    EXPECT_EQ(SaveDialogFolder(QString()), pictures);
    // A file is no folder to open in.
    EXPECT_EQ(SaveDialogFolder(QApplication::applicationFilePath()), pictures);
    QDir(pictures).removeRecursively();
}

TEST(SaveDialogFolder, AWindowsDialogsOpenWhereItsTreeIs)
{
    Sandbox box;
    box.mkdir("logos");
    ShownFrame f;
    QSignalSpy ended(f.frame->GetTreeView(), &CTView::walkEnded);
    ASSERT_TRUE(f.frame->GetTreeView()->GotoFolder(box.path("logos")));
    ASSERT_TRUE(ended.count() > 0 || ended.wait(5000));
    EXPECT_EQ(SaveDialogFolderFor(f.frame.get()), QString::fromStdString(box.path("logos")));
    // A pane inside the window asks the same.
    EXPECT_EQ(SaveDialogFolderFor(f.frame->GetLogoList()), QString::fromStdString(box.path("logos")));
}
