/*
 * Runs a modal tabbed dialog whose pages are the sheet's own children laid over a tab control that
 * holds only blank tabs. The first DoModal builds everything once: the font comes from the first
 * page, the controls are sized to the largest page template, then the pages and the sheet are
 * scaled to that font and the page rectangle is fixed. Every later run only reloads each page's
 * members and shows the start page. A page change, by tab click or by key, goes through
 * SetActivePage, which asks the leaving page to accept its values first. A queued OnFitActivePage
 * then puts the new page back into m_pageRect.
 */
#include "newbitmap/mysheet.h"

#include "newbitmap/propertypage.h"
#include "newbitmap/scalefont.h"
#include "platform/messagebox.h"

#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <algorithm>

namespace {
// The sheet's own layout, in dialog units of its font: the margin around the tab control and
// below it, and the buttons.
constexpr int kMarginX = 7;
constexpr int kMarginY = 7;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kButtonGap = 4;
} // namespace

// The style measures a rectangle at the origin with the window's size; the contents rectangle is
// then moved by the window's top-left, so the result is in the same coordinates as `windowRect`.
QRect CSheetTabControl::AdjustRect(const QRect& windowRect) const
{
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    option.rect = QRect(QPoint(0, 0), windowRect.size());
    const QRect contents = style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
    return contents.translated(windowRect.topLeft());
}

CMySheet::CMySheet(const QString& caption, QWidget* parent, int selectPage)
    : QDialog(parent), m_startPage(selectPage)
{
    setWindowTitle(caption);
    setModal(true);
}

CMySheet::~CMySheet() = default;

// The page stays hidden until ShowPage picks it; as a Qt child of the sheet it is deleted with the
// sheet.
void CMySheet::AddPage(CPropertyPage* page)
{
    page->setParent(this);
    page->hide();
    m_pages.push_back(page);
}

// Out of range gives null, as does m_activeIndex at -1 before the first run, so GetActivePage is
// null then.
CPropertyPage* CMySheet::GetPage(int index) const
{
    if (index < 0 || index >= GetPageCount())
        return nullptr;
    return m_pages[static_cast<std::size_t>(index)];
}

void CMySheet::BuildPropPageArray()
{
    // With no pages the sheet keeps its default font.
    if (m_pages.empty())
        return;
    const CPropertyPage* first = m_pages.front();
    m_pageFont = QFont(first->TemplateFontFace(), first->TemplateFontPointSize());
}

void CMySheet::CreateSheetControls()
{
    // Measured in the sheet's font as it is now, before OnInitDialog scales it.
    const CDluConverter dlu(font());

    m_pTabs = new CSheetTabControl(this);
    for (CPropertyPage* page : m_pages) {
        // The tab control shows an empty panel per tab; the page itself lies over it.
        m_pTabs->addTab(new QWidget, page->Caption());
    }
    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_pOk->setDefault(true);

    // The tab control's display area holds the largest page template.
    QSize pageSize(0, 0);
    for (CPropertyPage* page : m_pages) {
        page->CreateControls();
        pageSize = pageSize.expandedTo(page->TemplateSize());
    }
    // The tabs and frame are measured on a large probe: if the display area of 1000 x 1000 is 990
    // x 970, then 10 and 30 are added to the page size.
    const QRect probe(0, 0, 1000, 1000);
    const QRect display = m_pTabs->AdjustRect(probe);
    const int extraWidth = probe.width() - display.width();
    const int extraHeight = probe.height() - display.height();
    const QRect tabs(dlu.X(kMarginX), dlu.Y(kMarginY), pageSize.width() + extraWidth,
                     pageSize.height() + extraHeight);
    m_pTabs->setGeometry(tabs);

    // The buttons sit one margin below the tabs: Cancel flush with the tabs' right edge, OK one
    // gap to its left.
    const int buttonTop = tabs.y() + tabs.height() + dlu.Y(kMarginY);
    const int right = tabs.x() + tabs.width();
    m_pCancel->setGeometry(right - dlu.X(kButtonWidth), buttonTop, dlu.X(kButtonWidth),
                           dlu.Y(kButtonHeight));
    m_pOk->setGeometry(m_pCancel->x() - dlu.X(kButtonGap) - dlu.X(kButtonWidth), buttonTop,
                       dlu.X(kButtonWidth), dlu.Y(kButtonHeight));
    // The sheet leaves one margin to the right of the tabs and below the buttons.
    resize(right + dlu.X(kMarginX), buttonTop + dlu.Y(kButtonHeight) + dlu.Y(kMarginY));

    for (CPropertyPage* page : m_pages)
        page->setGeometry(m_pTabs->AdjustRect(tabs));

    // A tab click goes through SetActivePage, so a page that refuses its values can send the tab
    // back.
    connect(m_pTabs, &QTabWidget::currentChanged, this, &CMySheet::OnTabChanged);
    connect(m_pOk, &QPushButton::clicked, this, &CMySheet::OnOK);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The keys that turn the pages of a tabbed dialog, wherever the focus is.
    const std::pair<QKeySequence, int> keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
    };
    for (const auto& [sequence, delta] : keys) {
        auto* shortcut = new QShortcut(sequence, this);
        // The delta is copied by an init-capture because a structured binding cannot be captured
        // directly before C++20.
        connect(shortcut, &QShortcut::activated, this, [this, d = delta] { StepPage(d); });
    }
}

