#pragma once
// The window of Show BIOS Logo: the full-screen logo the BIOS holds now, its format and
// size, and "Save Logo As..." (BMP or PNG).

#include "bios/chiplogo.h"

#include <QDialog>

class QLabel;
class QPushButton;

class CBiosLogoDlg : public QDialog {
    Q_OBJECT
public:
    CBiosLogoDlg(const LogoPicture& picture, QWidget* parent = nullptr);

    QPushButton* saveButton() const { return m_pSave; }
    // Asks for a file name and writes the picture; says why when it cannot.
    void OnSaveLogoAs();

private:
    LogoPicture m_picture;
    QLabel* m_pPicture = nullptr;
    QPushButton* m_pSave = nullptr;
};

// Show BIOS Logo: saves the chip (the window keeps working meanwhile), then shows its logo,
// or says that the BIOS holds none, or why it could not be read.
void ShowBiosLogo(QWidget* parent);
