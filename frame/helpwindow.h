#pragma once
// The help file shown in a window of the program's own, for a desktop that has no web
// browser to show it: the shipped help is plain HTML with relative links, which a text
// browser follows. Not modal: the user reads it beside the main window. Escape or Close
// closes it.

#include <QDialog>

class QTextBrowser;
class QUrl;

class CHelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit CHelpWindow(const QUrl& helpFile, QWidget* parent = nullptr);
    QTextBrowser* Browser() const { return m_pBrowser; }

private:
    QTextBrowser* m_pBrowser;
};
