#pragma once
// Restore BIOS...: every saved copy of the chip with its date, size and a thumbnail of its
// logo; the chosen one is checked, confirmed and programmed through the progress window.

#include "bios/chiplogo.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;

class CRestoreDlg : public QDialog {
    Q_OBJECT
public:
    explicit CRestoreDlg(std::vector<BackupEntry> backups, QWidget* parent = nullptr);

    QTreeWidget* list() const { return m_pList; }
    QPushButton* restoreButton() const { return m_pRestore; }
    // The chosen backup's path; empty when none is selected.
    std::string SelectedPath() const;

private:
    std::vector<BackupEntry> m_backups;
    QTreeWidget* m_pList = nullptr;
    QPushButton* m_pRestore = nullptr;
};

// Checks the backup at `path`, asks for confirmation and programs it. True when the chip
// now holds it.
bool RestoreBackup(const std::string& path, QWidget* parent);

// The command: lists the backups (or says there are none) and restores the chosen one.
void RestoreBios(QWidget* parent);
