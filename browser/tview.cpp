#include "browser/tview.h"

#include "app/logodoc.h"

CTView::CTView(CLogoDoc* document, QWidget* parent) : QWidget(parent), m_pDocument(document)
{
    m_pDocument->m_pTreeView = this;
}

CTView::~CTView() = default;

void CTView::UpOneLevel() {}

bool CTView::CanGoUp() const { return false; }
