/*
 * Turns one picture file into a logo bitmap through the New Logo dialog, or adds a dropped bitmap
 * that already has a logo format straight to the logo list. The picture is loaded, the dialog is
 * built with the board's offered targets, logo space and EPA offers, and its accept handler checks
 * the name, confirms an oversize or an overwrite and writes the file. Only after a write does
 * control come back to the panes to refresh, select and add. Each pane is reached through a
 * NewLogoPanes callback, and each callback is checked before it is called.
 */
#include "picture/newlogocommand.h"
#include "platform/programdir.h"

#include "app/boardinfo.h"
#include "app/logodoc.h"
#include "bitmap/bmpfile.h"
#include "browser/lview.h"
#include "browser/tview.h"
#include "library/formatthousands.h"
#include "library/virtuallist.h"
#include "picture/newlogodlg.h"
#include "platform/messagebox.h"
#include "bios/toolrunner.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

using platform::AppMessageBox;
using platform::MbButtons;

namespace {

// FormatThousands takes a 32-bit value, so larger counts are clamped first: 3,000,000,000 shows as
// 2,147,483,647.
QString Bytes(std::int64_t n)
{
    return QString::fromStdString(
        FormatThousands(static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX))));
}

// "/a/b.png" gives "/a", "/b.png" gives "/", and a bare "b.png" gives "." so the logo lands beside
// the picture.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool FileExists(const std::string& path)
{
    return QFileInfo::exists(QFile::decodeName(path.c_str()));
}

// A slash is added only when the folder lacks a trailing one, so "/a/" and "/a" both give
// "/a/name". An empty folder gives a path under the root.
std::string Join(const std::string& folder, const QString& name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + QFile::encodeName(name).toStdString();
}

} // namespace

// Each lambda captures the document and reads its pane pointer at call time, so a pane that is
// null by then is skipped. The document must outlive the returned panes.
NewLogoPanes DocumentNewLogoPanes(CLogoDoc* document)
{
    NewLogoPanes panes;
    panes.parent = document->m_pTreeView ? document->m_pTreeView->window() : nullptr;
    panes.getSelectedPath = [document] {
        return document->m_pTreeView ? document->m_pTreeView->GetSelectedPath() : std::string();
    };
    panes.refreshFileList = [document] {
        if (document->m_pTreeView)
            document->m_pTreeView->RefreshFileList();
    };
    panes.selectItemByName = [document](const QString& name) {
        if (document->m_pListView)
            document->m_pListView->SelectItemByName(name);
    };
    panes.addToList = [document](const std::string& path) {
        if (document->m_pLogoList)
            document->m_pLogoList->AddToList(path);
    };
    return panes;
}

// The suffix is lowercased first, so "photo.JPG" is checked as "jpg". A name without a suffix is
// never a picture.
bool IsPictureFileName(const QString& name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix.isEmpty())
        return false;
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return formats.contains(suffix.toLatin1());
}

QString PictureFileFilter()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("Pictures (%1);;All files (*)").arg(patterns.join(QLatin1Char(' ')));
}

// With "cat.png" in a folder that holds cat.bmp and cat-logo.bmp, this returns "cat-logo2". The
// first try has no number, and the loop ends only at a free name.
QString DefaultLogoName(const std::string& folder, const std::string& picturePath)
{
    QString base = QFileInfo(QFile::decodeName(picturePath.c_str())).completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("logo");
    if (!FileExists(Join(folder, base + QStringLiteral(".bmp"))))
        return base;
    for (int n = 1;; ++n) {
        const QString name = base + QStringLiteral("-logo") + (n > 1 ? QString::number(n) : QString());
        if (!FileExists(Join(folder, name + QStringLiteral(".bmp"))))
            return name;
    }
}

