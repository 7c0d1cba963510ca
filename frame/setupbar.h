#pragma once
// The message bar above the panes that says when the program is not set up for the BIOS
// on the chip (or was set up for another one), with a button that opens Set Up for This
// Board. It never stops the window: the panes work as before, and the bar goes once the
// program is set up for the chip's BIOS.

#include <QFrame>
#include <QString>

#include <string>

class QLabel;
class QPushButton;

// What the bar says for the board description and the last image read from the chip
// (sample.bin) in `stateDir`; empty when the program is set up for that BIOS, or when there
// is no image to tell by.
QString SetUpBarText(const std::string& stateDir);

class CSetUpBar : public QFrame {
    Q_OBJECT
public:
    explicit CSetUpBar(QWidget* parent = nullptr);

    // Reads the state again when Board.ini or sample.bin changed since the last look: shows
    // the bar with its text, or hides it.
    void Refresh();

    QLabel* label() const { return m_pText; }
    QPushButton* setUpButton() const { return m_pSetUp; }

private:
    QLabel* m_pText = nullptr;
    QString m_seen; // the two files' sizes and times at the last look
    QPushButton* m_pSetUp = nullptr;
};
