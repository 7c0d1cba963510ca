/*
 * Shows the saved copies of the chip in a list, checks and confirms the one chosen, and has it
 * programmed. RestoreBios reads ListBackups and opens CRestoreDlg. The dialog closes with Accepted
 * only after ConfirmRestore got a Yes, and only then is the path sent through RunPipelineWindow as
 * a Restore job. The dialog keeps m_backups in the same order as the tree's rows, so a row index
 * is an index into the vector. Each delete rebuilds both from disk through Fill(ListBackups()).
 * ConfirmRestore is also the first half of RestoreBackup, so both entry points check and ask in
 * the same way.
 */
#include "bios/restoredlg.h"

#include "app/settings.h"
#include "bios/backupstore.h"
#include "bios/progressdlg.h"
#include "platform/messagebox.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using platform::AppMessageBox;
using platform::MbButtons;
using platform::MbIcon;

namespace {

// The English locale groups digits with commas whatever the system's locale is, so 1048576 becomes
// "1,048,576".
QString Thousands(qint64 n) { return QLocale(QLocale::English).toString(static_cast<qlonglong>(n)); }

// A fixed locale and pattern give every machine the same text, for example "2024-01-31 09:05:00"
// for that moment.
QString DateText(const QDateTime& date)
{
    return QLocale(QLocale::English).toString(date, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A copy whose note is empty is shown and described as "not recorded", both in the list and in the
// delete question.
QString NoteText(const QString& note)
{
    return note.isEmpty() ? QStringLiteral("not recorded") : note;
}

// How many copies the button keeps: the setting, or its default when the setting keeps all.
// Nothing, with the reason, when the setting is not a number.
std::optional<int> KeepForButton(QString& why)
{
    const std::optional<int> keep = KeepBackupsSetting(why);
    if (!keep)
        return std::nullopt;
    // A setting above zero is used as it is (5 keeps 5). Zero or less falls back to
    // settings::KEEP_BACKUPS.def, so the button always has a positive count to plan with.
    return *keep > 0 ? *keep : settings::KEEP_BACKUPS.def;
}

} // namespace

CRestoreDlg::CRestoreDlg(std::vector<BackupEntry> backups, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Restore BIOS"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Saved copies of the BIOS, oldest first. "
                                                "Choose the one to program back:"),
                                 this));
    m_pList = new QTreeWidget(this);
    m_pList->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Date"), QStringLiteral("Taken"),
                              QStringLiteral("Size"), QStringLiteral("Logo")});
    m_pList->setRootIsDecorated(false);
    // 64x48 matches the size Fill scales each thumbnail to and the size of the blank picture it
    // makes for rows without a logo.
    m_pList->setIconSize(QSize(64, 48));
    m_pList->setUniformRowHeights(true);
    m_pList->setAllColumnsShowFocus(true);
    layout->addWidget(m_pList, 1);

    auto* buttons = new QDialogButtonBox(this);
    m_pRestore = buttons->addButton(QStringLiteral("&Restore..."), QDialogButtonBox::ActionRole);
    m_pDelete = buttons->addButton(QStringLiteral("&Delete..."), QDialogButtonBox::ActionRole);
    m_pDeleteOld = buttons->addButton(QStringLiteral("Delete &Old Backups..."), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close);
    m_pRestore->setDefault(true);
    // Restore and Delete follow the current row. Fill switches them off and then makes a row
    // current, and that fires this lambda to switch them back on.
    connect(m_pList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        m_pRestore->setEnabled(current != nullptr);
        m_pDelete->setEnabled(current != nullptr);
    });
    // Activating a row (double-click or Enter) takes the same path as the Restore button,
    // including the check and the Yes/No question.
    connect(m_pList, &QTreeWidget::itemActivated, this, &CRestoreDlg::OnRestore);
    connect(m_pRestore, &QPushButton::clicked, this, &CRestoreDlg::OnRestore);
    connect(m_pDelete, &QPushButton::clicked, this, &CRestoreDlg::OnDelete);
    connect(m_pDeleteOld, &QPushButton::clicked, this, &CRestoreDlg::OnDeleteOld);
    // Close leaves exec with Rejected, so RestoreBios programs nothing.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Fill must run after the buttons exist: it enables and disables them, and the setCurrentItem
    // call inside it triggers the lambda above, which uses them.
    Fill(std::move(backups));
    m_pList->setFocus();
    resize(1000, 380);
}