void CMySheet::OnInitDialog()
{
    // This is the start page as DoModal clamped it; it is shown again once every page has been
    // scaled.
    const int remembered = m_activeIndex;
    // The pages are scaled before the sheet: a font given to the sheet would reach the
    // pages' controls at once and leave nothing to measure them against.
    for (int i = 0; i < GetPageCount(); ++i) {
        ShowPage(i);
        ScaleWindowToFont(GetPage(i), m_pageFont);
    }
    ScaleWindowToFont(this, m_pageFont);
    ShowPage(remembered);

    // Taken after the scaling because the scaling moved and resized the tab control.
    m_pageRect = m_pTabs->AdjustRect(m_pTabs->geometry());
    for (CPropertyPage* page : m_pages)
        page->setGeometry(m_pageRect);
    OnFitActivePage();
    // The scaled size becomes fixed, so the user cannot resize the sheet.
    setFixedSize(size());
}

void CMySheet::SetTabOrder()
{
    // The focus chain runs tab control, each page's direct child widgets that take Tab focus in
    // child order, then OK and Cancel.
    QWidget* previous = m_pTabs;
    for (CPropertyPage* page : m_pages) {
        for (QObject* object : page->children()) {
            auto* widget = qobject_cast<QWidget*>(object);
            if (!widget || !(widget->focusPolicy() & Qt::TabFocus))
                continue;
            QWidget::setTabOrder(previous, widget);
            previous = widget;
        }
    }
    QWidget::setTabOrder(previous, m_pOk);
    QWidget::setTabOrder(m_pOk, m_pCancel);
}

int CMySheet::DoModal()
{
    // A sheet without pages is never shown and counts as cancelled.
    if (m_pages.empty())
        return platform::IDCANCEL;
    if (!m_bCreated) {
        m_bCreated = true;
        BuildPropPageArray();
        CreateSheetControls();
        // Clamped before OnInitDialog, which reads it as the page to show after scaling.
        m_activeIndex = std::clamp(m_startPage, 0, GetPageCount() - 1);
        OnInitDialog();
        SetTabOrder();
    }
    // Every run shows the members as the pages hold them now, in the template's states.
    for (CPropertyPage* page : m_pages)
        page->OnInitDialog();
    // Each run opens on the start page, not on the page the last run ended on.
    ShowPage(std::clamp(m_startPage, 0, GetPageCount() - 1));
    OnFitActivePage();
    if (QWidget* first = GetActivePage()->FirstControl())
        first->setFocus(Qt::OtherFocusReason);
    return exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}

void CMySheet::ShowPage(int index)
{
    // An index outside the pages hides them all, and GetActivePage is then null.
    for (int i = 0; i < GetPageCount(); ++i)
        GetPage(i)->setVisible(i == index);
    m_activeIndex = index;
    if (CPropertyPage* page = GetActivePage())
        page->raise();
    if (m_pTabs) {
        // Blocked so that setting the tab does not come back through OnTabChanged into
        // SetActivePage.
        const QSignalBlocker blocker(m_pTabs);
        m_pTabs->setCurrentIndex(index);
    }
}

bool CMySheet::SetActivePage(int index)
{
    if (index < 0 || index >= GetPageCount())
        return false;
    // Choosing the page already shown does not ask it to accept its values.
    if (index == m_activeIndex)
        return true;
    if (CPropertyPage* leaving = GetActivePage(); leaving && !leaving->OnKillActive()) {
        // A click has already moved the tab to the new index, so the refusing page's tab is
        // selected again.
        ShowPage(m_activeIndex); // the tab goes back to the page that refused
        return false;
    }
    ShowPage(index);
    PostFitActivePage();
    return true;
}

void CMySheet::OnTabChanged(int index) { SetActivePage(index); }

void CMySheet::StepPage(int delta)
{
    const int count = GetPageCount();
    if (count == 0)
        return;
    // The index wraps: with 3 pages, stepping back from 0 gives (0 - 1 + 3) % 3 = 2. Focus moves
    // to the tabs only when the change succeeded.
    if (SetActivePage((m_activeIndex + delta + count) % count))
        m_pTabs->setFocus(Qt::TabFocusReason);
}

void CMySheet::PostFitActivePage()
{
    // Queued, as the private message was posted: the move comes after everything the tab
    // change itself does to the page.
    QMetaObject::invokeMethod(this, &CMySheet::OnFitActivePage, Qt::QueuedConnection);
}

void CMySheet::OnFitActivePage()
{
    if (CPropertyPage* page = GetActivePage()) {
        page->setGeometry(m_pageRect);
        page->update();
    }
}

void CMySheet::OnOK()
{
    // Only the active page is asked here; the other pages were asked as they were left.
    if (CPropertyPage* page = GetActivePage(); page && !page->OnKillActive())
        return;
    accept();
}
