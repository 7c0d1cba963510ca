#pragma once
// The window of Show BIOS Logo: the full-screen logo the BIOS holds now and, beside it, the
// small EPA logo at the top right of the power-on screen, each with its form and size, and
// "Save Logo As..." and "Save EPA Logo As..." (BMP or PNG).

#include "bios/chiplogo.h"

#include <QDialog>

class QLabel;

// The types Save Logo As offers: a BMP in the board's own logo form (the default) and a PNG.
extern const QString kBmpLogoFilter;
extern const QString kPngPictureFilter;
// `path` with the suffix of the chosen type when it has none of its own.
QString WithChosenSuffix(const QString& path, const QString& filter);
class QPushButton;

// The EPA logo as the window shows it: twice its size, pixel for pixel (it is small), or
// smaller when that would not fit 480 x 360.
QImage EpaShownImage(const QImage& epa);

class CBiosLogoDlg : public QDialog {
    Q_OBJECT
public:
    // Both logos of `logo`: the full-screen one when Found (else why not), the EPA logo in
    // any state but NotRead.
    explicit CBiosLogoDlg(const ChipLogo& logo, QWidget* parent = nullptr);
    // A full-screen logo alone.
    explicit CBiosLogoDlg(const LogoPicture& picture, QWidget* parent = nullptr);

    QLabel* picture() const { return m_pPicture; }
    QPushButton* saveButton() const { return m_pSave; }
    QPushButton* saveEpaButton() const { return m_pSaveEpa; }
    QLabel* epaPicture() const { return m_pEpaPicture; }
    QLabel* epaText() const { return m_pEpaText; }
    // Ask for a file name and write the full-screen logo or the EPA logo; say why when they
    // cannot.
    void OnSaveLogoAs();
    void OnSaveEpaLogoAs();

private:
    ChipLogo m_logo;
    QLabel* m_pPicture = nullptr;
    QLabel* m_pEpaPicture = nullptr;
    QLabel* m_pEpaText = nullptr;
    QPushButton* m_pSave = nullptr;
    QPushButton* m_pSaveEpa = nullptr;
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
