#include "newbitmap/newbitmapcommand.h"

#include "newbitmap/blankbitmap.h"
#include "newbitmap/mysheet.h"
#include "newbitmap/newbitmappages.h"
#include "platform/messagebox.h"

#include <QFile>

using platform::AppMessageBox;
using platform::MbButtons;

std::string OnFileNew(const NewBitmapPanes& panes)
{
    std::string folder = panes.getSelectedPath ? panes.getSelectedPath() : std::string();
    if (folder.empty()) {
        AppMessageBox(QStringLiteral("Can not create new bitmap in current path"), MbButtons::Ok);
        return {};
    }
    if (folder.back() != '/')
        folder += '/';

    CMySheet sheet(QStringLiteral("Generate New Bitmap Options"), panes.parent, 0);
    auto* colorPage = new CColorPage;
    auto* resolutionPage = new CResolutionPage;
    auto* filenamePage = new CFilenamePage;
    sheet.AddPage(filenamePage);
    sheet.AddPage(colorPage);
    sheet.AddPage(resolutionPage);

    // The sheet comes back with the user's entries until they pass or the user cancels.
    for (;;) {
        if (sheet.DoModal() != platform::IDOK)
            return {};
        if (filenamePage->m_newName.isEmpty()) {
            AppMessageBox(QStringLiteral("Empty Filename!"), MbButtons::Ok);
            continue;
        }
        // The name is a file in the selected folder: a '/' would put it somewhere else
        // ("../name" beside the folder), and a NUL would cut it short.
        if (filenamePage->m_newName.contains(u'/') || filenamePage->m_newName.contains(QChar(0))) {
            AppMessageBox(QStringLiteral("Invalid Filename! A name cannot contain \"/\"."),
                          MbButtons::Ok);
            continue;
        }
        // A resolution too large for the header's field is as unusable as none.
        const std::uint32_t maxDpi = MaxBitmapDpi();
        if (resolutionPage->m_xDpi == 0 || resolutionPage->m_yDpi == 0 ||
            resolutionPage->m_xDpi > maxDpi || resolutionPage->m_yDpi > maxDpi) {
            AppMessageBox(QStringLiteral("Invalid Resolution!"), MbButtons::Ok);
            continue;
        }
        break;
    }

    const std::optional<NewBitmapFormat> format = NewBitmapFormatFor(colorPage->m_colorIndex);
    if (!format)
        return {}; // no colour button checked: the page never allows it
    const std::string path = folder + QFile::encodeName(filenamePage->m_newName).toStdString();
    if (!MakeNewBitmap(panes, path, format->width, format->height, resolutionPage->m_xDpi,
                       resolutionPage->m_yDpi, format->bitCount, format->useTemplatePalette))
        return {};
    return path + ".bmp";
}

bool MakeNewBitmap(const NewBitmapPanes& panes, const std::string& pathWithoutExtension,
                   int width, int height, std::uint32_t xDpi, std::uint32_t yDpi, int bitCount,
                   bool useTemplatePalette)
{
    const std::string filePath = pathWithoutExtension + ".bmp";
    if (!WriteBlankBitmap(filePath, width, height, xDpi, yDpi, bitCount, useTemplatePalette)) {
        AppMessageBox(QStringLiteral("Can not create the file %1").arg(QFile::decodeName(filePath.c_str())),
                      MbButtons::Ok);
        return false;
    }
    if (panes.refreshFileList)
        panes.refreshFileList();
    if (panes.editBitmap)
        panes.editBitmap(filePath);
    // The file list names its rows by file name with the extension.
    const std::size_t slash = filePath.rfind('/');
    const std::string fileName = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
    if (panes.selectItemByName)
        panes.selectItemByName(QFile::decodeName(fileName.c_str()));
    return true;
}
