/*
 * Builds and reads the fixed 256-byte drag block that carries a bitmap's path from the file list
 * to the logo list, and sends the document's two commands to the new-bitmap and new-logo code for
 * the panes stored in the document. The constructor sets the drag format's MIME type the first
 * time a document is made, so the format is known before any drag starts.
 */
#include "app/logodoc.h"

#include "newbitmap/newbitmapcommand.h"
#include "picture/newlogocommand.h"
#include "res/strings.h"

#include <cstring>

QString g_cfLogo;

std::optional<QByteArray> MakeLogoDragBlock(const std::string& path)
{
    // One byte must stay free for the terminating NUL, so 255 bytes is the longest path that fits;
    // a 256-byte path gives nothing.
    if (path.empty() || path.size() >= kLogoDragBlockSize)
        return std::nullopt;
    QByteArray block(kLogoDragBlockSize, '\0');
    std::memcpy(block.data(), path.data(), path.size());
    return block;
}

std::optional<std::string> ReadLogoDragBlock(const QByteArray& block)
{
    if (block.size() != kLogoDragBlockSize)
        return std::nullopt;
    const char* data = block.constData();
    const void* nul = std::memchr(data, '\0', static_cast<size_t>(block.size()));
    // A block with no NUL, an empty path or a path not starting with '/' is refused, so only
    // absolute paths come back.
    if (!nul || nul == data || data[0] != '/')
        return std::nullopt;
    return std::string(data, static_cast<const char*>(nul));
}

CLogoDoc::CLogoDoc(QObject* parent)
    : QObject(parent), m_title(res::LoadStringRes(res::AFX_IDS_UNTITLED))
{
    if (g_cfLogo.isEmpty())
        g_cfLogo = QStringLiteral("application/x-bootcrest-format");
}

void CLogoDoc::SetTitle(const QString& title)
{
    // An unchanged title emits no titleChanged.
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT titleChanged(title);
}

bool CLogoDoc::OnCmdMsg(int id)
{
    if (id == cmd::ID_FILE_NEW_LOGO) {
        OnNewLogoFromPicture(DocumentNewLogoPanes(this));
        return true;
    }
    if (id != cmd::ID_FILE_NEW)
        return false;
    OnFileNew();
    return true;
}

bool CLogoDoc::OnUpdateCmdUI(CCmdUI& ui)
{
    if (ui.m_nID != cmd::ID_FILE_NEW && ui.m_nID != cmd::ID_FILE_NEW_LOGO)
        return false;
    ui.Enable(true);
    return true;
}

void CLogoDoc::OnFileNew() { ::OnFileNew(DocumentNewBitmapPanes(this)); }