// QSaveFile renames over the target only on commit, so a failed or short write leaves an existing
// file as it was.
bool WriteLogoFile(const std::string& path, const QByteArray& bmp, QString* error)
{
    QSaveFile file(QFile::decodeName(path.c_str()));
    if (file.open(QIODevice::WriteOnly) && file.write(bmp) == bmp.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

std::string NewLogoFromPicture(const NewLogoPanes& panes, const std::string& picturePath)
{
    const QString pictureName = QFileInfo(QFile::decodeName(picturePath.c_str())).fileName();
    QString error;
    const QImage picture = LoadPicture(QFile::decodeName(picturePath.c_str()), &error);
    if (picture.isNull()) {
        AppMessageBox(QStringLiteral("Can not read the picture %1: %2").arg(pictureName, error),
                      MbButtons::Ok);
        return {};
    }

    // With no folder selected in the tree, the logo goes to the picture's own folder.
    std::string folder = panes.getSelectedPath ? panes.getSelectedPath() : std::string();
    if (folder.empty())
        folder = FolderOf(picturePath);

    CNewLogoDlg dialog(picture, pictureName, OfferedTargets(g_logoFormat, g_logoPalette), g_logoSpace,
                       platform::StateDir(platform::StateKind::Data), DefaultLogoName(folder, picturePath), panes.parent);
    // The small logo too: in the board's own form and size when its BIOS holds one, else in
    // either form.
    bool boardForm = false;
    // boardForm is set only when the board's BIOS holds its own small logo. In that case only that
    // form and size are offered.
    const EpaPictureSettings epa = EpaSettingsForBoard(platform::StateDir(platform::StateKind::Data), &boardForm);
    if (boardForm) {
        dialog.OfferEpaLogo(epa.form, epa.size);
    } else {
        dialog.OfferEpaLogo(award::EpaForm::Cell);
        dialog.OfferEpaLogo(award::EpaForm::Awbm);
    }
    std::string written;
    QString writtenName;
    // Returning false keeps the dialog open for another try. written and writtenName are set only
    // after a successful write, which is why the caller tests written after exec.
    dialog.SetAcceptHandler([&](const QString& fileName, const FitResult& result) {
        const QString name = fileName.trimmed();
        if (name.isEmpty()) {
            AppMessageBox(QStringLiteral("Empty Filename!"), MbButtons::Ok);
            return false;
        }
        if (name.contains(QLatin1Char('/')) || name == QStringLiteral(".") || name == QStringLiteral("..")) {
            AppMessageBox(QStringLiteral("A file name can not contain \"/\"."), MbButtons::Ok);
            return false;
        }
        // Asked only when the dialog has a size for the logo that does not fit. For 10,000 bytes
        // against a space of 9,000, the user is told 1,001 more.
        if (result.bytes && !result.fits &&
            AppMessageBox(QStringLiteral("This logo takes %1 bytes, %2 more than the board's logo space "
                                         "of %3 bytes: it will not fit. Save it anyway?")
                              .arg(Bytes(*result.bytes), Bytes(*result.bytes - g_logoSpace + 1),
                                   Bytes(g_logoSpace)),
                          MbButtons::YesNo) != platform::IDYES)
            return false;
        const QString fileNameBmp = name + QStringLiteral(".bmp");
        const std::string path = Join(folder, fileNameBmp);
        // Declining the overwrite returns false, so the user can change the name in the same
        // dialog.
        if (FileExists(path) &&
            AppMessageBox(QStringLiteral("%1 already exists. Do you want to replace it?").arg(fileNameBmp),
                          MbButtons::YesNo) != platform::IDYES)
            return false;
        QString why;
        if (!WriteLogoFile(path, result.bmp, &why)) {
            AppMessageBox(QStringLiteral("Can not create the file %1: %2")
                              .arg(QFile::decodeName(path.c_str()), why),
                          MbButtons::Ok);
            return false;
        }
        written = path;
        writtenName = fileNameBmp;
        return true;
    });
    if (panes.aboutToShow)
        panes.aboutToShow(dialog);
    // Accepted without a write still counts as nothing written.
    if (dialog.exec() != QDialog::Accepted || written.empty())
        return {};

    if (panes.refreshFileList)
        panes.refreshFileList();
    if (panes.selectItemByName)
        panes.selectItemByName(writtenName);
    // The logo list holds full-screen logos; an EPA logo is written and selected only.
    if (panes.addToList && !dialog.ChosenEpaLogo())
        panes.addToList(written);
    return written;
}

std::string OnNewLogoFromPicture(const NewLogoPanes& panes)
{
    std::string start = panes.getSelectedPath ? panes.getSelectedPath() : std::string();
    const QString path = QFileDialog::getOpenFileName(
        panes.parent, QStringLiteral("New Logo from Picture"), QFile::decodeName(start.c_str()),
        PictureFileFilter());
    if (path.isEmpty())
        return {};
    return NewLogoFromPicture(panes, QFile::encodeName(path).toStdString());
}

// The first 30 bytes must hold the "BM" signature, the width at offset 18, the height at 22 and
// the bit count at 28 before the logo check is asked. A dropped picture that is handed to the
// dialog returns true even when it cannot be read or the dialog is cancelled.
bool OpenDroppedPicture(const NewLogoPanes& panes, const std::string& path)
{
    BmpHeaders headers;
    if (IsBmpFileName(path) && ReadBmpHeaders(path, &headers) && headers.has(0, 30) &&
        headers.u16(0) == 0x4D42 &&
        IsLogoFormat(headers.u16(28), headers.i32(18), headers.i32(22))) {
        if (panes.addToList)
            panes.addToList(path);
        return true;
    }
    if (!IsPictureFileName(QFile::decodeName(path.c_str())))
        return false;
    NewLogoFromPicture(panes, path);
    return true;
}
