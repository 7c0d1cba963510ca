#pragma once
// The file list pane: the folders and bitmaps of the folder selected in the tree.

#include "platform/commands.h"

#include <QWidget>

class CLogoDoc;

class CLView : public QWidget, public CCmdTarget {
    Q_OBJECT
public:
    // Stores itself in the document's `m_pListView` as soon as it exists.
    explicit CLView(CLogoDoc* document, QWidget* parent = nullptr);
    ~CLView() override;

    CLogoDoc* GetDocument() const { return m_pDocument; }

    // The list's view style: 0 large icons, 1 details, 2 small icons, 3 list.
    int GetViewStyle() const { return m_nViewStyle; }
    void SetViewStyle(int style) { m_nViewStyle = style & 3; }

private:
    CLogoDoc* m_pDocument;
    int m_nViewStyle = 0;
};
