// File > New from the main window: Ctrl+N reaches the document ahead of the application,
// and the new bitmap lands in the folder selected in the window's tree.

#include "app/logodoc.h"
#include "browser/filelistmodel.h"
#include "browser/lview.h"
#include "browser/tview.h"
#include "frame/mainframe.h"
#include "newbitmap/propertypage.h"
#include "sheetdriver.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(FileNewFromTheFrame, CtrlNWritesTheBitmapIntoTheTreesFolderAndSelectsIt)
{
    Sandbox box;
    box.copyFromProgramDir("utility/template8.bmp");
    box.installFakeTool("editor");
    box.write("Registry.INI", "[HKEY_CLASSES_ROOT\\.bmp]\n@=sz:BmpFile\n"
                              "[HKEY_CLASSES_ROOT\\BmpFile\\shell\\open\\command]\n@=" +
                                  box.path("utility/editor") + " %f\n");
    box.mkdir("pics");
    BoxRecorder boxes;
    SheetDriver driver;
    {
        CLogoDoc doc;
        auto frame = std::make_unique<CMainFrame>(&doc);
        ASSERT_TRUE(frame->Create());
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));

        // Nothing selected in the tree yet: no folder to write into, and no sheet.
        QTest::keyClick(frame.get(), Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(boxes.texts(), QStringList{"Can not create new bitmap in current path"});
        EXPECT_EQ(driver.showings(), 0);

        QSignalSpy ended(doc.m_pTreeView, &CTView::walkEnded);
        ASSERT_TRUE(doc.m_pTreeView->GotoFolder(box.path("pics")));
        ASSERT_TRUE(ended.count() > 0 || ended.wait(5000));
        const QString title = doc.GetTitle();

        driver.then([](CMySheet& s) {
            TypeInto(s.GetPage(0)->findChild<QLineEdit*>(), QStringLiteral("fromkeys"));
            PressOk(s);
        });
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : frame.get(),
                        Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(driver.showings(), 1);
        EXPECT_EQ(box.read("pics/fromkeys.bmp").size(), 308278u);
        const int row = doc.m_pListView->SelectedRow();
        ASSERT_GE(row, 0);
        EXPECT_EQ(doc.m_pListView->Model()->RowName(row), QStringLiteral("fromkeys.bmp"));
        EXPECT_EQ(doc.GetTitle(), title); // the document stays what it was
        EXPECT_EQ(boxes.texts().size(), 1);
        frame->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

} // namespace
