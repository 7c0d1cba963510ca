#include "bitmap/bmpview.h"

#include "app/logodoc.h"

CBmpView::CBmpView(CLogoDoc* document, QWidget* parent) : QWidget(parent), m_pDocument(document)
{
    m_pDocument->m_pBmpView = this;
}

CBmpView::~CBmpView() = default;
