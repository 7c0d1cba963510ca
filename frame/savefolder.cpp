/*
 * Picks the folder a save dialog opens in: the path selected in the main window's folder tree when
 * it is an existing folder, else the Pictures folder, else home.
 */
#include "frame/savefolder.h"

#include "app/logodoc.h"
#include "browser/tview.h"
#include "frame/mainframe.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString SaveDialogFolder(const QString& browsed)
{
    if (!browsed.isEmpty() && QFileInfo(browsed).isDir())
        return browsed;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

QString SaveDialogFolderFor(const QWidget* window)
{
    QString browsed;
    // window() climbs to the top-level widget, so any widget inside the main frame finds it; any
    // other top-level window casts to null and gets only the fallbacks.
    const auto* frame = qobject_cast<const CMainFrame*>(window ? window->window() : nullptr);
    if (frame && frame->GetDocument() && frame->GetDocument()->m_pTreeView)
        browsed = QString::fromStdString(frame->GetDocument()->m_pTreeView->GetSelectedPath());
    return SaveDialogFolder(browsed);
}
