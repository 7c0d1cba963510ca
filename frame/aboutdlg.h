#pragma once
// The About dialog: the program's "Readme.Txt" in a read-only text box, unselected, and the
// program's picture.

#include <QDialog>
#include <string>

class QPlainTextEdit;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

    // The most of the file the text box shows.
    static constexpr qint64 kReadmeLimit = 16384;

    // Where the bare name "Readme.Txt" is found: the program directory, the current
    // directory, then the folders of PATH. Empty when it is nowhere.
    static std::string FindReadme();

    QPlainTextEdit* m_wndReadme = nullptr;

private:
    void OnInitDialog();
    // Queued once the dialog is up (message 1125): the text shows with nothing selected.
    void OnClearSelection();
};

// Runs the About dialog modally, owned by `owner`.
void RunAboutDialog(QWidget* owner);
