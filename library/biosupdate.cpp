#include "library/biosupdate.h"

#include "bios/biospipeline.h"
#include "bios/progressdlg.h"
#include "bitmap/bmpfile.h"
#include "library/linkstore.h"
#include "platform/filename.h"
#include "platform/fileutil.h"
#include "platform/messagebox.h"
#include "res/strings.h"

#include <QApplication>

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
    if (!ValidateLogoBitmap(path))
        return;
    // A failed copy has shown its message; programming whatever bios.Bmp an earlier update
    // left behind would write the wrong logo, so the update stops here.
    if (!CopyLogoToUtility(path))
        return;
    // The copy of the chip kept before programming is recorded under the picture's own name.
    PipelineRequest request;
    request.job = PipelineJob::Update;
    request.picture = platform::DecodeFileName(platform::BaseName(path));
    RunPipelineWindow(request, QApplication::activeWindow());
}
