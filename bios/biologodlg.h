#pragma once
// The window of Show BIOS Logo: the full-screen logo the BIOS holds now, its format and
// size, and "Save Logo As..." (BMP or PNG).

#include "bios/chiplogo.h"

#include <QDialog>

class QLabel;

// The types Save Logo As offers: a BMP in the board's own logo form (the default) and a PNG.
extern const QString kBmpLogoFilter;
extern const QString kPngPictureFilter;
// `path` with the suffix of the chosen type when it has none of its own.
QString WithChosenSuffix(const QString& path, const QString& filter);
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

class CBackgroundJob;

// The small window while Show BIOS Logo saves the chip: what runs, and Cancel, which ends
// the flash utility at once (a save changes nothing on the chip). The save runs as a
// background job under the flash utility's limit.
class CReadChipDlg : public QDialog {
    Q_OBJECT
public:
    explicit CReadChipDlg(QWidget* parent = nullptr);

    // Reads the chip's logo; returns when the save has ended, the window answering meanwhile.
    ChipLogo Run();
    QPushButton* cancelButton() const { return m_pCancel; }

public Q_SLOTS:
    void reject() override;

private:
    CBackgroundJob* m_pJob = nullptr;
    QLabel* m_pText = nullptr;
    QPushButton* m_pCancel = nullptr;
    ChipLogo m_logo;
};

// Show BIOS Logo: saves the chip (the window keeps working meanwhile, and Cancel stops it),
// then shows its logo, or says that the BIOS holds none, or why it could not be read; for a
// chip that looks damaged it offers Restore BIOS.
void ShowBiosLogo(QWidget* parent);