// Rows are appended in vector order, and Selected depends on row i being m_backups[i]. Any pointer
// from Selected is stale after this, because m_backups is replaced.
void CRestoreDlg::Fill(std::vector<BackupEntry> backups)
{
    m_backups = std::move(backups);
    m_pList->clear();
    for (const BackupEntry& b : m_backups) {
        auto* item = new QTreeWidgetItem(m_pList);
        item->setText(kColFile, b.name);
        item->setText(kColDate, DateText(b.date));
        item->setText(kColNote, NoteText(b.note));
        item->setText(kColSize, Thousands(b.size));
        item->setTextAlignment(kColSize, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(kColLogo, BackupLogoText(b.logo));
        // A copy without a logo to show gets a blank picture of the same size: every row is
        // as high as one with a picture, and the texts line up.
        if (!b.logo.picture.image.isNull()) {
            item->setIcon(kColLogo, QIcon(QPixmap::fromImage(b.logo.picture.image.scaled(
                                        64, 48, Qt::KeepAspectRatio, Qt::FastTransformation))));
        } else {
            QPixmap blank(m_pList->iconSize());
            blank.fill(Qt::transparent);
            item->setIcon(kColLogo, QIcon(blank));
        }
    }
    // Columns are sized once all rows are in, so each one fits its widest cell.
    for (int c = 0; c < kColumnCount; ++c)
        m_pList->resizeColumnToContents(c);
    // With an empty list, Restore, Delete and Delete Old all stay off and no row is current.
    m_pRestore->setEnabled(false);
    m_pDelete->setEnabled(false);
    m_pDeleteOld->setEnabled(!m_backups.empty());
    // The last row becomes current, and through currentItemChanged that enables Restore and
    // Delete.
    if (!m_backups.empty())
        m_pList->setCurrentItem(m_pList->topLevelItem(static_cast<int>(m_backups.size()) - 1));
}

const BackupEntry* CRestoreDlg::Selected() const
{
    // With no current item, indexOfTopLevelItem returns -1, and the range check turns that into
    // nullptr.
    const int row = m_pList->indexOfTopLevelItem(m_pList->currentItem());
    if (row < 0 || row >= static_cast<int>(m_backups.size()))
        return nullptr;
    return &m_backups[static_cast<std::size_t>(row)];
}

std::string CRestoreDlg::SelectedPath() const
{
    const BackupEntry* b = Selected();
    return b ? b->path : std::string();
}

void CRestoreDlg::OnRestore()
{
    // Only a Yes closes the list; a No, or a copy that cannot go into this chip, comes back
    // to it so that another can be chosen.
    const std::string path = SelectedPath();
    // An empty path means no row is current, so nothing is checked or asked.
    if (!path.empty() && ConfirmRestore(path))
        accept();
}

void CRestoreDlg::OnDelete()
{
    const BackupEntry* b = Selected();
    if (!b)
        return;
    QString text = QStringLiteral("Delete the backup %1 (%2, %3, %4 bytes)?\nIt cannot be undone.")
                       .arg(b->name, NoteText(b->note), DateText(b->date), Thousands(b->size));
    // The original copy gets an extra warning, because no later backup can stand in for it.
    if (IsOriginalBackupName(b->name))
        text += QStringLiteral("\nIt is the first copy of this chip, from before the program "
                               "changed it; no later copy can take its place.");
    if (AppMessageBox(text, MbButtons::YesNo, MbIcon::Question) != platform::IDYES)
        return;
    QString why;
    // A failed delete is reported, but the list is still refilled from disk, so it shows what is
    // actually left. b points into m_backups and is not used after Fill replaces that vector.
    if (!DeleteBackups({b->path}, why))
        AppMessageBox(QStringLiteral("The backup cannot be deleted: %1.").arg(why));
    Fill(ListBackups());
}

void CRestoreDlg::OnDeleteOld()
{
    QString why;
    const std::optional<int> setting = KeepForButton(why);
    // A KEEP_BACKUPS value that is not a number stops the action before any plan is made.
    if (!setting) {
        AppMessageBox(QStringLiteral("No backup is deleted: %1.").arg(why));
        return;
    }
    const int keep = *setting;
    const PrunePlan plan = PlanPrune(keep);
    const QString kept = QStringLiteral("The original and the newest %1 are kept.").arg(keep);
    // With nothing beyond the count to remove, only an information box is shown.
    if (plan.paths.empty()) {
        AppMessageBox(QStringLiteral("There are no old backups to delete. ") + kept, MbButtons::Ok,
                      MbIcon::Information);
        return;
    }
    const int count = static_cast<int>(plan.paths.size());
    // The plural ending follows the count: 1 gives "backup", and 3 gives "backups".
    const QString question =
        QStringLiteral("Delete the %1 oldest backup%2 (%3 bytes)?\n%4\nThey cannot be brought back.")
            .arg(count)
            .arg(count == 1 ? QString() : QStringLiteral("s"))
            .arg(Thousands(plan.bytes), kept);
    if (AppMessageBox(question, MbButtons::YesNo, MbIcon::Question) != platform::IDYES)
        return;
    if (!DeleteBackups(plan.paths, why))
        AppMessageBox(QStringLiteral("Some backups cannot be deleted: %1.").arg(why));
    Fill(ListBackups());
}

bool ConfirmRestore(const std::string& path)
{
    const QString name = QString::fromStdString(path);
    QString why;
    // A copy that does not suit this chip is refused with the reason, and nothing is asked. The
    // dialog then stays open.
    if (!CheckBackupForChip(path, why)) {
        AppMessageBox(QStringLiteral("%1 cannot be restored: %2.").arg(name, why));
        return false;
    }
    const QString note = ReadBackupNote(path);
    // The note goes in parentheses only when one was recorded. An empty note adds nothing to the
    // question.
    const QString taken = note.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(note);
    return AppMessageBox(QStringLiteral("Program %1%2 into the BIOS?\nThe BIOS as it is now is "
                                        "kept as a backup first.")
                             .arg(name, taken),
                         MbButtons::YesNo, MbIcon::Question) == platform::IDYES;
}

namespace {

bool ProgramBackup(const std::string& path, QWidget* parent)
{
    PipelineRequest request;
    request.job = PipelineJob::Restore;
    request.image = path;
    // Only a Programmed outcome counts as success. A cancelled or failed run returns false.
    return RunPipelineWindow(request, parent).outcome == PipelineOutcome::Programmed;
}

} // namespace

bool RestoreBackup(const std::string& path, QWidget* parent)
{
    // The && short-circuits, so nothing is programmed unless the check passed and the user said
    // Yes.
    return ConfirmRestore(path) && ProgramBackup(path, parent);
}

void RestoreBios(QWidget* parent)
{
    std::vector<BackupEntry> backups = ListBackups();
    // With no copies, the command names BackupDir in a box and opens no dialog.
    if (backups.empty()) {
        AppMessageBox(QStringLiteral("There are no saved copies of the BIOS in %1 yet.")
                          .arg(QString::fromStdString(BackupDir())),
                      MbButtons::Ok, MbIcon::Information);
        return;
    }
    CRestoreDlg dlg(std::move(backups), parent);
    // The dialog has checked the copy and had the user's Yes before it closed.
    if (dlg.exec() != QDialog::Accepted || dlg.SelectedPath().empty())
        return;
    // The return value is dropped here, because the progress window reports the result itself.
    ProgramBackup(dlg.SelectedPath(), parent);
}
