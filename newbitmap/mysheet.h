#pragma once
// The new-bitmap option sheet: a modal tabbed dialog with OK and Cancel whose pages
// (CPropertyPage) are laid out in the first page's template font. All pages sit in one fixed
// rectangle over the tab control's display area, whatever the style does when tabs change.
//
// The sheet may be run several times; the pages keep their members between runs and show
// them again each time.

#include <QDialog>
#include <QFont>
#include <QRect>
#include <QTabWidget>
#include <vector>

class CPropertyPage;
class QPushButton;

// The tab control: draws the tabs and the frame around the pages, which are the sheet's own
// children laid over it.
class CSheetTabControl : public QTabWidget {
    Q_OBJECT
public:
    explicit CSheetTabControl(QWidget* parent = nullptr) : QTabWidget(parent) {}

    // The display area of the control when it covers `windowRect` (both in the parent's
    // coordinates): the rectangle less the tabs and the frame.
    QRect AdjustRect(const QRect& windowRect) const;
};

class CMySheet : public QDialog {
    Q_OBJECT
public:
    // The private message that fits the active page into the page rectangle.
    static constexpr int WM_FITACTIVEPAGE = 0x8000 + 1;

    CMySheet(const QString& caption, QWidget* parent = nullptr, int selectPage = 0);
    ~CMySheet() override;

    // Adds a page; the sheet owns it from here on.
    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;

    // Runs the sheet modally: IDOK (1) or IDCANCEL (2).
    int DoModal();

    int GetActiveIndex() const { return m_activeIndex; }
    CPropertyPage* GetActivePage() const { return GetPage(m_activeIndex); }
    // Changes to page `index` as a click on its tab does: the present page's values are
    // taken first, and a refused value keeps that page. False then.
    bool SetActivePage(int index);

    CSheetTabControl* GetTabControl() const { return m_pTabs; }
    QPushButton* OkButton() const { return m_pOk; }
    QPushButton* CancelButton() const { return m_pCancel; }
    const QRect& PageRect() const { return m_pageRect; }
    const QFont& PageFont() const { return m_pageFont; }

    // Moves the active page into the page rectangle and repaints it.
    void OnFitActivePage();

private:
    // The first page's template font becomes the font of the whole sheet.
    void BuildPropPageArray();
    // Makes the tab control and the buttons, laid out in the sheet's own font.
    void CreateSheetControls();
    // Moves everything to the pages' font and fixes the page rectangle.
    void OnInitDialog();
    void OnTabChanged(int index);
    void OnOK();
    void ShowPage(int index);
    void PostFitActivePage();
    void SetTabOrder();
    void StepPage(int delta);

    std::vector<CPropertyPage*> m_pages;
    int m_startPage;
    int m_activeIndex = -1;
    bool m_bCreated = false;
    QRect m_pageRect;
    QFont m_pageFont;
    CSheetTabControl* m_pTabs = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};
