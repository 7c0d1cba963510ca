#pragma once
// The saved copies of the chip in the backup folder beyond the images themselves: what each
// copy was taken before, which files are copies the program made, and keeping their number
// down. The record of a copy is a one-line text file beside it, "NAME.bin.note", so the
// image is never rewritten or renamed and copies made before records existed still list.

#include "bios/chiplogo.h"
#include "bios/pipelineengine.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The record of a copy kept before a job: "before update with Rings.bmp" (`what` is the
// picture; "before an update" without one), "before removing the logo", "before restoring
// NAME" (`what` is the copy restored).
QString BackupNoteBefore(PipelineJob job, const QString& what);

// What the copy at `backupPath` was taken before ("before update with Rings.bmp"). False
// when the record cannot be written; the copy itself stays as it is.
bool WriteBackupNote(const std::string& backupPath, const QString& note);

// The record of the copy at `backupPath`: its first line, at most 200 characters, without
// control characters. A copy without one reads "original" when it is the original and empty
// otherwise.
QString ReadBackupNote(const std::string& backupPath);

// The logo column of a copy: the logo's description, "no logo" or "not a BIOS image".
QString BackupLogoText(const ChipLogo& logo);

// The file holding the record of `backupPath`.
std::string BackupNotePath(const std::string& backupPath);

// "original-YYYYMMDD.bin" (or "original-YYYYMMDD-RECORD.bin" for a BIOS set up after another
// one): the first copy of the chip, never deleted by pruning.
bool IsOriginalBackupName(const QString& name);

// A name the program gives the copies it makes in the backup folder:
// "YYYYMMDD-HHMMSS.bin" with an optional "_NN" (02 to 99) and an optional "-saved" before
// ".bin", or an original.
bool IsMadeBackupName(const QString& name);

// Of `names` (file names in the backup folder), the ones pruning deletes: the copies the
// program made, less the originals and `keepAlways`, beyond the newest `keep` by the time in
// their names. `keep` of 0 or less keeps every copy. `recorded` says which of them carry the
// program's record ("NAME.bin.note"): a copy without one may be the user's own file under a
// name like the program's, so it is neither deleted nor counted among those kept.
QStringList BackupsToPrune(const QStringList& names, int keep, const QStringList& keepAlways = {},
                           const std::function<bool(const QString&)>& recorded = {});

// KEEP_BACKUPS of the settings file: how many copies besides the original are kept; 0 keeps
// // all. Nothing, with "PATH line N: KEEP_BACKUPS=2x is not a whole number from 0 to 9999" in
// `why`, when the value is not such a number: then nothing is pruned.
std::optional<int> KeepBackupsSetting(QString& why);

struct PrunePlan {
    std::vector<std::string> paths; // oldest first
    qint64 bytes = 0;               // the copies' and their records' sizes together
};

// What pruning the backup folder to `keep` copies would delete: only copies whose record
// lies beside them as a file of its own.
PrunePlan PlanPrune(int keep, const QStringList& keepAlways = {});

// Deletes each copy with its record. False with the reasons of those that could not be
// deleted (the others are deleted all the same).
bool DeleteBackups(const std::vector<std::string>& paths, QString& why);

// After a new copy was written successfully: records `note` beside each of `paths` and
// prunes the folder to KEEP_BACKUPS, never deleting those copies. Empty, or what the user
// should be told: that the folder was not pruned and why (a KEEP_BACKUPS that is not a
// number, copies that could not be deleted).
QString RecordNewBackups(const std::vector<std::string>& paths, const QString& note);
