#pragma once
// Drives the modal new-bitmap sheet from inside its own event loop: each time a CMySheet
// is shown, the next scripted step runs on it. A step ends by pressing OK or Cancel (or
// leaves the sheet open on purpose for the next step to see nothing happen). A sheet that is
// still open a while after its last step is cancelled so that no test waits forever.

#include "newbitmap/mysheet.h"

#include <QObject>
#include <deque>
#include <functional>

class CResolutionPage;

class SheetDriver : public QObject {
public:
    using Step = std::function<void(CMySheet&)>;

    SheetDriver();
    ~SheetDriver() override;

    void then(Step step) { m_steps.push_back(std::move(step)); }
    int showings() const { return m_showings; }
    bool ranOutOfSteps() const { return m_ranOut; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RunNext(CMySheet* sheet);

    std::deque<Step> m_steps;
    int m_showings = 0;
    bool m_ranOut = false;
};

// What a user does with the pages, as they do it.
void ClickTab(CMySheet& sheet, int index);
void ChooseResolution(CResolutionPage& page, int index); // clicks a list entry
void TypeInto(QWidget* edit, const QString& text);        // replaces the text by typing
void PressOk(CMySheet& sheet);
void PressCancel(CMySheet& sheet);
