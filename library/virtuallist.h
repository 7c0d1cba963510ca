#pragma once
// The logo list pane: one row per candidate logo, with its size and whether it fits.

#include "platform/commands.h"

#include <QWidget>

class CLogoDoc;

class CVirtualList : public QWidget, public CCmdTarget {
    Q_OBJECT
public:
    // Stores itself in the document's `m_pLogoList` as soon as it exists.
    explicit CVirtualList(CLogoDoc* document, QWidget* parent = nullptr);
    ~CVirtualList() override;

    CLogoDoc* GetDocument() const { return m_pDocument; }

private:
    CLogoDoc* m_pDocument;
};
