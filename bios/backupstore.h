#pragma once
// The saved copies of the chip in the backup folder beyond the images themselves: what each
// copy was taken before, which files are copies the program made, and keeping their number
// down. The record of a copy is a one-line text file beside it, "NAME.bin.note", so the
// image is never rewritten or renamed and copies made before records existed still list.

#include "bios/chiplogo.h"
#include "bios/pipelineengine.h"

#include <QString>
#include <QStringList>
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

// "original-YYYYMMDD.bin": the first copy of the chip, never deleted by pruning.
bool IsOriginalBackupName(const QString& name);

// A name the program gives the copies it makes in the backup folder:
// "YYYYMMDD-HHMMSS.bin" with an optional "_NN" (02 to 99) and an optional "-saved" before
// ".bin", or an original. Any other file there is the user's and is never pruned.
bool IsMadeBackupName(const QString& name);

// Of `names` (file names in the backup folder), the ones pruning deletes: the copies the
// program made, less the originals and `keepAlways`, beyond the newest `keep` by the time in
// their names. `keep` of 0 or less keeps every copy.
QStringList BackupsToPrune(const QStringList& names, int keep, const QStringList& keepAlways = {});

// KEEP_BACKUPS of the settings file: how many copies besides the original are kept; 0 keeps all.
int KeepBackupsSetting();

struct PrunePlan {
    std::vector<std::string> paths; // oldest first
    qint64 bytes = 0;               // the copies' and their records' sizes together
};

// What pruning the backup folder to `keep` copies would delete.
PrunePlan PlanPrune(int keep, const QStringList& keepAlways = {});

// Deletes each copy with its record. False with the reasons of those that could not be
// deleted (the others are deleted all the same).
bool DeleteBackups(const std::vector<std::string>& paths, QString& why);

// After a new copy was written successfully: records `note` beside each of `paths` and
// prunes the folder to KEEP_BACKUPS, never deleting those copies.
void RecordNewBackups(const std::vector<std::string>& paths, const QString& note);
