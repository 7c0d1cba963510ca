#pragma once
// Restore BIOS...: every saved copy of the chip with its date, what it was taken before, its
// size and a thumbnail of its logo. The chosen one is checked and confirmed here (a No comes
// back to the list) and programmed through the progress window once the list has closed;
// copies can be deleted one at a time, or the old ones beyond KEEP_BACKUPS all at once.

#include "bios/chiplogo.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;

class CRestoreDlg : public QDialog {
    Q_OBJECT
public:
    enum Column { kColFile, kColDate, kColNote, kColSize, kColLogo, kColumnCount };

    explicit CRestoreDlg(std::vector<BackupEntry> backups, QWidget* parent = nullptr);

    QTreeWidget* list() const { return m_pList; }
    QPushButton* restoreButton() const { return m_pRestore; }
    QPushButton* deleteButton() const { return m_pDelete; }
    QPushButton* deleteOldButton() const { return m_pDeleteOld; }
    // The chosen backup's path; empty when none is selected.
    std::string SelectedPath() const;

private:
    void Fill(std::vector<BackupEntry> backups);
    const BackupEntry* Selected() const;
    void OnRestore();
    void OnDelete();
    void OnDeleteOld();

    std::vector<BackupEntry> m_backups;
    QTreeWidget* m_pList = nullptr;
    QPushButton* m_pRestore = nullptr;
    QPushButton* m_pDelete = nullptr;
    QPushButton* m_pDeleteOld = nullptr;
};

// Checks the backup at `path` for this chip (a box says why not) and asks whether to program
// it. True when the user said yes.
bool ConfirmRestore(const std::string& path);

// ConfirmRestore, then programs it. True when the chip now holds it.
bool RestoreBackup(const std::string& path, QWidget* parent);

// The command: lists the backups (or says there are none) and restores the chosen one.
void RestoreBios(QWidget* parent);
