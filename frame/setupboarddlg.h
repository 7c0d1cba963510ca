#pragma once
// System > Set Up for This Board...: reads the chip on a worker thread while the window
// keeps working, shows what the image says about the board (the same findings as the
// command line's `setup`), and writes Board.ini's [BOARD] keys and sample.bin only when the
// user says so. The program then asks the board again, so the window follows at once.

#include "app/boardsetup.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class CBackgroundJob;

// The board's image as read, or why it could not be.
struct BoardImageRead {
    bool ok = false;
    award::Bytes image;
    QString failure;
};
// Reads the image; `stop` turns true when the dialog is closed meanwhile.
using BoardImageReader = std::function<BoardImageRead(const std::function<bool()>& stop)>;

// The chip's content, saved with the flash utility into a private file. Any bytes it holds
// are returned, so that the findings can say what is wrong with them.
BoardImageRead ReadBoardImageFromChip(const std::function<bool()>& stop);

class CSetupBoardDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSetupBoardDlg(QWidget* parent = nullptr, BoardImageReader reader = ReadBoardImageFromChip);
    ~CSetupBoardDlg() override;

    QPushButton* writeButton() const { return m_pWrite; }
    QPlainTextEdit* findingsView() const { return m_pFindings; }
    QLabel* statusLabel() const { return m_pStatus; }
    QPushButton* detailsButton() const { return m_pDetails; }
    bool reading() const;

    // Writes the keys, sample.bin and the original backup, then asks the board again.
    void OnWrite();

    void reject() override;

private:
    void OnRead();

    struct Job {
        BoardImageRead read;
        BoardSetupFindings findings;
    };
    std::shared_ptr<Job> m_job;
    CBackgroundJob* m_pReading = nullptr;
    QLabel* m_pStatus = nullptr;
    QProgressBar* m_pBusy = nullptr;
    QPlainTextEdit* m_pFindings = nullptr;
    QPushButton* m_pWrite = nullptr;
    QPushButton* m_pClose = nullptr;
    QPushButton* m_pDetails = nullptr; // shows the evidence under the findings
    void ShowFindings();
};

// Asks the board library again after Board.ini changed, and has the logo list judge its
// rows against the new form and space. False (after the library's own box) when the board
// is no longer accepted.
bool FollowBoardSettings(QWidget* window);

// The command: opens the dialog over `parent`; it deletes itself when closed.
CSetupBoardDlg* SetUpForBoard(QWidget* parent);
