#pragma once
// The folder tree pane.

#include "platform/commands.h"

#include <QWidget>

class CLogoDoc;

class CTView : public QWidget, public CCmdTarget {
    Q_OBJECT
public:
    // Stores itself in the document's `m_pTreeView` as soon as it exists.
    explicit CTView(CLogoDoc* document, QWidget* parent = nullptr);
    ~CTView() override;

    CLogoDoc* GetDocument() const { return m_pDocument; }

    // Selects the parent of the selected folder, if it has one; CanGoUp says whether it has.
    void UpOneLevel();
    bool CanGoUp() const;

private:
    CLogoDoc* m_pDocument;
};
