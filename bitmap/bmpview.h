#pragma once
// The preview pane: the selected bitmap, scaled to fit, on a light-grey background.

#include "platform/commands.h"

#include <QWidget>

class CLogoDoc;

class CBmpView : public QWidget, public CCmdTarget {
    Q_OBJECT
public:
    // Stores itself in the document's `m_pBmpView` as soon as it exists.
    explicit CBmpView(CLogoDoc* document, QWidget* parent = nullptr);
    ~CBmpView() override;

    CLogoDoc* GetDocument() const { return m_pDocument; }

private:
    CLogoDoc* m_pDocument;
};
