#include "browser/lview.h"

#include "app/logodoc.h"

CLView::CLView(CLogoDoc* document, QWidget* parent) : QWidget(parent), m_pDocument(document)
{
    m_pDocument->m_pListView = this;
}

CLView::~CLView() = default;
