/*
 * An application-wide event filter spots each Show of a CMySheet, counts it, and from a zero-delay
 * timer hands the sheet to the next queued step, so the step runs inside the sheet's own modal
 * loop once it is on screen. RunNext activates the window before the step and afterwards arms a
 * five-second timer that rejects the sheet if that same showing is still open. The free helpers
 * imitate what a user does: clicking a tab, picking a list entry, retyping an edit and pressing OK
 * or Cancel.
 */
#include "sheetdriver.h"

#include "newbitmap/newbitmappages.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// Filtering on qApp sees Show events of every object, so sheets created after the driver are
// caught too; the destructor removes the filter again.
SheetDriver::SheetDriver() { qApp->installEventFilter(this); }

SheetDriver::~SheetDriver() { qApp->removeEventFilter(this); }

bool SheetDriver::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        if (auto* sheet = qobject_cast<CMySheet*>(watched)) {
            ++m_showings;
            QPointer<CMySheet> guard(sheet);
            // The zero-delay timer lets the show finish and DoModal's loop start before the step
            // runs; the QPointer skips the step if the sheet is destroyed in between.
            QTimer::singleShot(0, this, [this, guard] {
                if (guard)
                    RunNext(guard);
            });
        }
    }
    // The base result is returned, so the Show event is never swallowed and the sheet shows
    // normally.
    return QObject::eventFilter(watched, event);
}

void SheetDriver::RunNext(CMySheet* sheet)
{
    // Rejecting here makes DoModal return instead of waiting for a step that will never come.
    if (m_steps.empty()) {
        m_ranOut = true;
        ADD_FAILURE() << "the sheet was shown more often than the test expected";
        sheet->reject();
        return;
    }
    Step step = std::move(m_steps.front());
    m_steps.pop_front();
    // Keys go where the focus is, and only an active window has it.
    sheet->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
    step(*sheet);
    // A step that leaves the sheet open gets it cancelled before long.
    QPointer<CMySheet> guard(sheet);
    // The showing count taken now lets the timer tell this showing from a later one: if the step
    // pressed OK and a new DoModal showed the sheet again, m_showings has grown and this timer
    // leaves that showing alone.
    const int showing = m_showings;
    QTimer::singleShot(5000, this, [this, guard, showing] {
        if (guard && guard->isVisible() && showing == m_showings) {
            ADD_FAILURE() << "the sheet stayed open after the test's step";
            guard->reject();
        }
    });
}

void ClickTab(CMySheet& sheet, int index)
{
    QTabBar* bar = sheet.GetTabControl()->tabBar();
    // Clicking the centre of the tab's rectangle goes through the sheet's own tab-change handling,
    // including the page's refusal to be left, which setting the index directly would skip.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

void ChooseResolution(CResolutionPage& page, int index)
{
    // What a click on an entry of the dropped-down list does.
    QComboBox* combo = page.ResolutionCombo();
    // Focusing the list first moves focus off any edit, as a mouse click on the list would.
    combo->setFocus();
    combo->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so it is
    // emitted by hand for the page's handler to run.
    Q_EMIT combo->activated(index);
}

void TypeInto(QWidget* edit, const QString& text)
{
    edit->setFocus();
    // For a line edit the selection makes the following Delete clear the whole text; any other
    // widget only gets one Delete at its cursor.
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        line->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// A real mouse click, so the button's clicked signal and the sheet's OK handling run as for a
// user.
void PressOk(CMySheet& sheet) { QTest::mouseClick(sheet.OkButton(), Qt::LeftButton); }
void PressCancel(CMySheet& sheet) { QTest::mouseClick(sheet.CancelButton(), Qt::LeftButton); }
