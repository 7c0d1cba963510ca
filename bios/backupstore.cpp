/*
 * Keeps a one-line note beside each backup copy and prunes old copies. Names are ordered by the
 * time written into them, and a missing note falls back to "original" for an original. Pruning is
 * planned from the folder listing before anything is unlinked. RecordNewBackups ties these
 * together: it writes the notes for the fresh copies first, so they count as recorded, then reads
 * KEEP_BACKUPS, plans the prune with those copies kept always, and deletes. A copy without a
 * regular note file beside it is never deleted by pruning.
 */
#include "bios/backupstore.h"

#include "app/settings.h"
#include "fileio.h"
#include "platform/fileutil.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Capture 1 is the date and time, capture 2 the optional two-digit sequence and capture 3 the
// optional "-saved". The pattern is a function-local static, so it is compiled once.
const QRegularExpression& MadeName()
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{8}-\\d{6})(?:_(\\d{2}))?(-saved)?\\.bin$"));
    return re;
}

// Orders the copies the program made by the time in their names; the "_NN" of a second
// copy within one second counts after the second.
QString TimeKey(const QString& name)
{
    // A name without a sequence gets "01", so it sorts before the "_02" copy of the same second.
    // "-saved" comes last, so a saved copy sorts after the plain one with the same time and
    // number.
    const QRegularExpressionMatch m = MadeName().match(name);
    return m.captured(1) + (m.captured(2).isEmpty() ? QStringLiteral("01") : m.captured(2)) +
           m.captured(3);
}

} // namespace

QString BackupNoteBefore(PipelineJob job, const QString& what)
{
    switch (job) {
    case PipelineJob::Update:
        return what.isEmpty() ? QStringLiteral("before an update")
                              : QStringLiteral("before update with %1").arg(what);
    case PipelineJob::Remove:
        return QStringLiteral("before removing the logo");
    case PipelineJob::Restore:
        return QStringLiteral("before restoring %1").arg(what);
    }
    // Reached only for a job value outside the three cases; the note is then empty.
    return {};
}

QString BackupLogoText(const ChipLogo& logo)
{
    switch (logo.state) {
    case LogoFound::Found:
        return DescribeLogo(logo.picture);
    case LogoFound::None:
        return logo.otherForm ? QStringLiteral("no logo (a picture of another form)") : QStringLiteral("no logo");
    case LogoFound::Failed:
        break;
    }
    // Failed, and any value outside the enum, read as "not a BIOS image".
    return QStringLiteral("not a BIOS image");
}

std::string BackupNotePath(const std::string& backupPath) { return backupPath + ".note"; }

bool WriteBackupNote(const std::string& backupPath, const QString& note)
{
    // simplified turns newlines and runs of whitespace into single spaces, so the note is written
    // as exactly one line.
    QString line = note.simplified();
    return platform::WriteFileAtomically(BackupNotePath(backupPath), line.toStdString() + "\n");
}

QString ReadBackupNote(const std::string& backupPath)
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (award::ReadWholeFile(BackupNotePath(backupPath), bytes, error, 4096)) {
        QString text = QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                                         static_cast<qsizetype>(bytes.size()));
        // Only the first line counts, control characters are dropped and the text is cut to 200
        // characters, so a note changed by hand still shows as one short line.
        text = text.section(QLatin1Char('\n'), 0, 0);
        text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
        text = text.trimmed().left(200);
        if (!text.isEmpty())
            return text;
    }
    // An empty or unreadable note falls back to the name: an original reads "original", anything
    // else empty.
    if (IsOriginalBackupName(QString::fromStdString(award::BaseName(backupPath))))
        return QStringLiteral("original");
    return {};
}

bool IsOriginalBackupName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^original-\\d{8}(-[0-9A-F]{8})?\\.bin$"));
    return re.match(name).hasMatch();
}

bool IsMadeBackupName(const QString& name)
{
    return IsOriginalBackupName(name) || MadeName().match(name).hasMatch();
}

