/*
 * Keeps a small key=value record of a BIOS job's stage in the Data folder, so that a job cut short
 * is noticed at the next start. WriteJournal records each stage as the job reaches it,
 * ClearJournal removes the record, and ReadJournal parses it back. ReportUnfinishedJob turns what
 * it finds into a notice and offers to lock the chip again through RunLockStep. The words JobWord
 * and StageWord write must match the ones ReadJournal compares against.
 */
#include "bios/jobjournal.h"

#include "bios/biospipeline.h"
#include "fileio.h"
#include "platform/messagebox.h"
#include "platform/programdir.h"
#include "platform/fileutil.h"

#include <QDateTime>
#include <QDir>
#include <QStringList>
#include <unistd.h>

namespace {

// Update, and any value outside the listed cases, both give "update", which ReadJournal also reads
// back as its default.
const char* JobWord(PipelineJob job)
{
    switch (job) {
    case PipelineJob::Remove:
        return "remove";
    case PipelineJob::Restore:
        return "restore";
    case PipelineJob::Update:
        break;
    }
    return "update";
}

const char* StageWord(JournalStage stage)
{
    switch (stage) {
    case JournalStage::Programming:
        return "programming";
    case JournalStage::LockFailed:
        return "lock-failed";
    case JournalStage::Unlocking:
        break;
    }
    return "unlocking";
}

} // namespace

// In the Data folder, not beside the work files: a record must outlive the session that
// left it, and the runtime folder goes at log-out.
std::string JournalPath()
{
    // The folder is made on every call, so the first write finds it in place.
    const std::string dir = platform::StateDir(platform::StateKind::Data) + "/utility";
    QDir().mkpath(QString::fromStdString(dir));
    // ShortPath's form is used when it gives one; otherwise the full folder is used.
    return platform::ShortPath(dir).value_or(dir) + "/job.journal";
}

void WriteJournal(PipelineJob job, JournalStage stage)
{
    // A later stage keeps the start time the job's record already has.
    QString started;
    // Unlocking is the first stage, so it starts a fresh record. Later stages reuse the time
    // already written, and fall back to now when none reads.
    if (stage != JournalStage::Unlocking)
        if (const std::optional<JobJournal> earlier = ReadJournal())
            started = earlier->started;
    if (started.isEmpty())
        started = QDateTime::currentDateTime().toString(Qt::ISODate);
    // For example, an update reaching programming writes "job=update", "stage=programming" and
    // "started=" followed by the start time, one per line.
    const std::string text = std::string("job=") + JobWord(job) + "\nstage=" + StageWord(stage) +
                             "\nstarted=" + started.toStdString() + "\n";
    platform::WriteFileAtomically(JournalPath(), text);
}

// A missing journal is not an error, since unlink's result is ignored.
void ClearJournal()
{
    ::unlink(JournalPath().c_str());
}

std::optional<JobJournal> ReadJournal()
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    // No file, a read error and a file over 4096 bytes all count as no unfinished job.
    if (!award::ReadWholeFile(JournalPath(), bytes, error, 4096))
        return std::nullopt;
    JobJournal journal;
    bool haveStage = false;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<qsizetype>(bytes.size()));
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        // The line is split at its first '=' only, so a value may itself hold '='; keys and values
        // are trimmed, and a repeated key takes the last value.
        const QString key = line.section(u'=', 0, 0).trimmed();
        const QString value = line.section(u'=', 1).trimmed();
        if (key == QLatin1String("job"))
            journal.job = value == QLatin1String("remove")    ? PipelineJob::Remove
                          : value == QLatin1String("restore") ? PipelineJob::Restore
                                                              : PipelineJob::Update;
        else if (key == QLatin1String("started"))
            journal.started = value;
        else if (key == QLatin1String("stage")) {
            haveStage = true;
            // An unknown stage word reads as Unlocking, just as an unknown job word reads as
            // Update.
            journal.stage = value == QLatin1String("programming")   ? JournalStage::Programming
                            : value == QLatin1String("lock-failed") ? JournalStage::LockFailed
                                                                    : JournalStage::Unlocking;
        }
    }
    // A journal that names no stage was cut short while it was written: the job had at least
    // begun to take the protection off.
    if (!haveStage)
        journal.stage = JournalStage::Unlocking;
    return journal;
}

QString UnfinishedJobNotice(const JobJournal& journal)
{
    const QString job = QString::fromLatin1(JobWord(journal.job));
    // With no start time the notice reads, for example, "An earlier update did not finish …", with
    // nothing between the job and the text.
    const QString when = journal.started.isEmpty() ? QString() : QStringLiteral(" (started %1)").arg(journal.started);
    switch (journal.stage) {
    case JournalStage::Programming:
        return QStringLiteral("An earlier %1%2 stopped while the chip was being programmed or read "
                              "back: the chip may not hold a whole BIOS. Do not switch the computer "
                              "off. Lock the chip again, check it with Show BIOS Logo, and if it does "
                              "not read, program a backup back with Restore BIOS "
                              "(bootcrest restore FILE).")
            .arg(job, when);
    case JournalStage::LockFailed:
        return QStringLiteral("After an earlier %1%2 the chip's write protection could not be put "
                              "back on: the chip is writable. Lock it again.")
            .arg(job, when);
    case JournalStage::Unlocking:
        break;
    }
    return QStringLiteral("An earlier %1%2 did not finish before programming: the BIOS was not "
                          "changed, but the chip's write protection may still be off. Lock it again.")
        .arg(job, when);
}

void ReportUnfinishedJob()
{
    const std::optional<JobJournal> journal = ReadJournal();
    if (!journal)
        return;
    const QString notice = UnfinishedJobNotice(*journal);
    // The lock is run only on Yes; any other answer leaves the chip as it is.
    if (platform::AppMessageBox(notice + QStringLiteral("\n\nLock the chip again now?"),
                                platform::MbButtons::YesNo, platform::MbIcon::Exclamation) != platform::IDYES)
        return;
    QString failure;
    // On failure, the message RunLockStep fills is shown as the error.
    if (RunLockStep(nullptr, &failure))
        platform::AppMessageBox(QStringLiteral("The chip is locked again."), platform::MbButtons::Ok,
                                platform::MbIcon::Information);
    else
        platform::AppMessageBox(failure, platform::MbButtons::Ok, platform::MbIcon::Error);
}
