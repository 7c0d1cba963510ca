#include "library/biosupdate.h"

#include "bios/biospipeline.h"
#include "bios/progressdlg.h"
#include "bitmap/bmpfile.h"
#include "library/linkstore.h"
#include "library/logocheck.h"
#include "platform/filename.h"
#include "platform/fileutil.h"
#include "platform/messagebox.h"
#include "res/strings.h"

#include <QApplication>

bool ValidateBitmapAs(const std::string& bitmapPath, LogoKind logo)
{
    if (logo == LogoKind::FullScreen)
        return ValidateLogoBitmap(bitmapPath);
    // The list's own judgement of an EPA logo, in the list's words: the editor's reason.
    const LogoVerdict verdict = JudgeLogo(bitmapPath, 0, LogoKind::Epa);
    if (verdict.canBeLogo())
        return true;
    platform::AppMessageBox(QStringLiteral("%1 cannot be written as the EPA logo.\n%2.")
                                .arg(QString::fromStdString(platform::BaseName(bitmapPath)), LogoVerdictReason(verdict)));
    return false;
}

void UpdateBiosLogo(int index)
{
    if (index < 0 || index >= g_linkCount)
        return;
    const LinkRecord& entry = g_linkRecords[static_cast<std::size_t>(index)];
    if (entry.available == 0) {
        platform::AppMessageBox(res::LoadStringRes(res::IDS_TOO_LARGE));
        return;
    }
    const std::string path = ResolveStoredPath(FieldText(entry.path), g_programDir);
    const LogoKind logo = EntryLogoKind(entry);
    if (!ValidateBitmapAs(path, logo))
        return;
    // A failed copy has shown its message; programming whatever bios.Bmp an earlier update
    // left behind would write the wrong logo, so the update stops here.
    if (!CopyLogoToUtility(path))
        return;
    RunPipelineWindow(LogoUpdateRequest(path, logo), QApplication::activeWindow());
}
