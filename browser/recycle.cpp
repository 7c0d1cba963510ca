#include "browser/recycle.h"

#include "platform/fileutil.h"
#include "platform/messagebox.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

bool RecycleFile(QWidget* owner, const std::string& path)
{
    (void)owner; // the message-box module owns its boxes
    const QString name = QString::fromStdString(platform::BaseName(path));
    if (platform::AppMessageBox(
            QStringLiteral("Do you really want to move '%1' to the Trash?").arg(name),
            platform::MbButtons::YesNo, platform::MbIcon::Question) != platform::IDYES)
        return false;
    // The home Trash lives in the data folder, which a fresh account may not have yet.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QFile file(QString::fromStdString(path));
    if (file.moveToTrash())
        return true;
    platform::AppMessageBox(QStringLiteral("'%1' could not be moved to the Trash: %2")
                                .arg(name, file.errorString()));
    return false;
}
