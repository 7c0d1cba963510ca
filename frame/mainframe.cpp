#include "frame/mainframe.h"

#include "app/logodoc.h"

CMainFrame::CMainFrame(CLogoDoc* document, QWidget* parent)
    : QMainWindow(parent), m_pDocument(document)
{
}

CMainFrame::~CMainFrame() = default;

bool CMainFrame::Create()
{
    connect(m_pDocument, &CLogoDoc::titleChanged, this, &CMainFrame::UpdateCaption);
    UpdateCaption();
    resize(600, 400);
    return true;
}

void CMainFrame::UpdateCaption()
{
    setWindowTitle(m_pDocument->GetTitle() + QStringLiteral(" - Bootcrest"));
}
