#pragma once
// A small record of a job on the chip while it runs, so that a job cut short (the program
// killed, the computer switched off) is not forgotten: the next start reads it and tells the
// user what the chip may hold and what to do. It is written whole (a temporary file and a
// rename) before the write protection comes off and before programming starts, and taken
// away once the chip is locked again.

#include "bios/pipelineengine.h"

#include <QString>
#include <optional>
#include <string>

enum class JournalStage {
    Unlocking,   // the protection may be off; the chip was not programmed yet
    Programming, // the chip was being programmed or read back
    LockFailed,  // the job ended but the protection could not be put back
};

struct JobJournal {
    PipelineJob job = PipelineJob::Update;
    JournalStage stage = JournalStage::Unlocking;
    QString started; // when the job started, ISO 8601
};

// The journal's file: beside the work files in the utility folder.
std::string JournalPath();

void WriteJournal(PipelineJob job, JournalStage stage);
void ClearJournal();
// The recorded job; nothing when none is recorded (or the file says nothing readable).
std::optional<JobJournal> ReadJournal();

// What to tell the user about a recorded job: what the chip may hold and what to do.
QString UnfinishedJobNotice(const JobJournal& journal);

// At start: tells the user of a recorded job, offers to lock the chip again and, when it is
// locked, forgets the job. Nothing happens when no job is recorded.
void ReportUnfinishedJob();