QStringList BackupsToPrune(const QStringList& names, int keep, const QStringList& keepAlways,
                           const std::function<bool(const QString&)>& recorded)
{
    if (keep <= 0)
        return {};
    // A name counts only when it matches the made-copy pattern, which originals never do, and
    // passes `recorded` when one is given.
    const auto counts = [&](const QString& n) {
        return MadeName().match(n).hasMatch() && (!recorded || recorded(n));
    };
    QStringList candidates;
    for (const QString& n : names)
        if (counts(n) && !keepAlways.contains(n))
            candidates << n;
    // The copies kept always count among the newest kept.
    int kept = 0;
    // A keepAlways name fills a place only when it is in the listing and counts itself.
    for (const QString& n : keepAlways)
        kept += names.contains(n) && counts(n) ? 1 : 0;
    std::sort(candidates.begin(), candidates.end(), [](const QString& a, const QString& b) {
        const QString ka = TimeKey(a), kb = TimeKey(b);
        // Equal time keys fall back to the whole name, so the order is total.
        return ka != kb ? ka < kb : a < b;
    });
    // Example: keep 3 with one counted keepAlways copy leaves room 2; of five candidates, oldest
    // first, the first three are returned.
    const qsizetype room = std::max(0, keep - kept);
    if (candidates.size() <= room)
        return {};
    return candidates.mid(0, candidates.size() - room);
}

std::optional<int> KeepBackupsSetting(QString& why)
{
    int keep = 0;
    std::string error;
    if (!settings::ReadNumber(settings::KEEP_BACKUPS, keep, error)) {
        why = QString::fromStdString(error);
        return std::nullopt;
    }
    return keep;
}

PrunePlan PlanPrune(int keep, const QStringList& keepAlways)
{
    PrunePlan plan;
    const QDir dir(QString::fromStdString(BackupDir()));
    const QStringList names = dir.entryList({QStringLiteral("*.bin")}, QDir::Files);
    // The record must be a file of its own, not a link that could stand for anything.
    const auto recorded = [&dir](const QString& name) {
        struct stat st {};
        const std::string note = BackupNotePath(dir.filePath(name).toStdString());
        // lstat does not follow links, so a note that is a symlink, or missing, leaves the copy
        // out of pruning entirely.
        return ::lstat(note.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    };
    for (const QString& name : BackupsToPrune(names, keep, keepAlways, recorded)) {
        const std::string path = dir.filePath(name).toStdString();
        plan.paths.push_back(path);
        // The total adds the copy and, when it is a file, its note.
        plan.bytes += QFileInfo(dir.filePath(name)).size();
        const QFileInfo note(QString::fromStdString(BackupNotePath(path)));
        if (note.isFile())
            plan.bytes += note.size();
    }
    return plan;
}

bool DeleteBackups(const std::vector<std::string>& paths, QString& why)
{
    QStringList failures;
    for (const std::string& path : paths) {
        // ENOENT means the copy is already gone, which counts as deleted, so its note is still
        // removed. Any other failure keeps the note and is reported.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            failures << QStringLiteral("%1: %2").arg(QString::fromStdString(path),
                                                     QString::fromLocal8Bit(std::strerror(errno)));
            continue;
        }
        // A record left without its copy is harmless; one that cannot go is not reported.
        ::unlink(BackupNotePath(path).c_str());
    }
    why = failures.join(QStringLiteral("; "));
    return failures.isEmpty();
}

QString RecordNewBackups(const std::vector<std::string>& paths, const QString& note)
{
    if (paths.empty())
        return {};
    QStringList made;
    for (const std::string& path : paths) {
        // The notes are written before pruning so that the new copies pass the recorded test. A
        // failed write is not reported here.
        WriteBackupNote(path, note);
        made << QString::fromStdString(award::BaseName(path));
    }
    QString why;
    const std::optional<int> keep = KeepBackupsSetting(why);
    if (!keep)
        return QStringLiteral("No old backup was deleted: %1.").arg(why);
    // The new copies are passed as keepAlways, so they are never deleted and they take places
    // among the kept.
    if (!DeleteBackups(PlanPrune(*keep, made).paths, why))
        return QStringLiteral("Some old backups could not be deleted: %1.").arg(why);
    return {};
}
