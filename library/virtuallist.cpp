#include "library/virtuallist.h"

#include "app/logodoc.h"

CVirtualList::CVirtualList(CLogoDoc* document, QWidget* parent) : QWidget(parent), m_pDocument(document)
{
    m_pDocument->m_pLogoList = this;
}

CVirtualList::~CVirtualList() = default;
