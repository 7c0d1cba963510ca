#include "bios/restoredlg.h"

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

QString Thousands(qint64 n) { return QLocale(QLocale::English).toString(static_cast<qlonglong>(n)); }

QString LogoText(const ChipLogo& logo)
{
    switch (logo.state) {
    case LogoFound::Found:
        return DescribeLogo(logo.picture);
    case LogoFound::None:
        return QStringLiteral("no logo");
    case LogoFound::Failed:
        break;
    }
    return QStringLiteral("not a BIOS image");
}

} // namespace

CRestoreDlg::CRestoreDlg(std::vector<BackupEntry> backups, QWidget* parent)
    : QDialog(parent), m_backups(std::move(backups))
{
    setWindowTitle(QStringLiteral("Restore BIOS"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Saved copies of the BIOS, oldest first. "
                                                "Choose the one to program back:"),
                                 this));
    m_pList = new QTreeWidget(this);
    m_pList->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Date"),
                              QStringLiteral("Size"), QStringLiteral("Logo")});
    m_pList->setRootIsDecorated(false);
    m_pList->setIconSize(QSize(64, 48));
    m_pList->setAllColumnsShowFocus(true);
    for (const BackupEntry& b : m_backups) {
        auto* item = new QTreeWidgetItem(m_pList);
        item->setText(0, b.name);
        item->setText(1, QLocale(QLocale::English).toString(b.date, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        item->setText(2, Thousands(b.size));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(3, LogoText(b.logo));
        if (!b.logo.picture.image.isNull())
            item->setIcon(3, QIcon(QPixmap::fromImage(b.logo.picture.image.scaled(
                                 64, 48, Qt::KeepAspectRatio, Qt::FastTransformation))));
    }
    for (int c = 0; c < 4; ++c)
        m_pList->resizeColumnToContents(c);
    layout->addWidget(m_pList, 1);

    auto* buttons = new QDialogButtonBox(this);
    m_pRestore = buttons->addButton(QStringLiteral("&Restore..."), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    m_pRestore->setEnabled(false);
    connect(m_pList, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { m_pRestore->setEnabled(current != nullptr); });
    connect(m_pList, &QTreeWidget::itemActivated, this, [this] { accept(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    if (!m_backups.empty())
        m_pList->setCurrentItem(m_pList->topLevelItem(static_cast<int>(m_backups.size()) - 1));
    m_pList->setFocus();
    resize(760, 360);
}

std::string CRestoreDlg::SelectedPath() const
{
    const int row = m_pList->indexOfTopLevelItem(m_pList->currentItem());
    if (row < 0 || row >= static_cast<int>(m_backups.size()))
        return {};
    return m_backups[static_cast<std::size_t>(row)].path;
}

bool RestoreBackup(const std::string& path, QWidget* parent)
{
    const QString name = QString::fromStdString(path);
    QString why;
    if (!CheckBackupForChip(path, why)) {
        AppMessageBox(QStringLiteral("%1 cannot be restored: %2.").arg(name, why));
        return false;
    }
    if (AppMessageBox(QStringLiteral("Program %1 into the BIOS?\nThe BIOS as it is now is kept "
                                     "as a backup first.")
                          .arg(name),
                      MbButtons::YesNo, MbIcon::Question) != platform::IDYES)
        return false;
    PipelineRequest request;
    request.job = PipelineJob::Restore;
    request.image = path;
    return RunPipelineWindow(request, parent).outcome == PipelineOutcome::Programmed;
}

void RestoreBios(QWidget* parent)
{
    std::vector<BackupEntry> backups = ListBackups();
    if (backups.empty()) {
        AppMessageBox(QStringLiteral("There are no saved copies of the BIOS in %1 yet.")
                          .arg(QString::fromStdString(BackupDir())),
                      MbButtons::Ok, MbIcon::Information);
        return;
    }
    CRestoreDlg dlg(std::move(backups), parent);
    if (dlg.exec() != QDialog::Accepted || dlg.SelectedPath().empty())
        return;
    RestoreBackup(dlg.SelectedPath(), parent);
}
