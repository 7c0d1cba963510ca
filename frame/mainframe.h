#pragma once
// The program's only top-level window.

#include <QMainWindow>

class CLogoDoc;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(CLogoDoc* document, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Builds the panes, bars and placement; false when the window cannot be made.
    bool Create();

    CLogoDoc* GetDocument() const { return m_pDocument; }

private:
    void UpdateCaption();

    CLogoDoc* m_pDocument;
};
